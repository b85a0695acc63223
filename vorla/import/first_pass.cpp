// The first pass of vorla import (see first_pass.h).
#include "vorla/import/first_pass.h"

#include <algorithm>
#include <utility>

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

namespace {

// Takes the first record's fields and stops the read.
class FirstRecordReader final : public RecordReceiver {
 public:
  explicit FirstRecordReader(std::vector<std::string>& fields) : fields_(fields) {}
  bool Record(const InputRecord& record) override {
    for (size_t f = 0; f < record.Size(); ++f) fields_.emplace_back(record.Text(f));
    found = true;
    return false;
  }
  bool found = false;

 private:
  std::vector<std::string>& fields_;
};

}  // namespace

FirstRecord ReadFirstRecord(const InputSettings& settings, const std::vector<std::string_view>& pieces) {
  FirstRecord first;
  JsonlColumns unused;
  for (size_t p = 0; p < pieces.size(); ++p) {
    FirstRecordReader reader(first.fields);
    ReadPiece(settings, pieces[p], p == 0, unused, false, reader);
    if (!reader.found) continue;
    first.piece = p;
    break;
  }
  return first;
}

bool PieceScan::Record(const InputRecord& record) {
  if (header_) {
    header_ = false;
    scans.resize(record.Size());
    return true;
  }
  if (std::string wrong = RecordWidthFault(settings_.format, record.Size(), scans.size()); !wrong.empty()) {
    if (!settings_.skipBad) return RefuseRecord(std::move(wrong));
    ++skipped;
    return true;
  }
  if (record.Size() > scans.size()) scans.resize(record.Size());
  for (size_t f = 0; f < record.Size(); ++f) scans[f].Add(record, f);
  ++rows;
  return true;
}

InputScan MergeScans(InputFormat format, std::vector<std::string> names, const std::vector<PieceScan>& scans,
                     const std::vector<PieceRead>& reads) {
  const bool csv = format == InputFormat::kCsv;
  const size_t count = scans.size();
  InputScan merged;
  if (csv) {
    merged.names = std::move(names);
    merged.columns.resize(merged.names.size());
  }
  // Per piece, the input's column of each of the piece's columns.
  std::vector<std::vector<size_t>> global(count);
  merged.places.resize(count);
  for (size_t p = 0; p < count; ++p) {
    const PieceScan& scan = scans[p];
    for (size_t c = 0; c < scan.scans.size(); ++c) {
      global[p].push_back(csv ? c : merged.jsonColumns.Add(scan.jsonColumns.Names()[c]));
      if (global[p][c] >= merged.columns.size()) merged.columns.resize(global[p][c] + 1);
      merged.columns[global[p][c]].Merge(scan.scans[c]);
    }
    merged.places[p].firstRow = merged.rows;
    merged.places[p].rows = scan.rows;
    merged.rows += scan.rows;
    merged.skipped += scan.skipped + reads[p].skipped;
  }
  // Each piece's text bytes per column, a null cell taking one byte, also in a piece that
  // never names the column; each piece's texts follow those of the pieces before it.
  std::vector<uint64_t> heap(merged.columns.size(), 0);
  for (size_t p = 0; p < count; ++p) {
    const PieceScan& scan = scans[p];
    PiecePlace& place = merged.places[p];
    place.heapBytes.assign(heap.size(), scan.rows);
    for (size_t c = 0; c < scan.scans.size(); ++c)
      place.heapBytes[global[p][c]] = scan.scans[c].textBytes + (scan.rows - scan.scans[c].present);
    place.heapBefore = heap;
    for (size_t c = 0; c < heap.size(); ++c) heap[c] += place.heapBytes[c];
  }
  if (!csv) merged.names = merged.jsonColumns.Names();
  return merged;
}

}  // namespace Vorla
