// The event time of each row of a table, read from one column, for replaying
// rows in event time: each cell as a UTC instant, and each cell rewritten
// moved by a shift, in the form it was written in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "table/mini_frad.h"
#include "vorla/common/failure.h"

namespace Vorla {

// Unit of the counts in an integer epoch column.
enum class EpochUnit : uint8_t { kSeconds, kMillis, kMicros, kNanos };

// How a column holds its event times.
enum class EventTimeSource : uint8_t {
  kDateTime,  // DATETIME cells: datetime64 counts
  kIsoText,   // text cells: ISO 8601 date-times (datetime/iso8601.h)
  kEpoch,     // INT or BIG INT cells: counts of an EpochUnit since 1970-01-01 UTC
};

// Reads one column of a loaded table. The table is borrowed: it must stay
// where it is, loaded and unchanged, while this object is used. Before a
// successful Open no row has an event time.
class EventTimeColumn {
 public:
  // Finds the first column called `name` and checks its type: DATETIME, any
  // text type, INT or BIG INT (whose counts are in `unit`; the unit is
  // ignored for the other types). A missing column or any other type is bad
  // usage of --time-column, and leaves this object unchanged.
  Status Open(const MiniFrad& table, std::string_view name, EpochUnit unit);

  EventTimeSource Source() const { return source_; }
  long Column() const { return column_; }

  // The event time of `row` in nanoseconds since 1970-01-01 UTC. None when
  // the cell is null, its text is not an accepted ISO 8601 date-time, its
  // epoch count in nanoseconds leaves int64, or the row is outside the table.
  // Allocates nothing.
  std::optional<int64_t> At(long row) const;

  // Whether a shifted row needs its cell rewritten here: true for text and
  // epoch columns. DATETIME cells are shifted by the message encoder.
  bool RewritesCells() const { return source_ != EventTimeSource::kDateTime; }

  // The text the cell of `row` carries once its event time moves by
  // `shiftNs`, in the cell's own form: an ISO text keeps its separator,
  // seconds, fraction digits and zone (the time is local at its offset); an
  // epoch count keeps its unit. What the form cannot hold is dropped toward
  // the past (floor), so shifting keeps the order of rows. False, `out`
  // unchanged, for a DATETIME column, a row without an event time, or a
  // shifted instant outside int64.
  bool ShiftedText(long row, int64_t shiftNs, std::string& out) const;

 private:
  const MiniFrad* table_ = nullptr;
  long column_ = -1;
  EventTimeSource source_ = EventTimeSource::kDateTime;
  int64_t nanosPerCount_ = 1;  // epoch columns: nanoseconds in one count of the unit
};

}  // namespace Vorla
