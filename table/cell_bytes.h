// Typed reads of table cells. Cells sit at any byte offset (a table's storage
// may start anywhere inside a mapped file), so every read goes through the
// stream format's unaligned little-endian codec instead of a typed pointer.
#pragma once

#include "bytestream/coding.h"

template <typename T>
inline T LoadCell(const unsigned char* at) {
  T value;
  bytestream::DecodeScalarPrefix(reinterpret_cast<const char*>(at), sizeof value, value);
  return value;
}
