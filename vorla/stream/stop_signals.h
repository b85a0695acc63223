// Stopping a run from outside: SIGINT and SIGTERM are counted instead of ending the process. The
// first stops the sending, a second also the final wait for deliveries.
#pragma once

#include <csignal>
#include <cstdint>

namespace Vorla {

// Sets the count to 0 and counts SIGINT and SIGTERM from now on.
void CatchStopSignals();

// How many stop signals arrived since CatchStopSignals, up to 2.
const volatile std::sig_atomic_t& StopRequests();
inline bool StopRequested() {
  return StopRequests() != 0;
}

// Sleeps until the monotonic clock reads `deadlineNs`; a signal ends the sleep early only when it
// asked the run to stop.
void SleepUntil(int64_t deadlineNs);

}  // namespace Vorla
