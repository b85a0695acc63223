/*
 * Runs IsValidAccessType over a table of access texts with output captured: "r" and "w" pass
 * silently, and each rejected text prints the exact message on standard output only.
 */
#include "fileio/access_type.h"

#include <gtest/gtest.h>

#include "testing/capture.h"

namespace AppCore {
namespace {

TEST(IsValidAccessType, AcceptsExactlyReadAndWrite) {
  struct Case {
    std::string access;
    bool valid;
  };
  const Case cases[] = {
      {"r", true}, {"w", true},   {"rw", false}, {"R", false},
      {"", false}, {"w+", false}, {"rb", false}, {std::string("r\0", 2), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("access \"" + c.access + "\"");
    bool result = true;
    testsupport::Captured got = testsupport::CaptureOutput([&] { result = IsValidAccessType(c.access); });
    EXPECT_EQ(result, c.valid);
    // Built through c_str() because %s stops at the embedded null of the two-byte "r\0" case.
    const std::string message = "Requested file access, \"" + std::string(c.access.c_str()) +
                                "\" not valid. Valid options: \"r\", \"w\"";
    EXPECT_EQ(got.out, c.valid ? "" : message);
    EXPECT_EQ(got.err, "");
  }
}

}  // namespace
}  // namespace AppCore
