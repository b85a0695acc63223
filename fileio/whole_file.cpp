// Whole-file reading and all-or-nothing writing (see whole_file.h).
#include "fileio/whole_file.h"

#include <algorithm>
#include <new>

#include "fileio/char_buffer.h"
#include "fileio/file_beside.h"

namespace AppCore {

namespace {

// The largest count asked of a source at once. It is also the most the filler variant allocates.
constexpr uint64_t kPieceSize = 1 << 20;

// The next `n` bytes of the file from `offset`, wherever they lie.
using PieceSource = std::function<const char*(uint64_t offset, uint64_t n)>;

// Pieces are asked for in order at 0, 1 MiB, and so on. 2.5 MiB + 3 gives three pieces, the last
// 512 KiB + 3. A size of 0 writes nothing but still commits. The first failure is returned without
// Commit.
FileResult WriteThroughFileBeside(const std::string& path, uint64_t size, const PieceSource& source) {
  FileBeside file(path);
  if (FileResult created = file.Created(); !created) return created;
  for (uint64_t at = 0; at < size; at += kPieceSize) {
    const uint64_t n = std::min(kPieceSize, size - at);
    if (FileResult written = file.WriteAt(at, source(at, n), n); !written) return written;
  }
  return file.Commit();
}

}  // namespace

// One buffer of min(1 MiB, size) is refilled for every piece, so its pointer is only good until
// the next piece is asked for. A failed allocation becomes an "out of memory" result.
FileResult WriteFileAtomically(const std::string& path, uint64_t size, const PieceFiller& fill) {
  CharBuffer piece;
  try {
    piece.Resize(std::min(kPieceSize, size));
  } catch (const std::bad_alloc&) {
    return FileResult::Failure("out of memory");
  }
  return WriteThroughFileBeside(path, size, [&](uint64_t offset, uint64_t n) {
    fill(offset, piece.Data, n);
    return piece.Data;
  });
}

// No buffer is used: each piece is a pointer into `bytes` at its offset.
FileResult WriteFileAtomically(const std::string& path, const char* bytes, uint64_t size) {
  return WriteThroughFileBeside(path, size, [bytes](uint64_t offset, uint64_t) { return bytes + offset; });
}

}  // namespace AppCore
