// Tests on eight bytes at once, for the writers that look at every byte of every text cell for
// the few they must write otherwise. Each is exact as a yes or no for the whole word.
#pragma once

#include <cstdint>
#include <cstring>

namespace RowFormat {

// The eight bytes at `at`, in memory order.
inline uint64_t LoadWord(const char* at) {
  uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

constexpr uint64_t kByteOnes = 0x0101010101010101ull;
constexpr uint64_t kByteHighBits = kByteOnes << 7;

// True when one of the bytes of `word` is `c`: the classic test for a zero byte, on the word
// with `c` cleared.
inline bool HasByte(uint64_t word, char c) {
  const uint64_t x = word ^ (kByteOnes * static_cast<unsigned char>(c));
  return ((x - kByteOnes) & ~x & kByteHighBits) != 0;
}

// True when one of the bytes of `word` is below `limit` (at most 0x80).
inline bool HasByteBelow(uint64_t word, unsigned char limit) {
  return ((word - kByteOnes * limit) & ~word & kByteHighBits) != 0;
}

// True when one of the bytes of `word` is 0x80 or above.
inline bool HasHighByte(uint64_t word) { return (word & kByteHighBits) != 0; }

}  // namespace RowFormat
