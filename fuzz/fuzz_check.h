// The check the fuzz harnesses stop on: an abort, which libFuzzer records as a crash with the
// input that caused it, in every build type.
#pragma once

#include <cstdlib>

#define FUZZ_CHECK(condition)       \
  do {                              \
    if (!(condition)) std::abort(); \
  } while (0)
