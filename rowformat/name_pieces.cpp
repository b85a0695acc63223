// The name pieces of an object-shaped row (see name_pieces.h).
#include "rowformat/name_pieces.h"

#include "table/mini_frad.h"

namespace RowFormat {

NamePieces::NamePieces(const MiniFrad& table, size_t columns, QuoteName quote) {
  bounds_.reserve(columns + 1);
  for (size_t c = 0; c < columns; ++c) {
    if (c != 0) pieces_.push_back(',');
    quote(pieces_, table.ColNames[c]);
    pieces_.push_back(':');
    bounds_.push_back(pieces_.size());
  }
  pieces_.append(StringCursor::kStep, '\0');  // read past the last piece by PutShort
}

}  // namespace RowFormat
