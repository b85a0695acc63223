// Recognition of a leading byte-order mark, and the shift of a file backend's
// view past it (OpenFile) and back (before the view is changed or written).
#pragma once

#include <cstdint>

namespace AppCore {

// Length of the byte-order mark that starts the `size` bytes at `data`, or 0:
//   EF BB BF      3 (size > 2)     UTF-8
//   FE FF         2 (size > 1)     UTF-16 big-endian
//   FF FE 00 00   4 (size > 5)     UTF-32 little-endian
//   FF FE         2 (size > 1)     UTF-16 little-endian, also FF FE 00 00 in 5 bytes or fewer
//   00 00 FE FF   4 (size > 3)     UTF-32 big-endian
// Reads no byte at or past `size`.
uint64_t ByteOrderMarkLength(const char* data, uint64_t size);

// Moves a backend's Data past a leading mark and takes its length off Size,
// remembering it in MarkSkipped. The view and its storage are untouched.
template <class Backend>
void SkipByteOrderMark(Backend& backend) {
  backend.MarkSkipped = ByteOrderMarkLength(backend.Data, backend.Size);
  backend.Data += backend.MarkSkipped;
  backend.Size -= backend.MarkSkipped;
}

// Undoes SkipByteOrderMark: Data is the view's first byte and Size the file's
// size again.
template <class Backend>
void RestoreByteOrderMark(Backend& backend) {
  if (backend.MarkSkipped == 0) return;
  backend.Data -= backend.MarkSkipped;
  backend.Size += backend.MarkSkipped;
  backend.MarkSkipped = 0;
}

}  // namespace AppCore
