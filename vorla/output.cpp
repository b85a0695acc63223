// Writing to standard output (see output.h).
#include "vorla/output.h"

namespace Vorla {

bool WriteAndFlush(std::FILE* out, std::string_view bytes) {
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  return std::fflush(out) == 0 && written;
}

}  // namespace Vorla
