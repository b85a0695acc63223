// Event times of table rows (see event_time.h).
#include "vorla/stream/event_time.h"

#include <charconv>

#include "datetime/iso8601.h"
#include "table/column_types.h"
#include "vorla/common/table_file.h"

namespace Vorla {

namespace {

// Nanoseconds in one count of `unit`. `kNanos` and any value the switch does not list give 1.
int64_t NanosPerCount(EpochUnit unit) {
  switch (unit) {
    case EpochUnit::kSeconds:
      return 1000000000;
    case EpochUnit::kMillis:
      return 1000000;
    case EpochUnit::kMicros:
      return 1000;
    case EpochUnit::kNanos:
      break;
  }
  return 1;
}

// Floor of a / b for b > 0.
int64_t FloorDivide(int64_t a, int64_t b) {
  const int64_t quotient = a / b;
  // `/` truncates toward zero, so a negative remainder steps the quotient down by one. For -1 /
  // 1000000000 the quotient is 0 and the remainder -1, so the result is -1. For -1000000000 /
  // 1000000000 the remainder is 0, so the result stays -1.
  return (a % b != 0 && a < 0) ? quotient - 1 : quotient;
}

// The ISO 8601 date-time in text cell (col, row). The null text reads as
// "NULL" and so is refused like any other text that is no date-time.
bool ReadIsoCell(const MiniFrad& table, long col, long row, int64_t& ns, IO_Datetimes::Iso8601Shape& shape) {
  char buffer[MiniFrad::kMaxFixedText];
  std::string_view text;
  // Only a cell read as text is parsed; any other storage result is no date-time.
  return table.ViewCellText(col, row, buffer, text) == st_text && IO_Datetimes::ParseIso8601(text, ns, shape);
}

// The type's name for the refusal message, or its number when the lookup table does not know it.
std::string TypeName(int32_t type) {
  return IsKnownColumnType(type) ? column_types_lookup[type].TypeName
                                 : "of unknown type " + std::to_string(type);
}

}  // namespace

Status EventTimeColumn::Open(const MiniFrad& table, std::string_view name, EpochUnit unit) {
  long column = 0;
  if (Status found = FindColumn(table, name, "--time-column", column); !found) return found;
  const int32_t type = table.ColTypes[column];
  EventTimeSource source;
  if (type == kDateTimeType) {
    source = EventTimeSource::kDateTime;
  } else if (IsKnownColumnType(type) && column_types_lookup[type].StorageType == st_text) {
    source = EventTimeSource::kIsoText;
  } else if (IsKnownColumnType(type) && (column_types_lookup[type].StorageType == st_int32 ||
                                         column_types_lookup[type].StorageType == st_int64)) {
    source = EventTimeSource::kEpoch;
  } else {
    // Float, double and unknown types all end here.
    return BadUsage("--time-column", "column '" + std::string(name) + "' is " + TypeName(type) +
                                         "; --time-column needs DATETIME, an ISO 8601 text column or an "
                                         "integer epoch column");
  }
  // The members change only after every check has passed, which is why a failed Open leaves the
  // object as it was.
  table_ = &table;
  column_ = column;
  source_ = source;
  // The unit scales epoch counts only; DATETIME counts are already nanoseconds.
  nanosPerCount_ = source == EventTimeSource::kEpoch ? NanosPerCount(unit) : 1;
  return {};
}

std::optional<int64_t> EventTimeColumn::At(long row) const {
  // `table_` is still null before a successful Open, so every row reads as no time.
  if (table_ == nullptr || table_->ValueIsNull(column_, row)) return std::nullopt;
  if (source_ == EventTimeSource::kIsoText) {
    int64_t ns;
    IO_Datetimes::Iso8601Shape shape;
    if (!ReadIsoCell(*table_, column_, row, ns, shape)) return std::nullopt;
    return ns;
  }
  long count;
  int64_t ns;
  // DATETIME and epoch cells both take this path. A count of 9223372037 seconds times 1000000000
  // passes `INT64_MAX` and reads as no time, as does any count `ToInt64` refuses.
  if (!table_->ToInt64(column_, row, count, false) || __builtin_mul_overflow(count, nanosPerCount_, &ns)) {
    return std::nullopt;
  }
  return ns;
}

bool EventTimeColumn::ShiftedText(long row, int64_t shiftNs, std::string& out) const {
  // DATETIME columns are left to the encoder, and null cells have no time to move.
  if (!RewritesCells() || table_ == nullptr || table_->ValueIsNull(column_, row)) return false;
  if (source_ == EventTimeSource::kIsoText) {
    int64_t ns;
    IO_Datetimes::Iso8601Shape shape;
    // The text is parsed, shifted with an overflow check and then formatted again in the shape it
    // was parsed in.
    return ReadIsoCell(*table_, column_, row, ns, shape) && !__builtin_add_overflow(ns, shiftNs, &ns) &&
           IO_Datetimes::FormatIso8601(ns, shape, out);
  }
  // The count moves by floor(shift / unit): the shifted instant's floor.
  const std::optional<int64_t> ns = At(row);
  // `At` already returns the instant in nanoseconds, so the shift is added in nanoseconds before
  // dividing back to the unit.
  int64_t shifted;
  if (!ns || __builtin_add_overflow(*ns, shiftNs, &shifted)) return false;
  // An int64 in decimal takes at most 20 characters, sign included, so 24 is always enough.
  char digits[24];
  // Seconds worked through: 100 s shifted by -1.5 s is 98.5e9 ns, which floors to "98". 0 shifted
  // by -1 ns floors to "-1".
  const auto written = std::to_chars(digits, digits + sizeof digits, FloorDivide(shifted, nanosPerCount_));
  out.assign(digits, written.ptr);
  return true;
}

}  // namespace Vorla
