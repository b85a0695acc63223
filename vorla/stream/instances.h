// Many vorla stream instances sharing one replay: each sends a disjoint share of the rows, and
// the shares together are the whole table. Nothing coordinates the instances while they run; a
// row's share follows from the row alone, and a shared start time keeps their schedules aligned.
#pragma once

#include <cstdint>
#include <string_view>

namespace Vorla {

// Instance `index` of `count` (0 <= index < count).
struct InstanceShare {
  uint32_t index = 0;
  uint32_t count = 1;
};

// Reads "I/N" (decimal, 0 <= I < N, N >= 1). False, `share` unchanged, for anything else.
bool ParseInstance(std::string_view text, InstanceShare& share);

// The 64-bit FNV-1a hash of a key's bytes: the same on every machine and in every run, so that
// every instance agrees on each key's share.
uint64_t KeyHash(std::string_view key);

// Whether the share holds a row: by its key's hash when rows have keys (every row of a key in one
// instance, so each key keeps its table order), else by the row number.
inline bool KeyInShare(const InstanceShare& share, std::string_view key) {
  return KeyHash(key) % share.count == share.index;
}
inline bool RowInShare(const InstanceShare& share, int64_t row) {
  return static_cast<uint64_t>(row) % share.count == share.index;
}

// Reads a start time: whole milliseconds since 1970 (digits, optionally signed), or an ISO 8601
// date-time (as a --time-column text holds it; no zone is UTC). Sets nanoseconds since 1970.
// False, `epochNs` unchanged, for anything else or an instant outside the int64 nanosecond range.
bool ParseStartAt(std::string_view text, int64_t& epochNs);

}  // namespace Vorla
