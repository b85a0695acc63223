// Reading a small file whole, with a bound: a settings file or a secret's file that is larger
// than the bound is refused instead of read.
#pragma once

#include <cstddef>
#include <string>

namespace Vorla {

// The most bytes vorla reads from a settings file or from a file a setting's value refers to.
inline constexpr size_t kMaxSettingsFileBytes = size_t{1} << 20;

// Reads the file at `path` into `out`. False, with `why` saying what went wrong (the system's
// reason, or that it holds more than `limit` bytes), when it cannot be read whole within `limit`.
// Reads at most limit + 1 bytes, so that a device or a pipe without end is refused too.
bool ReadBoundedFile(const std::string& path, size_t limit, std::string& out, std::string& why);

// "1 MiB" for kMaxSettingsFileBytes: the bound as a user reads it.
std::string BoundText(size_t limit);

}  // namespace Vorla
