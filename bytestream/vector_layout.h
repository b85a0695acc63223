// In-place navigation over a vector or 2-D value (layouts: vector_format.h,
// item_table.h): counts, item sizes and item addresses without decoding the
// value, each checked against the value's size.
#pragma once

#include <cstdint>

#include "bytestream/vector_format.h"

namespace bytestream {

// Serves the vector codes 18-34, 54, 55 and the 2-D codes 35-51; element
// sizes come from the code. A value whose count, row lengths or tables claim
// more bytes than it holds has no items (counts read as 0). An item whose
// offsets fall outside the value reads as size 0 and a null address; the
// other items stay reachable. Nothing returned lies outside the value, and
// an address may be one past its last byte only for an empty item.
class VectorLayout {
 public:
  // False, leaving the empty layout, for another code or a value whose
  // tables do not fit.
  bool Parse(uint8_t type, char* value, uint64_t size);

  // C of a 1-D value, R of a 2-D value.
  uint64_t Count() const { return count_; }
  // C of a 1-D value, T (all elements) of a 2-D value.
  uint64_t ElemCount() const;
  // Byte size of item i of a scalar or text vector; element count of row i.
  uint64_t ItemSize(uint64_t i) const;
  // Item i of a scalar or text vector; the first element of row i.
  char* Item(uint64_t i) const;
  // Byte size and address of element (row, col) of a 2-D scalar or text value.
  uint64_t ElemSize(uint64_t row, uint64_t col) const;
  char* Elem(uint64_t row, uint64_t col) const;

 private:
  enum class Shape { kNone, kScalars, kTexts, kItems, kOpaque, kScalarRows, kTextRows, kOpaqueRows };

  bool IsRows() const {
    return shape_ == Shape::kScalarRows || shape_ == Shape::kTextRows || shape_ == Shape::kOpaqueRows;
  }
  // Flat index g of element (row, col); false unless row < R and col < L[row].
  bool FlatIndex(uint64_t row, uint64_t col, uint64_t& g) const;
  // Text g of a text vector or 2-D text value, when it lies inside the value.
  bool Text(uint64_t g, uint64_t& begin, uint64_t& length) const;

  Shape shape_ = Shape::kNone;
  uint64_t elemSize_ = 0;
  uint64_t count_ = 0;
  RowTable rows_;
  const char* offsets_ = nullptr;  // O[0] of a text vector or 2-D text value
  char* data_ = nullptr;           // first element, or first text byte
  uint64_t dataSize_ = 0;          // bytes from data_ to the end of the value
};

}  // namespace bytestream
