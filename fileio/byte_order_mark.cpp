// Byte-order mark recognition for the file backends.
#include "fileio/byte_order_mark.h"

namespace AppCore {
namespace {

// True when the `size` bytes at `data` begin with the `length` bytes of `mark`.
bool StartsWith(const char* data, uint64_t size, const unsigned char* mark, uint64_t length) {
  if (size < length) return false;
  for (uint64_t i = 0; i < length; ++i) {
    if (static_cast<unsigned char>(data[i]) != mark[i]) return false;
  }
  return true;
}

}  // namespace

uint64_t ByteOrderMarkLength(const char* data, uint64_t size) {
  static const unsigned char kUtf8[] = {0xEF, 0xBB, 0xBF};
  static const unsigned char kUtf16Big[] = {0xFE, 0xFF};
  static const unsigned char kUtf32Little[] = {0xFF, 0xFE, 0x00, 0x00};
  static const unsigned char kUtf32Big[] = {0x00, 0x00, 0xFE, 0xFF};
  if (data == nullptr) return 0;
  if (size > 2 && StartsWith(data, size, kUtf8, 3)) return 3;
  if (size > 1 && StartsWith(data, size, kUtf16Big, 2)) return 2;
  if (size > 5 && StartsWith(data, size, kUtf32Little, 4)) return 4;
  if (size > 1 && StartsWith(data, size, kUtf32Little, 2)) return 2;
  if (size > 3 && StartsWith(data, size, kUtf32Big, 4)) return 4;
  return 0;
}

}  // namespace AppCore
