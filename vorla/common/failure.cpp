// vorla's failures as text (see failure.h).
#include "vorla/common/failure.h"

#include <cstdio>
#include <new>

namespace Vorla {

namespace {

// kNone yields the empty string, but Placed returns before ever naming a kNone place.
const char* UnitName(Place::Unit unit) {
  switch (unit) {
    case Place::Unit::kRecord:
      return "record";
    case Place::Unit::kLine:
      return "line";
    case Place::Unit::kRow:
      return "row";
    case Place::Unit::kByte:
      return "byte";
    case Place::Unit::kNone:
      break;
  }
  return "";
}

std::string Placed(const Failure& failure) {
  const Place& place = failure.where;
  if (place.unit == Place::Unit::kNone) return failure.why;
  const std::string at = std::string(UnitName(place.unit)) + " " + std::to_string(place.number);
  if (!place.column.empty()) return at + ", column '" + place.column + "': " + failure.why;
  if (failure.aboutPlace) return at + " " + failure.why;
  switch (place.unit) {
    case Place::Unit::kRecord:
      return failure.why + " in " + at;
    case Place::Unit::kByte:
      return failure.why + " at " + at;
    default:
      return at + ": " + failure.why;
  }
}

}  // namespace

std::string Failure::Message() const {
  // An empty `what` drops the "WHAT: " prefix entirely.
  return what.empty() ? Placed(*this) : what + ": " + Placed(*this);
}

Failure FailureOfException(const std::exception_ptr& thrown) {
  try {
    std::rethrow_exception(thrown);
  } catch (const std::bad_alloc&) {
    return Failure("", "out of memory");
  } catch (const std::exception& e) {
    return Failure("", e.what());
  } catch (...) {
    return Failure("", "an unexpected failure");
  }
}

int Report(const char* subcommand, const Failure& failure) {
  std::fprintf(stderr, "vorla %s: %s\n", subcommand, failure.Message().c_str());
  // The status comes back unchanged so that a subcommand can return Report(...) as its exit
  // status.
  return failure.status;
}

void ReportWarning(const char* subcommand, const std::string& warning) {
  std::fprintf(stderr, "vorla %s: warning: %s\n", subcommand, warning.c_str());
}

}  // namespace Vorla
