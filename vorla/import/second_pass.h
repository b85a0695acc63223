// The second pass of vorla import over one piece of the input: every cell converted to its
// column's type and written at its final place in the table file. The pieces' rows and text
// bytes, counted by the first pass, tell each piece where its cells go, so pieces are written
// in any order, by any thread, each to its own bytes of the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "datetime/date_time_format.h"
#include "fileio/file_beside.h"
#include "table/column_types.h"
#include "vorla/import/input_pieces.h"

namespace Vorla {

// How the date-times of a DATETIME column are read.
enum class DateRule {
  kShape,  // inferred of one shape: only texts its format renders back as written
  kIso,    // inferred by the ISO rule: ISO 8601 texts, converted to UTC
  kGiven,  // given with --types: any date-time text, an ISO 8601 one converted to UTC
};

// One column of the table, laid out in the file.
struct ColumnPlan {
  std::string name;
  int32_t type = kTextType;
  int32_t storage = 0;  // the type's storage class
  uint64_t textLimit = 0;  // text column: the longest text a cell takes
  DateRule dates = DateRule::kShape;
  IO_Datetimes::DateTimeSpec spec;  // DATETIME: the column's format
  uint64_t cellsAt = 0;   // file offset of row 0's cell; a text column's offsets, then its lengths
  uint64_t heapAt = 0;    // text column: file offset of its part of the text heap
  uint64_t heapBase = 0;  // text column: where that part starts in the heap
};

struct TablePlan {
  uint64_t rows = 0;
  std::vector<ColumnPlan> columns;
};

// Where one piece's cells go: its first row, its row count, and per column the heap bytes of
// the rows before it (text columns).
struct PiecePlace {
  uint64_t firstRow = 0;
  uint64_t rows = 0;
  std::vector<uint64_t> heapBefore;
  std::vector<uint64_t> heapBytes;
};

// The receiver of the second pass; one per thread, reused from piece to piece.
class PieceWriter final : public RecordReceiver {
 public:
  PieceWriter(const TablePlan& plan, const InputSettings& settings) : plan_(plan), settings_(settings) {}

  // Readies the writer for a piece; `header`: its first record is the header, no row.
  void Start(const PiecePlace& place, bool header);
  bool Record(const InputRecord& record) override;
  // Writes the piece's cells into `file`; false with `fault` set when the piece did not hold
  // the rows and texts the first pass counted, or the file refused the bytes.
  bool Write(AppCore::FileBeside& file);

  // What a failed piece's `fault` is about: the record `records` (the header and skipped
  // records counted), the input as a whole, or the output file.
  enum class Fault { kRecord, kInput, kOutput };

  uint64_t records = 0;
  std::string fault;
  Fault faultOf = Fault::kRecord;
  int64_t refusedDates = -1;  // an inferred DATETIME column whose value did not read back

 private:
  template <typename T>
  void Append(size_t column, T value);
  bool WriteCell(size_t column, const InputRecord& record);
  bool WriteText(size_t column, const InputRecord& record);
  bool WriteDateTime(size_t column, const InputRecord& record);
  bool Refuse(size_t column, const InputRecord& record, const std::string& what);
  bool InputChanged();

  const TablePlan& plan_;
  const InputSettings& settings_;
  const PiecePlace* place_ = nullptr;
  bool header_ = false;
  uint64_t rows_ = 0;
  // Per column: fixed cells, or a text column's offsets; its lengths; its heap bytes.
  std::vector<std::string> cells_;
  std::vector<std::string> lengths_;
  std::vector<std::string> heap_;
};

}  // namespace Vorla
