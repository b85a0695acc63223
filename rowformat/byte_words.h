// Tests on eight bytes at once, for the writers that look at every byte of every text cell for
// the few they must write otherwise. Each Matching function returns a word whose high bits mark
// the bytes that may match: it is zero exactly when no byte matches, so the matches of several
// tests are or-ed together and looked at once. (A borrow may also mark a byte past the first
// match; only whether any byte matches is exact.)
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

// The bytes of `word` below `limit` (at most 0x80): the classic test for a zero byte, shifted.
inline uint64_t MatchingBelow(uint64_t word, unsigned char limit) {
  return (word - kByteOnes * limit) & ~word & kByteHighBits;
}

// The bytes of `word` that are `c`: those below 1 once `c` is cleared.
inline uint64_t MatchingByte(uint64_t word, char c) {
  return MatchingBelow(word ^ (kByteOnes * static_cast<unsigned char>(c)), 1);
}

// The bytes of `word` that are 0x80 or above.
inline uint64_t MatchingHigh(uint64_t word) { return word & kByteHighBits; }

}  // namespace RowFormat
