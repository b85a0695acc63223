// The first pass of vorla import (see first_pass.h).
#include "vorla/import/first_pass.h"

#include <algorithm>

namespace Vorla {

void ColumnScan::Add(const InputRecord& record, size_t field) {
  if (!record.Present(field)) return;
  const uint64_t length = record.Length(field);
  ++present;
  textBytes += length;
  longest = std::max(longest, length);
  // A quoted empty field is the empty text for a TEXT column and a null for any other, so it
  // takes no part in the guess. A text longer than any cell is neither number nor date-time.
  if (length > kKeptFieldBytes) {
    guess.AddLongText();
  } else if (length != 0) {
    guess.Add(record.Text(field));
  }
}

void ColumnScan::Merge(const ColumnScan& later) {
  guess.Merge(later.guess);
  present += later.present;
  textBytes += later.textBytes;
  longest = std::max(longest, later.longest);
}

std::string RecordWidthFault(InputFormat format, size_t fields, size_t columns) {
  if (format != InputFormat::kCsv || fields == columns) return {};
  if (fields > columns) return "has more than " + std::to_string(columns) + " fields";
  return "has " + std::to_string(fields) + " fields, expected " + std::to_string(columns);
}

bool PieceScan::Record(const InputRecord& record) {
  ++records;
  if (header_) {
    header_ = false;
    for (size_t f = 0; f < record.Size(); ++f) names.emplace_back(record.Text(f));
    scans.resize(names.size());
    return true;
  }
  if (const std::string wrong = RecordWidthFault(settings_.format, record.Size(), scans.size()); !wrong.empty()) {
    if (!settings_.skipBad) {
      fault = wrong;
      return false;
    }
    ++skipped;
    return true;
  }
  if (record.Size() > scans.size()) scans.resize(record.Size());
  for (size_t f = 0; f < record.Size(); ++f) scans[f].Add(record, f);
  ++rows;
  return true;
}

}  // namespace Vorla
