// A pass's refusal of a record (see input_record.h).
#include "vorla/import/input_record.h"

#include <utility>

namespace Vorla {

Failure RecordReceiver::Refusal(const Place& at) const {
  Failure placed = refusal_;
  // A refusal of the input as a whole keeps its empty place, so no record number is added to it
  // later.
  if (aboutRecord_) {
    placed.where.unit = at.unit;
    placed.where.number = at.number;
  }
  return placed;
}

bool RecordReceiver::RefuseRecord(std::string why) {
  // The place is left empty here; Refusal fills in the unit and number of the record the reader
  // was at.
  refusal_ = Failure("", Place(), std::move(why), true);
  aboutRecord_ = true;
  return false;
}

bool RecordReceiver::RefuseCell(std::string column, std::string why) {
  // The column set here survives Refusal, which overwrites only the unit and number.
  refusal_ = Failure("", Place().InColumn(std::move(column)), std::move(why));
  aboutRecord_ = true;
  return false;
}

bool RecordReceiver::RefuseInput(std::string why) {
  refusal_ = Failure("", std::move(why));
  aboutRecord_ = false;
  return false;
}

}  // namespace Vorla
