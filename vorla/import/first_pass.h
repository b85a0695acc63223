// The first pass of vorla import: each piece of the input read apart, counting its rows and
// learning of each column what the layout of the table needs (type guess, text bytes, longest
// text); then the pieces merged in input order, so that the table file can be sized once and
// each piece knows where its cells go before any cell is written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vorla/import/input_pieces.h"
#include "vorla/import/type_inference.h"

namespace Vorla {

// One column within one piece. Cells of rows read before the column was first named (JSON
// Lines) are nulls, counted by rows - present.
struct ColumnScan {
  ColumnGuess guess;
  uint64_t present = 0;    // cells that are not null
  uint64_t textBytes = 0;  // bytes of their texts
  uint64_t longest = 0;    // the longest of them

  void Add(const InputRecord& record, size_t field);
  // Takes in the cells of the same column in a later piece.
  void Merge(const ColumnScan& later);
};

// The rule every pass applies to a record's width: for CSV, every record has as many fields
// as the first; JSON Lines records always fit their columns. Returns an empty text when the
// record fits, else what is wrong with it.
std::string RecordWidthFault(InputFormat format, size_t fields, size_t columns);

// CSV: the fields of the input's first record and the piece it lies in. None when the input
// holds no record or its first is malformed, which the first pass then reports.
struct FirstRecord {
  std::vector<std::string> fields;
  size_t piece = SIZE_MAX;
};
FirstRecord ReadFirstRecord(const InputSettings& settings, const std::vector<std::string_view>& pieces);

// The receiver of the first pass over one piece; what it learned is left in its fields.
class PieceScan final : public RecordReceiver {
 public:
  // `header`: the piece's first record names the columns (CSV, the input's first piece) and
  // is no row. `columns`: the CSV column count (0 when it is the header's).
  PieceScan(const InputSettings& settings, bool header, size_t columns)
      : settings_(settings), header_(header) {
    scans.resize(columns);
  }
  bool Record(const InputRecord& record) override;

  std::vector<ColumnScan> scans;  // in the order of the piece's columns
  JsonlColumns jsonColumns;       // JSON Lines: the piece's own columns, in first-seen order
  uint64_t rows = 0;
  uint64_t skipped = 0;  // records of the wrong width skipped

 private:
  const InputSettings& settings_;
  bool header_;
};

// Where one piece's cells go: its first row, its row count, and per column the heap bytes of
// the rows before it and of its own (text columns).
struct PiecePlace {
  uint64_t firstRow = 0;
  uint64_t rows = 0;
  std::vector<uint64_t> heapBefore;
  std::vector<uint64_t> heapBytes;
};

// What the first pass learned of the whole input.
struct InputScan {
  std::vector<std::string> names;  // the columns'
  std::vector<ColumnScan> columns;
  JsonlColumns jsonColumns;        // JSON Lines: every key, in first-seen order
  std::vector<PiecePlace> places;  // per piece
  uint64_t rows = 0;
  uint64_t skipped = 0;  // records of the wrong width and lines that were no object
};

// The scans and reads of every piece, in input order, merged. `names`: the CSV columns; JSON
// Lines columns are named by their keys, in the order they first appear.
InputScan MergeScans(InputFormat format, std::vector<std::string> names, const std::vector<PieceScan>& scans,
                     const std::vector<PieceRead>& reads);

}  // namespace Vorla
