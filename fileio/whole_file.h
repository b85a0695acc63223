// Files written whole, all or nothing, with the reason for a failure returned
// rather than printed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "fileio/file_result.h"

namespace AppCore {

// Fills the `n` bytes at `piece` with the file's bytes from `offset` on.
using PieceFiller = std::function<void(uint64_t offset, char* piece, uint64_t n)>;

// Writes a file of `size` bytes at `path`, all or nothing: the bytes go to a
// new file beside it, asked for piece by piece (at most 1 MiB each, so a
// large file is never held whole in memory), are flushed to the disk with
// fsync, and that file is renamed over `path`. Whoever has the old file open
// or mapped keeps its bytes. A file that replaces another keeps the other's
// permissions; a new one gets 0666 less the umask. A symbolic link at `path`
// is written through: the file it names is replaced and the link stays.
//
// On failure nothing at `path` has changed and the file beside it is removed.
// Reasons: "cannot create a file beside it: <system error>" (the folder is
// missing or not writable, ...) or "cannot write: <system error>" (the disk is
// full, the file size limit is reached, a directory is in the way, ...).
FileResult WriteFileAtomically(const std::string& path, uint64_t size, const PieceFiller& fill);
// The same for the `size` bytes at `bytes`, written from where they lie.
FileResult WriteFileAtomically(const std::string& path, const char* bytes, uint64_t size);

}  // namespace AppCore
