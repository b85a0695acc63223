// AppCore::IsValidAccessType.
#include "fileio/access_type.h"

#include <cstdio>

namespace AppCore {

// Compares the whole string, so "rw", "R" and the two-byte "r\0" are all rejected.
bool IsValidAccessType(std::string access) {
  if (access == "r" || access == "w") return true;
  std::printf("Requested file access, \"%s\" not valid. Valid options: \"r\", \"w\"", access.c_str());
  return false;
}

}  // namespace AppCore
