/*
 * Finds the permissions of the mapping that holds an address by scanning /proc/self/maps lines of
 * the form begin-end perms, where end is exclusive. An empty string means no mapping matched.
 */
#include "testing/mappings.h"

#include <cstdint>
#include <cstdio>
#include <fstream>

namespace testsupport {

std::string MappingPermissions(const void* address) {
  const auto target = reinterpret_cast<uintptr_t>(address);
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    unsigned long long begin = 0, end = 0;
    char permissions[8] = {};
    if (std::sscanf(line.c_str(), "%llx-%llx %7s", &begin, &end, permissions) == 3 && target >= begin &&
        target < end) {
      return permissions;
    }
  }
  return "";
}

}  // namespace testsupport
