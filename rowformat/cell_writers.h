// How the JSON and CSV rows write around and in their cells: the policies of the one loop that
// encodes both (CellRowEncoder in row_encoder.h). Defined here, inline, because they run for
// every cell and must be inlined into that loop.
#pragma once

#include <cstddef>
#include <string_view>

#include "rowformat/cell_reader.h"
#include "rowformat/csv_field.h"
#include "rowformat/json_string.h"
#include "rowformat/name_pieces.h"
#include "text/string_cursor.h"

class MiniFrad;

namespace RowFormat {

// Adds a number that CellReader rendered at the write position (or a replacement text from a
// shift, which lies elsewhere).
inline void PutRendered(StringCursor& out, std::string_view text) {
  if (text.empty()) return;
  if (text.data() == out.At()) {
    out.At() += text.size();
    return;
  }
  out.Reserve(text.size());
  out.Put(text.data(), text.size());
}

// A strict JSON object: `{`, then `"name":value` for each cell, comma-separated, then `}`.
// Numbers as numbers, texts and date-times as JSON strings, null for a null and for a number
// that is not finite.
class JsonCells {
 public:
  JsonCells(const MiniFrad& table, size_t columns) : names_(table, columns, AppendJsonString) {}

  static void Open(StringCursor& out) {
    out.Reserve(1);
    out.Put('{');
  }
  void BeforeCell(StringCursor& out, size_t col) const { names_.Put(out, col, CellReader::kBufferSize); }
  static void PutCell(StringCursor& out, const CellView& cell) {
    switch (cell.kind) {
      case CellKind::kNumber:
        PutRendered(out, cell.text);
        break;
      case CellKind::kText:
        out.Reserve(JsonStringRoom(cell.text.size()));
        out.At() = WriteJsonString(out.At(), cell.text);
        break;
      case CellKind::kNull:
      case CellKind::kNonFinite:
        out.Put("null", 4);
        break;
    }
  }
  static void Close(StringCursor& out) {
    out.Reserve(1);
    out.Put('}');
  }

 private:
  NamePieces names_;
};

// An RFC 4180 record without its line end: the fields comma-separated, a null as the empty
// field, a text quoted if need be, a number as it was rendered.
class CsvCells {
 public:
  CsvCells(const MiniFrad&, size_t) {}

  static void Open(StringCursor&) {}
  static void BeforeCell(StringCursor& out, size_t col) {
    out.Reserve(1 + CellReader::kBufferSize);
    if (col != 0) out.Put(',');
  }
  static void PutCell(StringCursor& out, const CellView& cell) {
    if (cell.kind == CellKind::kText) {
      out.Reserve(CsvFieldRoom(cell.text.size()));
      out.At() = WriteCsvField(out.At(), cell.text, ',');
    } else {
      PutRendered(out, cell.text);  // a null is the empty field
    }
  }
  static void Close(StringCursor&) {}
};

}  // namespace RowFormat
