// Stop signals and the sleeps they may end (see stop_signals.h).
#include "vorla/stream/stop_signals.h"

#include <cerrno>
#include <ctime>

namespace Vorla {

namespace {

volatile std::sig_atomic_t stopRequests = 0;

void CountStopRequest(int) {
  // Saturates at 2, so a third signal leaves the count at 2.
  stopRequests = stopRequests == 0 ? 1 : 2;
}

}  // namespace

void CatchStopSignals() {
  stopRequests = 0;
  std::signal(SIGINT, CountStopRequest);
  std::signal(SIGTERM, CountStopRequest);
}

const volatile std::sig_atomic_t& StopRequests() {
  return stopRequests;
}

void SleepUntil(int64_t deadlineNs) {
  const timespec at{static_cast<time_t>(deadlineNs / 1000000000), static_cast<long>(deadlineNs % 1000000000)};
  // clock_nanosleep returns its error rather than setting errno. On EINTR with no stop asked, the
  // same absolute deadline is slept on again, so an interruption causes no drift.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR && stopRequests == 0) {
  }
}

}  // namespace Vorla
