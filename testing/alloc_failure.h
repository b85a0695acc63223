// Support for tests of allocation failures: whether the build lets a failed
// allocation return null, and a child process with a capped address space.
#pragma once

#include <cstdint>
#include <functional>

namespace testsupport {

// False in sanitizer builds, whose allocator aborts on an impossible request
// instead of returning null; tests of allocation failures skip themselves then.
bool AllocationFailuresReturnNull();

// Runs `body` in a forked child whose address space may grow by at most
// `headroom` bytes beyond its current size, and returns the child's exit
// status (the result of `body`), or -1 when the child did not exit normally.
int RunWithAddressSpaceLimit(uint64_t headroom, const std::function<int()>& body);

}  // namespace testsupport
