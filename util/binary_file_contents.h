// AppCore::Tools::GetBinaryFileContents: a whole file's bytes, read into memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace AppCore::Tools {

// Every byte of the file at `path`, as stored: a leading byte-order mark is
// kept. An empty file gives an empty vector. Throws std::runtime_error with
// the message `Could not open "<path>" file!` when the file cannot be opened
// or read whole (a missing file, a directory, a path holding a zero byte); the
// file backend's own failure line is printed on standard output first.
std::vector<uint8_t> GetBinaryFileContents(const std::string& path);

}  // namespace AppCore::Tools
