// Counts heap allocations made through operator new in the test program, so a
// test can check that a code path allocates nothing once it is warmed up.
#pragma once

#include <cstddef>

namespace testsupport {

// Number of operator new calls since the program started (all threads).
size_t AllocationCount();

}  // namespace testsupport
