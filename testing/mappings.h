// Reads the protection of this process's memory mappings, for tests that
// check how a file was mapped.
#pragma once

#include <string>

namespace testsupport {

// The permission field of /proc/self/maps ("rw-s", "r--s", ...) for the
// mapping that contains `address`; empty when none does.
std::string MappingPermissions(const void* address);

}  // namespace testsupport
