// Row message encoding (see message_encoder.h). The message is written through a
// StringCursor, with room made before each piece, so that a row costs no
// per-piece string calls and, once the buffer has grown, no allocation.
#include "rowformat/message_encoder.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "datetime/date_time.h"
#include "rowformat/byte_words.h"
#include "table/cell_bytes.h"
#include "table/column_cells.h"
#include "table/mini_frad.h"
#include "text/string_cursor.h"

namespace RowFormat {

namespace {

enum ByteClass : unsigned char { kPlain = 0, kEscape = 1, kEnd = 2 };

constexpr std::array<unsigned char, 256> MakeByteClasses() {
  std::array<unsigned char, 256> classes{};
  classes[0] = kEnd;
  for (unsigned char c : {'\b', '\t', '\n', '\f', '\r', '"', '\\'}) classes[c] = kEscape;
  return classes;
}

constexpr std::array<unsigned char, 256> kByteClasses = MakeByteClasses();

// True when one of the eight bytes in `w` may need a look: below 0x0E (the zero byte and the
// control escapes, with 0x0B a harmless false alarm), '"' or '\\'. Exact for "none".
inline bool MayNeedEscape(uint64_t w) {
  return (MatchingBelow(w, 0x0E) | MatchingByte(w, '"') | MatchingByte(w, '\\')) != 0;
}

// Writes `text` escaped at `out`, which has room for 2 * text.size() bytes;
// returns the end of what was written. Runs of eight plain bytes are copied
// as one word.
char* EscapeTo(char* out, std::string_view text) {
  const char* in = text.data();
  const char* const end = in + text.size();
  while (end - in >= 8) {
    const uint64_t word = LoadWord(in);
    if (MayNeedEscape(word)) break;
    std::memcpy(out, &word, 8);
    in += 8;
    out += 8;
  }
  for (; in != end; ++in) {
    const unsigned char kind = kByteClasses[static_cast<unsigned char>(*in)];
    if (kind == kEnd) break;
    if (kind == kEscape) *out++ = '\\';
    *out++ = *in;
  }
  return out;
}

// Writes `text` in quotes, escaped.
void PutQuoted(StringCursor& out, std::string_view text) {
  out.Reserve(2 * text.size() + 2);
  out.Put('"');
  out.At() = EscapeTo(out.At(), text);
  out.Put('"');
}

// Writes the cell of `row`, which lies inside the table, with room made for a fixed cell.
void PutCell(StringCursor& out, const ColumnCells& cells, long row) {
  std::string_view text;
  switch (cells.CellKind()) {
    case ColumnCells::Kind::kNone:
      out.Put("NULL", 4);
      break;
    case ColumnCells::Kind::kText:
      switch (cells.Text(row, text)) {
        case ColumnCells::TextRead::kOutside:
          out.Put("NULL", 4);
          break;
        case ColumnCells::TextRead::kNull:
          PutQuoted(out, "NULL");
          break;
        case ColumnCells::TextRead::kText:
          PutQuoted(out, text);
          break;
      }
      break;
    default:
      out.At() += cells.WriteFixed(row, out.At());
      break;
  }
}

// Puts `name` and then the cell of row first + i in each cursors[i], with room made for a fixed
// cell; `put(out, row)` writes the cell.
template <typename PutOne>
void PutNamedCells(std::span<StringCursor> cursors, std::string_view name, long first, PutOne&& put) {
  for (size_t i = 0; i < cursors.size(); ++i) {
    StringCursor& out = cursors[i];
    out.Reserve(name.size() + MiniFrad::kMaxFixedText);
    out.PutShort(name.data(), name.size());
    put(out, first + static_cast<long>(i));
  }
}

// PutNamedCells for the fixed-width cells of a column of kind kKind.
template <ColumnCells::Kind kKind>
void PutFixedCells(std::span<StringCursor> cursors, std::string_view name, const ColumnCells& cells,
                   long first) {
  const IO_Datetimes::DateTimeSpec* dateTime =
      kKind == ColumnCells::Kind::kDateTime ? &cells.DateTime() : nullptr;
  PutNamedCells(cursors, name, first, [&](StringCursor& out, long row) {
    out.At() += ColumnCells::WriteFixedAs<kKind>(dateTime, cells.Cell(row), out.At());
  });
}

// Puts `name` and the cell of row first + i, inside the table, in each cursors[i]: the column's
// kind is looked at once for all of them.
void PutColumn(std::span<StringCursor> cursors, std::string_view name, const ColumnCells& cells, long first) {
  using Kind = ColumnCells::Kind;
  switch (cells.CellKind()) {
    case Kind::kInt32:
      return PutFixedCells<Kind::kInt32>(cursors, name, cells, first);
    case Kind::kInt64:
      return PutFixedCells<Kind::kInt64>(cursors, name, cells, first);
    case Kind::kDateTime:
      return PutFixedCells<Kind::kDateTime>(cursors, name, cells, first);
    case Kind::kFloat:
      return PutFixedCells<Kind::kFloat>(cursors, name, cells, first);
    case Kind::kDouble:
      return PutFixedCells<Kind::kDouble>(cursors, name, cells, first);
    case Kind::kText:
    case Kind::kNone:
      return PutNamedCells(cursors, name, first,
                           [&](StringCursor& out, long row) { PutCell(out, cells, row); });
  }
}

// The columns a row message has: those with a name (a table whose lists agree has a name for
// each).
size_t NamedColumns(const MiniFrad& table) {
  return std::min(static_cast<size_t>(std::max<int64_t>(table.NbCols, 0)), table.ColNames.size());
}

}  // namespace

void AppendMessageEscaped(std::string& out, std::string_view text) {
  const size_t used = out.size();
  out.resize(used + 2 * text.size());
  out.resize(static_cast<size_t>(EscapeTo(out.data() + used, text) - out.data()));
}

MessageEncoder::MessageEncoder(const MiniFrad& table)
    : table_(table), names_(table, NamedColumns(table), [](std::string& out, std::string_view name) {
        out.push_back('"');
        AppendMessageEscaped(out, name);
        out.push_back('"');
      }) {
  columns_.reserve(names_.Columns());
  for (size_t c = 0; c < names_.Columns(); ++c) columns_.emplace_back(table, static_cast<long>(c));
}

bool MessageEncoder::Encode(long row, std::string& message, const CellShift& shift) const {
  if (shift.IsNone()) {
    EncodeRow<false>(row, message, shift);
  } else {
    EncodeRow<true>(row, message, shift);
  }
  return true;
}

template <bool kShifted>
void MessageEncoder::EncodeRow(long row, std::string& message, const CellShift& shift) const {
  StringCursor out(message);
  out.Reserve(2);
  out.Put('{');
  // A row outside the table renders every cell as NULL (but for a replaced one).
  const bool inTable = row >= 0 && row < table_.NbRows && table_.cTile != nullptr;
  for (size_t c = 0; c < columns_.size(); ++c) {
    // A number or date-time is rendered straight into the message.
    static_assert(MiniFrad::kMaxFixedText >= StringCursor::kStep);
    names_.Put(out, c, MiniFrad::kMaxFixedText);
    const ColumnCells& cells = columns_[c];
    if constexpr (kShifted) {
      if (static_cast<long>(c) == shift.column) {
        if (cells.CellKind() == ColumnCells::Kind::kText) {
          PutQuoted(out, shift.text);
        } else {
          out.Reserve(shift.text.size());
          out.Put(shift.text.data(), shift.text.size());
        }
        continue;
      }
    }
    if (!inTable) {
      out.Put("NULL", 4);
      continue;
    }
    if constexpr (kShifted) {
      if (cells.CellKind() == ColumnCells::Kind::kDateTime && shift.dateTimeNs != 0) {
        const auto value = LoadCell<int64_t>(cells.Cell(row));
        if (value != _null_value_bigint) {
          IO_Datetimes::DateTime dt;
          dt.FromDatetime64_ns(value + shift.dateTimeNs);
          out.At() += cells.DateTime().DatetimeToChars(dt, out.At());
          continue;
        }
      }
    }
    PutCell(out, cells, row);
  }
  out.Reserve(1);
  out.Put('}');
  out.Finish();
}

bool MessageEncoder::EncodeRows(long first, std::span<std::string> messages) const {
  const auto count = static_cast<long>(messages.size());
  if (first < 0 || count > table_.NbRows - first || table_.cTile == nullptr) {
    for (long i = 0; i < count; ++i) Encode(first + i, messages[static_cast<size_t>(i)]);
    return true;
  }
  std::vector<StringCursor> cursors;
  cursors.reserve(messages.size());
  for (std::string& message : messages) {
    StringCursor& out = cursors.emplace_back(message);
    out.Reserve(2);
    out.Put('{');
  }
  for (size_t c = 0; c < columns_.size(); ++c) PutColumn(cursors, names_.Piece(c), columns_[c], first);
  for (StringCursor& out : cursors) {
    out.Reserve(1);
    out.Put('}');
    out.Finish();
  }
  return true;
}

void EncodeMessage(const MiniFrad& table, long row, std::string& message) {
  MessageEncoder(table).Encode(row, message);
}

}  // namespace RowFormat
