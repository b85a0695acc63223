// The event times of the rows in the order a run sends them, and the one count of the rows whose
// time is missing or goes backwards within its pass: the figures the summary line and the
// statistics report.
#pragma once

#include <cstdint>
#include <optional>

#include "vorla/stream/event_time.h"

namespace Vorla {

struct EventTimeCounts {
  uint64_t outOfOrder = 0;    // rows whose event time is earlier than the latest of their pass
  uint64_t unparsedTime = 0;  // rows without an event time
};

// Borrows the column, which must outlive it.
class EventOrder {
 public:
  explicit EventOrder(const EventTimeColumn& column) : column_(column) {}

  // The event time of `row`, the next row sent, counted as missing or out of order when it is.
  std::optional<int64_t> Next(long row);
  // The next row starts another pass over the table: its times are compared afresh.
  void NextPass() { latest_.reset(); }

  const EventTimeCounts& Counts() const { return counts_; }

 private:
  const EventTimeColumn& column_;
  std::optional<int64_t> latest_;  // the latest event time of the current pass
  EventTimeCounts counts_;
};

}  // namespace Vorla
