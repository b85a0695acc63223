// AppCore::Tools::GetBinaryFileContents, read through the buffered file backend.
#include "util/binary_file_contents.h"

#include <stdexcept>

#include "fileio/basic_file.h"

namespace AppCore::Tools {

std::vector<uint8_t> GetBinaryFileContents(const std::string& path) {
  BasicFile file;
  // A zero byte would end the path early and name another file.
  const bool opened = path.find('\0') == std::string::npos && file.OpenFileWhole(path, "r");
  if (!opened) throw std::runtime_error("Could not open \"" + path + "\" file!");
  const auto* bytes = reinterpret_cast<const uint8_t*>(file.Data);
  return bytes == nullptr ? std::vector<uint8_t>() : std::vector<uint8_t>(bytes, bytes + file.Size);
}

}  // namespace AppCore::Tools
