// The first pass of vorla import over one piece of the input: counts its rows and learns of
// each column what the layout of the table needs (type guess, text bytes, longest text), so
// that the table file can be sized once before any cell is written.
#pragma once

#include <cstdint>
#include <string>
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

// The receiver of the first pass over one piece.
class PieceScan final : public RecordReceiver {
 public:
  // `header`: the piece's first record names the columns (CSV, the input's first piece) and
  // is no row. `columns`: the CSV column count (0 when it is the header's).
  PieceScan(const InputSettings& settings, bool header, size_t columns) : settings_(settings), header_(header) {
    scans.resize(columns);
  }
  bool Record(const InputRecord& record) override;

  std::vector<std::string> names;  // CSV: the header's fields when `header`
  std::vector<ColumnScan> scans;   // in the order of the piece's columns
  JsonlColumns jsonColumns;        // JSON Lines: the piece's own columns, in first-seen order
  uint64_t rows = 0;
  uint64_t skipped = 0;     // records of the wrong width skipped
  uint64_t records = 0;     // records seen, the header and skipped ones included
  std::string fault;        // why the read stopped, at record `records`

 private:
  const InputSettings& settings_;
  bool header_;
};

}  // namespace Vorla
