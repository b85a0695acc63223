// The ISO 8601 rule of vorla import's date-time inference (see iso_datetimes.h).
#include "vorla/import/iso_datetimes.h"

#include <algorithm>

#include "datetime/iso8601.h"

namespace Vorla {

bool IsoDateTimeColumn::Add(std::string_view text) {
  // Once a value has failed, the column stays invalid and later values are not parsed.
  if (!valid_) return false;
  int64_t instant = 0;
  IO_Datetimes::Iso8601Shape shape;
  if (!IO_Datetimes::ParseIso8601(text, instant, shape)) {
    valid_ = false;
    return false;
  }
  // Valid needs seen_ as well, so a column with no values at all never counts as ISO.
  seen_ = true;
  anyT_ = anyT_ || shape.separator == 'T';
  // The widest fraction wins: values with 2 and 7 digits leave 7, which Format renders as ".nss".
  fractionDigits_ = std::max(fractionDigits_, shape.fractionDigits);
  return true;
}

void IsoDateTimeColumn::Merge(const IsoDateTimeColumn& later) {
  // Every step here is an and, or or max, so merging pieces in any grouping gives the same result.
  valid_ = valid_ && later.valid_;
  seen_ = seen_ || later.seen_;
  anyT_ = anyT_ || later.anyT_;
  fractionDigits_ = std::max(fractionDigits_, later.fractionDigits_);
}

std::string IsoDateTimeColumn::Format() const {
  std::string format = anyT_ ? "yyyy-mm-ddTHH:mm:ss" : "yyyy-mm-dd HH:mm:ss";
  // 4 or 5 digits take ".uss", since 6 digits hold them without loss and 3 would not.
  if (fractionDigits_ > 6) {
    format += ".nss";
  } else if (fractionDigits_ > 3) {
    format += ".uss";
  } else if (fractionDigits_ > 0) {
    format += ".mss";
  }
  return format;
}

bool ReadIsoDateTime(std::string_view text, int64_t& out) {
  IO_Datetimes::Iso8601Shape shape;
  return IO_Datetimes::ParseIso8601(text, out, shape);
}

}  // namespace Vorla
