// ByteStreamBuffer: the in-memory handle of one record block (type code, key
// length, key, value), either owning the block or viewing someone else's bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bytestream/data_type.h"

class ByteStreamBuffer {
 public:
  // First byte of the record block; null when the buffer is empty.
  char* Data = nullptr;
  // Length of the block: header, key and value together.
  unsigned long Size = 0;
  // True when the block came from malloc here and is freed here; false for a
  // view on memory owned elsewhere (a stream's block, a mapped file, a parent
  // record, caller memory), which must outlive the view and not move.
  bool Owned = true;

  // Empty buffer; `isView` decides whether a later Resize may allocate.
  explicit ByteStreamBuffer(bool isView);
  // Owned block of 9 + K + valueSize bytes with the header written and the
  // value uninitialised. `valueSize` is used as given. When the size overflows
  // or the allocation fails the buffer is left empty (Data null, Size 0).
  ByteStreamBuffer(const std::string& key, ByteStreamDataType type, unsigned long valueSize);
  // View on the `size` bytes at `mem`, into which the header is written. When
  // `mem` is null or `size` is less than 9 + K nothing is written and the
  // buffer is an empty view.
  ByteStreamBuffer(const std::string& key, ByteStreamDataType type, char* mem, unsigned long size);
  ~ByteStreamBuffer();

  ByteStreamBuffer(ByteStreamBuffer&& other) noexcept;
  ByteStreamBuffer& operator=(ByteStreamBuffer&& other) noexcept;
  ByteStreamBuffer(const ByteStreamBuffer&) = delete;
  ByteStreamBuffer& operator=(const ByteStreamBuffer&) = delete;

  // Releases an owned block and views `size` bytes at `mem` (not touched).
  void SetView(char* mem, unsigned long size);
  // Releases an owned block; the buffer becomes empty and keeps `Owned`.
  void Clear();
  // Makes an owned block `n` bytes long, keeping its first min(old, n) bytes.
  // True when the size already is `n` (owned or not). False, with nothing
  // changed, on a view or when reallocation fails. Resize(0) frees the block.
  bool Resize(unsigned long n);
  // Copies value-size bytes from `src` into the value; false, copying nothing,
  // when the record is not well-formed.
  bool SetValue(const void* src);

  // Type code 18-34, 54 or 55 / 35-51. False for an empty buffer.
  bool IsVectorType() const;
  bool IsVector2DType() const;

  // Header accessors. A record is well-formed when its block exists, is at
  // least 9 + K bytes long and its type code is at most 57; on a record that
  // is not, the accessors give dt_none, 0, empty or null.
  bool IsWellFormed() const;
  ByteStreamDataType Type() const;
  unsigned long KeyLength() const;
  std::string_view KeyView() const;
  std::string Key() const { return std::string(KeyView()); }
  unsigned long ValueSize() const;
  // First value byte; the value may be empty (then it points just past the key).
  char* Value() const;

  // --- Vector values ------------------------------------------------------
  // Encoders and decoders of vector values (vector_format.h), for T = signed
  // char, unsigned char, short, unsigned short, int, unsigned int, long,
  // unsigned long, float, double and std::string. The element size is that of
  // T; the type code is not checked against T.
  //
  // The setters rewrite the value as a 1-D (codes 18-28) or 2-D (codes 35-45)
  // vector, resizing an owned block to the exact new size. False, with the
  // block unchanged, when the record is not well-formed or cannot take the
  // new size (a view accepts only a value of its current size).
  template <typename T>
  bool SetVectorValue(std::vector<T> values);
  template <typename T>
  bool SetVector2DValue(std::vector<std::vector<T>> rows);
  // Decodes a 2-D value into `out`. False, with `out` emptied, when the record
  // is not well-formed or its row lengths and offsets do not describe the
  // value exactly.
  template <typename T>
  bool GetVector2DValue(std::vector<std::vector<T>>& out) const;

  // Navigation in place (vector_layout.h); element sizes come from the code.
  // Counts that claim more than the value holds read as 0; an item outside
  // the value reads as size 0 and null. Pointers stay valid while the block
  // does not move.
  // The item count C of codes 18-34, 54, 55, the row count R of 35-51; else 0.
  unsigned long GetVectorSize() const;
  // Byte size of item i (codes 18-28), element count of row i (35-51); else 0.
  unsigned long GetVectorSize(unsigned long i) const;
  // Byte size of element (row, col) of codes 35-45; else 0.
  unsigned long GetVectorSize(unsigned long row, unsigned long col) const;
  // C (codes 18-34, 54, 55) or the number of all elements (35-51); else 0.
  unsigned long GetVectorElemCount() const;
  // Item i (codes 18-28), the first element of row i (35-45); else null.
  char* GetVectorElem(unsigned long i) const;
  // Element (row, col) of codes 35-45; else null.
  char* GetVectorElem(unsigned long row, unsigned long col) const;

  // --- Value texts --------------------------------------------------------
  // Texts of the value for the diagnostic dump. A record that is not
  // well-formed gives "" (ValueToString) or "{}" (the others), and so does a
  // vector value that its decoder refuses.
  // The value bytes in double quotes, nothing escaped (T = std::string).
  template <typename T>
  std::string ValueToString() const;
  // "{ a, b }", "{  }" when empty; integers in decimal, floats as "%f", texts
  // in double quotes.
  template <typename T>
  std::string VectorValueToString() const;
  // One line "{ " at `indent` spaces, one line per row at indent + 4, and "}"
  // at `indent` spaces; no line break after the last line.
  template <typename T>
  std::string Vector2DValueToString(int indent) const;

 private:
  void Release();
};
