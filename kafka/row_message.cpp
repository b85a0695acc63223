// Row message encoding (see row_message.h). The message is written through a
// raw cursor into the string's own buffer, with room made before each piece,
// so that a row costs no per-piece string calls and, once the buffer has
// grown, no allocation.
#include "kafka/row_message.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "datetime/date_time.h"
#include "table/cell_bytes.h"
#include "table/mini_frad.h"

namespace RowMessage {

namespace {

enum ByteClass : unsigned char { kPlain = 0, kEscape = 1, kEnd = 2 };

constexpr std::array<unsigned char, 256> MakeByteClasses() {
  std::array<unsigned char, 256> classes{};
  classes[0] = kEnd;
  for (unsigned char c : {'\b', '\t', '\n', '\f', '\r', '"', '\\'}) classes[c] = kEscape;
  return classes;
}

constexpr std::array<unsigned char, 256> kByteClasses = MakeByteClasses();

// True when one of the eight bytes in `w` may need a look: below 0x0E (the
// zero byte and the control escapes, with 0x0B a harmless false alarm), '"'
// or '\\'. Bytewise tests on a whole word, exact for "none".
inline bool MayNeedEscape(uint64_t w) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHighs = 0x8080808080808080ull;
  const uint64_t below = (w - kOnes * 0x0E) & ~w;
  const uint64_t quote = w ^ (kOnes * '"');
  const uint64_t slash = w ^ (kOnes * '\\');
  return ((below | ((quote - kOnes) & ~quote) | ((slash - kOnes) & ~slash)) & kHighs) != 0;
}

// Writes `text` escaped at `out`, which has room for 2 * text.size() bytes;
// returns the end of what was written. Runs of eight plain bytes are copied
// as one word.
char* EscapeTo(char* out, std::string_view text) {
  const char* in = text.data();
  const char* const end = in + text.size();
  while (end - in >= 8) {
    uint64_t word;
    std::memcpy(&word, in, 8);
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

// A write cursor over the whole buffer of `text`; Finish cuts the text to
// what was written.
class Cursor {
 public:
  explicit Cursor(std::string& text) : text_(text) {
    text_.resize(text_.capacity());
    at_ = text_.data();
  }
  // Makes room for `n` more bytes; pointers from At() before it are stale.
  void Reserve(size_t n) {
    const size_t used = static_cast<size_t>(at_ - text_.data());
    if (text_.size() - used >= n) return;
    text_.resize(std::max(2 * text_.size(), used + n));
    at_ = text_.data() + used;
  }
  char*& At() { return at_; }
  void Put(char c) { *at_++ = c; }
  void Put(const char* bytes, size_t n) {
    std::memcpy(at_, bytes, n);
    at_ += n;
  }
  void Finish() { text_.resize(static_cast<size_t>(at_ - text_.data())); }

 private:
  std::string& text_;
  char* at_;
};

}  // namespace

void AppendEscaped(std::string& out, std::string_view text) {
  const size_t used = out.size();
  out.resize(used + 2 * text.size());
  out.resize(static_cast<size_t>(EscapeTo(out.data() + used, text) - out.data()));
}

Encoder::Encoder(const MiniFrad& table) : table_(table) {
  // A column without a name cannot be encoded; a table whose lists agree has none.
  const size_t columns = std::min(static_cast<size_t>(std::max<int64_t>(table.NbCols, 0)), table.ColNames.size());
  nameEnds_.reserve(columns);
  for (size_t c = 0; c < columns; ++c) {
    if (c != 0) names_.push_back(',');
    names_.push_back('"');
    AppendEscaped(names_, table.ColNames[c]);
    names_.append("\":");
    nameEnds_.push_back(names_.size());
  }
}

int32_t Encoder::ShiftedCell(long c, long row, const CellShift& shift, char* buffer, std::string_view& text) const {
  if (c == shift.column) {
    text = shift.text;
    const int32_t type = table_.ColTypes[c];
    return IsKnownColumnType(type) && column_types_lookup[type].StorageType == st_text ? st_text : st_int64;
  }
  if (table_.ColTypes[c] != kDateTimeType || shift.dateTimeNs == 0) return table_.ViewCellText(c, row, buffer, text);
  const unsigned char* cell = table_.GetCTilePtr(row, c, 0);
  if (cell == nullptr) return 0;
  const auto value = LoadCell<int64_t>(cell);
  if (value == _null_value_bigint) return table_.ViewCellText(c, row, buffer, text);
  IO_Datetimes::DateTime dt;
  dt.FromDatetime64_ns(value + shift.dateTimeNs);
  text = std::string_view(buffer, table_.DateTimeSpecs[c].DatetimeToChars(dt, buffer));
  return st_int64;
}

void Encoder::Encode(long row, std::string& message) const {
  EncodeRow<false>(row, message, nullptr);
}

void Encoder::Encode(long row, std::string& message, const CellShift& shift) const {
  EncodeRow<true>(row, message, &shift);
}

template <bool kShifted>
void Encoder::EncodeRow(long row, std::string& message, const CellShift* shift) const {
  Cursor out(message);
  out.Reserve(2);
  out.Put('{');
  std::string_view text;
  size_t nameStart = 0;
  for (size_t c = 0; c < nameEnds_.size(); ++c) {
    const size_t nameSize = nameEnds_[c] - nameStart;
    // A number or date-time is rendered straight into the message.
    out.Reserve(nameSize + MiniFrad::kMaxFixedText);
    out.Put(names_.data() + nameStart, nameSize);
    nameStart = nameEnds_[c];
    int32_t storage;
    if constexpr (kShifted) {
      storage = ShiftedCell(static_cast<long>(c), row, *shift, out.At(), text);
    } else {
      storage = table_.ViewCellText(static_cast<long>(c), row, out.At(), text);
    }
    if (storage == 0) {
      out.Put("NULL", 4);
    } else if (storage != st_text) {
      if (!kShifted || text.data() == out.At()) {
        out.At() += text.size();  // rendered in place
      } else {
        out.Reserve(text.size());  // a replacement text
        out.Put(text.data(), text.size());
      }
    } else {
      out.Reserve(2 * text.size() + 2);
      out.Put('"');
      out.At() = EscapeTo(out.At(), text);
      out.Put('"');
    }
  }
  out.Reserve(1);
  out.Put('}');
  out.Finish();
}

void Encode(const MiniFrad& table, long row, std::string& message) {
  Encoder(table).Encode(row, message);
}

}  // namespace RowMessage
