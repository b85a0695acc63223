// A deterministic stream shaped like a stored table, shared by the tests and
// the benchmarks: column-major fixed-width cells ("cTile") and a text heap
// ("cMint") whose values look like real order records, not zeros.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "bytestream/byte_stream.h"

namespace testsupport {

// Column widths of one row in "cTile": id, time stamp, price, quantity,
// category, flag, and two text cells (8-byte offset + 2-byte length each).
inline constexpr uint64_t kTableLikeCellBytes = 8 + 8 + 8 + 4 + 4 + 1 + 10 + 10;

// Pseudo-random numbers that are the same on every machine.
class SplitMix64 {
 public:
  explicit SplitMix64(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  uint64_t Below(uint64_t n) { return Next() % n; }

 private:
  uint64_t state_;
};

// Fills `rows` rows of cells (column-major) and their texts. The text heap
// gets about 12 bytes per row; `mint` must hold 32 bytes per row.
// Returns the number of text heap bytes used.
inline uint64_t FillTableLikeColumns(char* tile, char* mint, uint64_t rows, uint64_t seed) {
  static constexpr std::array<std::string_view, 12> kCities = {"Lyon",    "Porto",  "Gdansk", "Toulouse",
                                                               "Leipzig", "Bilbao", "Turin",  "Rotterdam",
                                                               "Brno",    "Malmo",  "Graz",   "Nantes"};
  static constexpr std::array<std::string_view, 6> kStates = {"NEW",       "PAID",     "SHIPPED",
                                                              "DELIVERED", "RETURNED", "CANCELLED"};
  SplitMix64 random(seed);
  char* ids = tile;
  char* stamps = ids + 8 * rows;
  char* prices = stamps + 8 * rows;
  char* quantities = prices + 8 * rows;
  char* categories = quantities + 4 * rows;
  char* flags = categories + 4 * rows;
  char* cityCells = flags + rows;
  char* stateCells = cityCells + 10 * rows;
  int64_t stamp = 1700000000ll * 1000000000ll;
  uint64_t heap = 0;
  const auto putText = [&](char* cell, std::string_view text) {
    const uint64_t offset = heap;
    const uint16_t length = static_cast<uint16_t>(text.size());
    std::memcpy(mint + heap, text.data(), text.size());
    heap += text.size();
    std::memcpy(cell, &offset, 8);
    std::memcpy(cell + 8, &length, 2);
  };
  for (uint64_t r = 0; r < rows; ++r) {
    const int64_t id = static_cast<int64_t>(100000 + r);
    stamp += static_cast<int64_t>(random.Below(2000)) * 1000000;  // up to 2 s apart, whole ms
    const double price = static_cast<double>(random.Below(500000)) / 100.0;
    const int32_t quantity = 1 + static_cast<int32_t>(random.Below(8) * random.Below(8));
    const int32_t category = static_cast<int32_t>(random.Below(24));
    const char flag = random.Below(10) == 0 ? 1 : 0;
    std::memcpy(ids + 8 * r, &id, 8);
    std::memcpy(stamps + 8 * r, &stamp, 8);
    std::memcpy(prices + 8 * r, &price, 8);
    std::memcpy(quantities + 4 * r, &quantity, 4);
    std::memcpy(categories + 4 * r, &category, 4);
    flags[r] = flag;
    putText(cityCells + 10 * r, kCities[random.Below(kCities.size())]);
    putText(stateCells + 10 * r, kStates[random.Below(kStates.size())]);
  }
  return heap;
}

// A stream of about `bytes` bytes holding the header records of a table and
// its two storage records, built in `stream` (which should be empty).
inline void MakeTableLikeStream(ByteStream& stream, uint64_t bytes, uint64_t seed = 1) {
  const uint64_t rows = bytes / (kTableLikeCellBytes + 12) + 1;
  stream.AddString("Name", "orders");
  stream.AddInt64("NbRows", static_cast<long>(rows));
  stream.AddInt64("NbCols", 8);
  std::string mint(32 * rows, '\0');
  char* tile = stream.AddBuffer("cTile", kTableLikeCellBytes * rows);
  if (tile == nullptr) return;
  const uint64_t used = FillTableLikeColumns(tile, mint.data(), rows, seed);
  stream.AddBuffer("cMint", mint.data(), used);
}

}  // namespace testsupport
