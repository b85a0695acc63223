// Navigation over vector and 2-D values in place (see vector_layout.h).
#include "bytestream/vector_layout.h"

#include "bytestream/data_type.h"

namespace bytestream {

bool VectorLayout::Parse(uint8_t type, char* value, uint64_t size) {
  *this = VectorLayout();
  if (value == nullptr || size < 8) return false;
  const uint64_t count = DecodeFixed64(value);
  // Built in a local and copied in only at the end, so each early false leaves the empty layout
  // set above.
  VectorLayout layout;
  layout.count_ = count;
  if (type >= dt_int8_vector && type <= dt_double_vector) {
    layout.shape_ = Shape::kScalars;
    // Vector codes from dt_int8_vector line up with scalar codes from dt_int8, so the same offset
    // picks the element size.
    layout.elemSize_ = PODSize[type - dt_int8_vector + dt_int8];
    // Only checks that C elements fit; trailing bytes are allowed here, whereas DecodeVector
    // demands an exact fit.
    if (count > (size - 8) / layout.elemSize_) return false;
    layout.data_ = value + 8;
    layout.dataSize_ = size - 8;
  } else if (type == dt_string_vector || type == dt_stream_vector || type == dt_buffer_vector) {
    // Item tables (item_table.h). Only texts are reached item by item here.
    layout.shape_ = type == dt_string_vector ? Shape::kTexts : Shape::kItems;
    // The count word and C + 1 offsets take 16 + 8C bytes: size 40 allows C up to 3. The offsets
    // themselves are checked by Text on each use.
    if (size < 16 || count > (size - 16) / 8) return false;
    layout.offsets_ = value + 8;
    layout.data_ = value + 16 + 8 * count;
    layout.dataSize_ = size - 16 - 8 * count;
  } else if (type >= dt_vec2_vector && type <= dt_mat4_vector) {
    // No element encoding: only the count is known.
    layout.shape_ = Shape::kOpaque;
  } else if (type >= dt_int8_vector2D && type <= dt_mat4_vector2D) {
    if (!layout.rows_.Parse(value, size)) return false;
    const uint64_t total = layout.rows_.Total();
    char* after = value + layout.rows_.TableSize();
    const uint64_t rest = size - layout.rows_.TableSize();
    if (type <= dt_double_vector2D) {
      layout.shape_ = Shape::kScalarRows;
      layout.elemSize_ = PODSize[type - dt_int8_vector2D + dt_int8];
      if (total > rest / layout.elemSize_) return false;
      layout.data_ = after;
      layout.dataSize_ = rest;
    } else if (type == dt_string_vector2D) {
      layout.shape_ = Shape::kTextRows;
      // T + 1 offsets must follow the row table: rest 24 allows T up to 2, leaving no text bytes.
      if (rest < 8 || total > (rest - 8) / 8) return false;
      layout.offsets_ = after;
      layout.data_ = after + 8 * (total + 1);
      layout.dataSize_ = rest - 8 * (total + 1);
    } else {
      layout.shape_ = Shape::kOpaqueRows;  // declared 2-D codes: rows only
    }
  } else {
    return false;
  }
  *this = layout;
  return true;
}

uint64_t VectorLayout::ElemCount() const {
  return IsRows() ? rows_.Total() : count_;
}

uint64_t VectorLayout::ItemSize(uint64_t i) const {
  uint64_t begin = 0;
  uint64_t length = 0;
  switch (shape_) {
    case Shape::kScalars:
      return i < count_ ? elemSize_ : 0;
    case Shape::kTexts:
      return Text(i, begin, length) ? length : 0;
    case Shape::kScalarRows:
    case Shape::kTextRows:
    case Shape::kOpaqueRows:
      // count_ holds R here, so a row's size is its element count L[i].
      return i < count_ ? rows_.Length(i) : 0;
    default:
      return 0;
  }
}

char* VectorLayout::Item(uint64_t i) const {
  uint64_t begin = 0;
  uint64_t length = 0;
  switch (shape_) {
    case Shape::kScalars:
      return i < count_ ? data_ + elemSize_ * i : nullptr;
    case Shape::kTexts:
      return Text(i, begin, length) ? data_ + begin : nullptr;
    case Shape::kScalarRows:
      // Start sums the lengths of the rows before i, so this costs time linear in i.
      return i < count_ ? data_ + elemSize_ * rows_.Start(i) : nullptr;
    case Shape::kTextRows:
      // The place of the row's first text, also for an empty row.
      if (i >= count_) return nullptr;
      // Start(i) is at most T, so O[Start(i)] lies in the table even for an empty or last row; the
      // row's first text starts there.
      begin = DecodeFixed64(offsets_ + 8 * rows_.Start(i));
      return begin <= dataSize_ ? data_ + begin : nullptr;
    default:
      return nullptr;
  }
}

uint64_t VectorLayout::ElemSize(uint64_t row, uint64_t col) const {
  uint64_t g = 0;
  uint64_t begin = 0;
  uint64_t length = 0;
  if (!FlatIndex(row, col, g)) return 0;
  // FlatIndex already rejected every shape but these two, so the rest is text.
  if (shape_ == Shape::kScalarRows) return elemSize_;
  return Text(g, begin, length) ? length : 0;
}

char* VectorLayout::Elem(uint64_t row, uint64_t col) const {
  uint64_t g = 0;
  uint64_t begin = 0;
  uint64_t length = 0;
  if (!FlatIndex(row, col, g)) return nullptr;
  if (shape_ == Shape::kScalarRows) return data_ + elemSize_ * g;
  return Text(g, begin, length) ? data_ + begin : nullptr;
}

bool VectorLayout::FlatIndex(uint64_t row, uint64_t col, uint64_t& g) const {
  if (shape_ != Shape::kScalarRows && shape_ != Shape::kTextRows) return false;
  if (row >= count_ || col >= rows_.Length(row)) return false;
  g = rows_.Start(row) + col;  // below T, which fits in 64 bits
  return true;
}

bool VectorLayout::Text(uint64_t g, uint64_t& begin, uint64_t& length) const {
  // Item tables of streams and buffers (kItems) count 0 texts here, so none of their items is
  // reached.
  const uint64_t texts = shape_ == Shape::kTexts ? count_ : shape_ == Shape::kTextRows ? rows_.Total() : 0;
  if (g >= texts) return false;
  // g + 1 is at most the text count, and Parse checked that the table holds that count plus one
  // offsets, so both reads stay inside.
  const uint64_t first = DecodeFixed64(offsets_ + 8 * g);
  const uint64_t end = DecodeFixed64(offsets_ + 8 * (g + 1));
  // Rejects reversed pairs and ends past the data: offsets 5 then 3 give false, as does an end
  // beyond dataSize_.
  if (first > end || end > dataSize_) return false;
  begin = first;
  length = end - first;
  return true;
}

}  // namespace bytestream
