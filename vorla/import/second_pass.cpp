// The second pass of vorla import (see second_pass.h).
#include "vorla/import/second_pass.h"

#include <bit>

#include "table/cell_input.h"
#include "table/column_types.h"
#include "table/mini_frad.h"
#include "vorla/import/type_inference.h"

namespace Vorla {

namespace {

// A cell's text in a message: quoted, its first 80 bytes.
std::string Quoted(std::string_view text) {
  // At most the first 80 bytes, between single quotes; substr clamps a shorter text, so an empty
  // cell shows as ''.
  std::string quoted(1, '\'');
  quoted.append(text.substr(0, 80));
  quoted.push_back('\'');
  return quoted;
}

// Picks the strict parser for T at compile time; every T other than int32_t, int64_t and double
// takes the float branch.
template <typename T>
bool ReadNumber(std::string_view text, T& out) {
  if constexpr (std::is_same_v<T, int32_t>) {
    return ParseInt32(text, out);
  } else if constexpr (std::is_same_v<T, int64_t>) {
    return ParseInt64(text, out);
  } else if constexpr (std::is_same_v<T, double>) {
    return ParseFloat64(text, out);
  } else {
    // A float is read as a double, then rounded.
    double value = 0;
    if (!ParseFloat64(text, value)) return false;
    out = static_cast<float>(value);
    return true;
  }
}

}  // namespace

// Buffers are reused from the previous piece: clear keeps their capacity, and reserve sizes them
// from the first pass's counts, e.g. 1000 rows of a text column reserve 8000 offset bytes, 2000
// length bytes and heapBytes[c] bytes of text.
void PieceWriter::Start(const PiecePlace& place, bool header) {
  place_ = &place;
  header_ = header;
  // The row count and any earlier refusal belong to the previous piece and must not carry over.
  rows_ = 0;
  refusedDates_.reset();
  const size_t columns = plan_.columns.size();
  cells_.resize(columns);
  lengths_.resize(columns);
  heap_.resize(columns);
  for (size_t c = 0; c < columns; ++c) {
    const ColumnPlan& col = plan_.columns[c];
    cells_[c].clear();
    lengths_[c].clear();
    heap_[c].clear();
    const uint64_t width = col.storage == st_text ? 8 : static_cast<uint64_t>(MiniFrad::CellStride(col.type));
    cells_[c].reserve(place.rows * width);
    if (col.storage != st_text) continue;
    lengths_[c].reserve(place.rows * 2);
    heap_[c].reserve(place.heapBytes[c]);
  }
}

// Each call adds exactly sizeof(T) bytes, so T must match the column's cell stride for Write to
// place the rows right.
template <typename T>
void PieceWriter::Append(size_t column, T value) {
  char bytes[sizeof(T)];
  cellinput::StoreCell(reinterpret_cast<unsigned char*>(bytes), value);
  cells_[column].append(bytes, sizeof(T));
}

// Refuses the cell's value: "'abc' is not a INT".
bool PieceWriter::RefuseValue(size_t column, const InputRecord& record, const std::string& what) {
  return RefuseCell(plan_.columns[column].name, Quoted(record.Text(column)) + " " + what);
}

// A null stores length 1 and one '\0' heap byte, so every row has an offset, a length and heap
// bytes. The offset adds the column's heap start, the bytes of earlier pieces and this piece's
// bytes so far: 5000 + 120 + 30 gives 5150.
bool PieceWriter::WriteText(size_t c, const InputRecord& record) {
  const bool null = !record.Present(c);
  const uint64_t length = null ? 1 : record.Length(c);
  // Nulls are exempt; a longer text fails the record rather than being cut.
  if (!null && length > plan_.columns[c].textLimit) {
    return RefuseCell(plan_.columns[c].name,
                      "a text of " + std::to_string(length) + " bytes is longer than the " +
                          std::to_string(plan_.columns[c].textLimit) + " bytes a " +
                          column_types_lookup[plan_.columns[c].type].TypeName + " cell holds");
  }
  Append<uint64_t>(c, plan_.columns[c].heapBase + place_->heapBefore[c] + heap_[c].size());
  const auto slot = static_cast<uint16_t>(length);
  char bytes[2];
  cellinput::StoreCell(reinterpret_cast<unsigned char*>(bytes), slot);
  lengths_[c].append(bytes, 2);
  if (null) {
    heap_[c].push_back('\0');
  } else {
    heap_[c].append(record.Text(c));
  }
  return true;
}

bool PieceWriter::WriteDateTime(size_t c, const InputRecord& record) {
  const std::string_view text = record.Text(c);
  if (!record.Present(c) || text.empty()) {
    Append<int64_t>(c, _null_value_bigint);
    return true;
  }
  const ColumnPlan& col = plan_.columns[c];
  int64_t value = 0;
  // A cell whose recorded length differs from its text is refused without parsing.
  const bool whole = record.Length(c) == text.size();
  // kIso reads ISO 8601 only; kGiven tries the column's format loosely, then ISO; kShape needs the
  // text to render back exactly in that format.
  const bool read = whole && (col.dates == DateRule::kIso ? ReadIsoDateTime(text, value)
                              : col.dates == DateRule::kGiven
                                  ? ReadDateTime(text, col.spec, false, value) || ReadIsoDateTime(text, value)
                                  : ReadDateTime(text, col.spec, true, value));
  if (read) {
    Append<int64_t>(c, value);
    return true;
  }
  // Only an inferred column is recorded, so that RefusedDates lets the import lay it out again; a
  // --types column just fails.
  if (col.dates == DateRule::kGiven) return RefuseValue(c, record, "is not a date-time");
  refusedDates_ = c;
  return RefuseValue(c, record, "does not read back in the column's format");
}

// Text storage goes to WriteText whatever the type, DATETIME to WriteDateTime, and the rest by
// storage class; any storage not named in the switch is written as a double.
bool PieceWriter::WriteCell(size_t c, const InputRecord& record) {
  const ColumnPlan& col = plan_.columns[c];
  if (col.storage == st_text) return WriteText(c, record);
  if (col.type == kDateTimeType) return WriteDateTime(c, record);
  const std::string_view text = record.Text(c);
  const bool null = !record.Present(c) || text.empty();
  const bool whole = record.Length(c) == text.size();
  // T is deduced from the null value each case passes, so that one argument picks the parser, the
  // null and the cell width.
  const auto number = [&]<typename T>(T nullValue) {
    T value = nullValue;
    if (!null && (!whole || !ReadNumber(text, value)))
      return RefuseValue(c, record, std::string("is not a ") + column_types_lookup[col.type].TypeName);
    Append<T>(c, value);
    return true;
  };
  switch (col.storage) {
    case st_int32:
      return number(_null_value_int);
    case st_int64:
      return number(_null_value_bigint);
    case st_float:
      return number(std::bit_cast<float>(_null_value_float));
    default:
      return number(std::bit_cast<double>(_null_value_bigfloat));
  }
}

bool PieceWriter::Record(const InputRecord& record) {
  if (header_) {
    header_ = false;
    return true;
  }
  const size_t columns = plan_.columns.size();
  if (!RecordWidthFault(settings_.format, record.Size(), columns).empty()) {
    // The first pass refused it unless bad records are skipped.
    return true;
  }
  // The first pass counted the rows and texts; a piece that holds others now was changed.
  if (rows_ == place_->rows || record.Size() < columns) return RefuseInput(kInputChanged);
  for (size_t c = 0; c < columns; ++c) {
    if (!WriteCell(c, record)) return false;
  }
  ++rows_;
  return true;
}

// Record catches surplus rows as they arrive; this catches a shortfall, and any text column whose
// heap bytes differ from the count.
bool PieceWriter::HeldWhatWasCounted() const {
  if (rows_ != place_->rows) return false;
  for (size_t c = 0; c < plan_.columns.size(); ++c) {
    if (plan_.columns[c].storage == st_text && heap_[c].size() != place_->heapBytes[c]) return false;
  }
  return true;
}

// A text column's offsets go at cellsAt + firstRow*8 and its lengths after all plan_.rows offsets:
// with 1000 rows and firstRow 200, they start at cellsAt+1600 and cellsAt+8400. Its heap goes at
// heapAt + heapBefore.
AppCore::FileResult PieceWriter::Write(AppCore::FileBeside& file) const {
  AppCore::FileResult written;
  const auto write = [&](uint64_t at, const std::string& bytes) {
    if (!bytes.empty()) written = file.WriteAt(at, bytes.data(), bytes.size());
    return written.ok;
  };
  for (size_t c = 0; c < plan_.columns.size(); ++c) {
    const ColumnPlan& col = plan_.columns[c];
    const bool done =
        col.storage == st_text
            ? write(col.cellsAt + place_->firstRow * 8, cells_[c]) &&
                  write(col.cellsAt + plan_.rows * 8 + place_->firstRow * 2, lengths_[c]) &&
                  write(col.heapAt + place_->heapBefore[c], heap_[c])
            : write(col.cellsAt + place_->firstRow * static_cast<uint64_t>(MiniFrad::CellStride(col.type)),
                    cells_[c]);
    // The && chain stops at the first failed write and this ends the loop, so that failure is what
    // is returned; skipped empty buffers leave `written` untouched.
    if (!done) break;
  }
  return written;
}

}  // namespace Vorla
