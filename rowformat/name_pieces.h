// The piece an object-shaped row format puts before each cell: `"name":` of the cell's column,
// its name escaped once, when the encoder is made, and a comma before it for every column but
// the first. The JSON rows and the row message differ only in how a name is escaped.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "text/string_cursor.h"

class MiniFrad;

namespace RowFormat {

class NamePieces {
 public:
  // Appends `name` in quotes, escaped as the format escapes texts.
  using QuoteName = void (*)(std::string& out, std::string_view name);

  // The pieces of the first `columns` columns of `table` (each must have a name).
  NamePieces(const MiniFrad& table, size_t columns, QuoteName quote);

  size_t Columns() const { return bounds_.size() - 1; }
  std::string_view Piece(size_t col) const {
    return std::string_view(pieces_.data() + bounds_[col], bounds_[col + 1] - bounds_[col]);
  }
  // Puts the piece of `col` at `out`, with room made after it for `room` more bytes. Copies
  // whole steps of bytes, which the padding after the last piece allows.
  void Put(StringCursor& out, size_t col, size_t room) const {
    const std::string_view piece = Piece(col);
    out.Reserve(piece.size() + room);
    out.PutShort(piece.data(), piece.size());
  }

 private:
  std::string pieces_;            // the pieces, one after the other, then padding
  std::vector<size_t> bounds_{0};  // column c's piece is [bounds_[c], bounds_[c + 1]) of pieces_
};

}  // namespace RowFormat
