// ByteStreamBuffer: the in-memory handle of one record block (type code, key
// length, key, value), either owning the block or viewing someone else's bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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

 private:
  void Release();
};
