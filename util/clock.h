// Readings of the system's clocks in nanoseconds. Whatever times a run and whatever stamps its
// events read the monotonic clock here, so that their readings can be compared.
#pragma once

#include <cstdint>
#include <ctime>

namespace AppCore::Tools {

// Nanoseconds on the monotonic clock: it never jumps and counts from an arbitrary start. For
// durations and deadlines.
inline int64_t MonotonicNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Nanoseconds since 1970-01-01 UTC on the wall clock, which may be set back or forward.
inline int64_t WallClockNs() {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

}  // namespace AppCore::Tools
