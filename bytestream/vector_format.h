// Encoders and decoders of vector values: scalar and text vectors (codes
// 18-28), 2-D vectors of rows (codes 35-45), and the offset tables of text and
// byte-block items. The decoders take a value only when its counts, row
// lengths and offsets describe it exactly.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "bytestream/coding.h"
#include "bytestream/item_table.h"

namespace bytestream {

// Scalar vector, codes 18-27 (e = element size of the code):
//
//   offset 0        8 bytes       count C
//   offset 8        C * e bytes   the elements, packed, little-endian
//
// Text vector, code 28: the item table of item_table.h, one item per text.
//
// 2-D vector of scalars, codes 35-44:
//
//   offset 0        8 bytes       row count R
//   offset 8        8 * R bytes   row lengths L[0] .. L[R-1] (element counts)
//   offset 8 + 8R   e * T bytes   all T = L[0] + .. + L[R-1] elements, row
//                                 after row, packed
//
// 2-D vector of texts, code 45:
//
//   offset 0            8 bytes           row count R
//   offset 8            8 * R bytes       row lengths L[i] (text counts)
//   offset 8 + 8R       8 * (T + 1) bytes offsets O[0] .. O[T] over all texts
//                                         in row order (O[0] = 0)
//   offset 16 + 8R + 8T O[T] bytes        the texts back to back
//
// The element size e of a decoded or encoded value is sizeof(T) of the C++
// element type; the writers pair each code with its type.

template <typename T>
inline constexpr bool kIsText = std::is_same_v<T, std::string>;

template <typename T>
uint64_t VectorValueSize(const std::vector<T>& values) {
  if constexpr (kIsText<T>) {
    uint64_t size = 16 + 8 * values.size();
    for (const std::string& text : values) size += text.size();
    return size;
  } else {
    return 8 + sizeof(T) * values.size();
  }
}

template <typename T>
uint64_t Vector2DValueSize(const std::vector<std::vector<T>>& rows) {
  uint64_t size = 8 + 8 * rows.size();
  if constexpr (kIsText<T>) size += 8;
  for (const std::vector<T>& row : rows) {
    if constexpr (kIsText<T>) {
      size += 8 * row.size();
      for (const std::string& text : row) size += text.size();
    } else {
      size += sizeof(T) * row.size();
    }
  }
  return size;
}

// Writes the offsets O[0] .. O[n] of `n` items at `at` (running sums of their
// lengths from 0) and then the items back to back. `forEach(put)` calls
// put(bytes, length) once per item, in order; an item of length 0 may have
// null bytes. Returns the first byte after the items.
template <typename ForEach>
char* EncodeItems(char* at, uint64_t n, ForEach forEach) {
  ItemTableWriter items(at, n);
  forEach([&](const void* bytes, uint64_t length) {
    char* item = items.Next(length);
    if (length != 0) std::memcpy(item, bytes, length);
  });
  return items.End();
}

inline char* EncodeTexts(char* at, const std::vector<std::string>& texts) {
  return EncodeItems(at, texts.size(), [&](auto put) {
    for (const std::string& text : texts) put(text.data(), text.size());
  });
}

// Writes `values` at `value`, which holds VectorValueSize(values) bytes.
template <typename T>
void EncodeVector(char* value, const std::vector<T>& values) {
  EncodeFixed64(value, values.size());
  if constexpr (kIsText<T>) {
    EncodeTexts(value + 8, values);
  } else {
    EncodeScalarArray(value + 8, values.data(), values.size());
  }
}

// Writes `rows` at `value`, which holds Vector2DValueSize(rows) bytes.
template <typename T>
void EncodeVector2D(char* value, const std::vector<std::vector<T>>& rows) {
  EncodeFixed64(value, rows.size());
  char* at = value + 8;
  uint64_t total = 0;
  for (const std::vector<T>& row : rows) {
    EncodeFixed64(at, row.size());
    at += 8;
    total += row.size();
  }
  if constexpr (kIsText<T>) {
    EncodeItems(at, total, [&](auto put) {
      for (const std::vector<std::string>& row : rows)
        for (const std::string& text : row) put(text.data(), text.size());
    });
  } else {
    for (const std::vector<T>& row : rows) {
      EncodeScalarArray(at, row.data(), row.size());
      at += sizeof(T) * row.size();
    }
  }
}

// Decodes a 1-D vector value of exactly this layout into `out`; false, with
// `out` unchanged, for any other value.
template <typename T>
bool DecodeVector(char* value, uint64_t size, std::vector<T>& out) {
  if constexpr (kIsText<T>) {
    ItemTable items;
    if (!items.Parse(value, size)) return false;
    out.resize(items.Count());
    for (uint64_t i = 0; i < items.Count(); ++i) out[i].assign(items.Item(i), items.Length(i));
  } else {
    if (value == nullptr || size < 8) return false;
    const uint64_t count = DecodeFixed64(value);
    if (count > (size - 8) / sizeof(T) || count * sizeof(T) != size - 8) return false;
    out.resize(count);
    DecodeScalarArray(value + 8, count, out.data());
  }
  return true;
}

// The row count and row lengths in front of a 2-D value.
class RowTable {
 public:
  // True when the R row lengths fit in the `size` value bytes and their sum T
  // fits in 64 bits. What follows the table is not looked at.
  bool Parse(const char* value, uint64_t size);

  uint64_t Rows() const { return rows_; }
  uint64_t Total() const { return total_; }
  uint64_t Length(uint64_t row) const { return DecodeFixed64(lengths_ + 8 * row); }
  // L[0] + .. + L[row - 1], for row <= Rows().
  uint64_t Start(uint64_t row) const;
  // Bytes taken by the count and the lengths: 8 + 8R.
  uint64_t TableSize() const { return 8 + 8 * rows_; }

 private:
  uint64_t rows_ = 0;
  uint64_t total_ = 0;
  const char* lengths_ = nullptr;
};

// Decodes a 2-D value of exactly this layout into `out` (R rows of L[i]
// elements); false, with `out` unchanged, for any other value.
template <typename T>
bool DecodeVector2D(char* value, uint64_t size, std::vector<std::vector<T>>& out) {
  RowTable rows;
  if (!rows.Parse(value, size)) return false;
  char* data = value + rows.TableSize();
  const uint64_t rest = size - rows.TableSize();
  ItemTable texts;
  if constexpr (kIsText<T>) {
    if (!texts.ParseOffsets(rows.Total(), data, rest)) return false;
  } else {
    if (rows.Total() > rest / sizeof(T) || rows.Total() * sizeof(T) != rest) return false;
  }
  out.resize(rows.Rows());
  uint64_t g = 0;  // flat index of the row's first element
  for (uint64_t i = 0; i < rows.Rows(); ++i) {
    const uint64_t length = rows.Length(i);
    out[i].resize(length);
    if constexpr (kIsText<T>) {
      for (uint64_t j = 0; j < length; ++j) out[i][j].assign(texts.Item(g + j), texts.Length(g + j));
    } else {
      DecodeScalarArray(data + sizeof(T) * g, length, out[i].data());
    }
    g += length;
  }
  return true;
}

}  // namespace bytestream
