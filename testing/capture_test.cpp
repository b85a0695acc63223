/*
 * Checks that CaptureOutput sorts descriptor writes and stdio writes into the right stream in
 * order, and that TempDir writes binary files and removes its folder when destroyed.
 */
#include "testing/capture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "testing/temp_dir.h"

namespace testsupport {
namespace {

TEST(CaptureOutput, SeparatesStdoutAndStderrFromStdioAndDescriptors) {
  Captured got = CaptureOutput([] {
    (void)write(STDOUT_FILENO, "b\n", 2);
    std::printf("a%d\n", 1);
    std::fputs("e1\n", stderr);
  });
  EXPECT_EQ(got.out, "b\na1\n");
  EXPECT_EQ(got.err, "e1\n");
}

TEST(TempDir, WritesReadsAndRemovesItsFolder) {
  std::filesystem::path where;
  {
    TempDir dir;
    where = dir.Path();
    // The embedded zero byte checks that contents are not cut short at a null.
    std::string path = dir.WriteFile("x.bin", std::string("a\0b", 3));
    EXPECT_EQ(ReadFile(path), std::string("a\0b", 3));
  }
  EXPECT_FALSE(std::filesystem::exists(where));
}

}  // namespace
}  // namespace testsupport
