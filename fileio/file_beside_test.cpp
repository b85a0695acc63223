// Tests of FileBeside beyond what WriteFileAtomically's tests cover: writes at any offset from
// two threads, reserved space, and what an uncommitted or refused file leaves.
#include "fileio/file_beside.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "testing/file_size_limit.h"
#include "testing/temp_dir.h"

namespace {

using AppCore::FileBeside;

// Counts the entries directly inside `dir`, without descending into subdirectories; the tests use
// it to show that nothing is left beside the target.
size_t EntryCount(const std::filesystem::path& dir) {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir)) ++count;
  return count;
}

TEST(FileBesideTest, WritesAtOffsetsFromTwoThreadsLandInPlace) {
  testsupport::TempDir dir;
  // The target already exists with "old", so the test can tell that it stays unchanged until
  // Commit.
  const std::string target = dir.WriteFile("out", "old");
  // 600000 bytes in two halves of 300000, one half for each thread.
  const std::string expected = std::string(300000, 'a') + std::string(300000, 'b');
  {
    FileBeside file(target);
    ASSERT_TRUE(file.Created());
    // Reserving the full size first lets the two threads write their halves at any offset.
    ASSERT_TRUE(file.Reserve(expected.size()));
    // The second half first and from another thread: nothing depends on the order.
    std::thread other([&] { EXPECT_TRUE(file.WriteAt(300000, expected.data() + 300000, 300000)); });
    EXPECT_TRUE(file.WriteAt(0, expected.data(), 300000));
    // Both writes must be finished before the target is read and the file committed.
    other.join();
    EXPECT_EQ(testsupport::ReadFile(target), "old") << "the target changes only on commit";
    ASSERT_TRUE(file.Commit());
  }
  EXPECT_EQ(testsupport::ReadFile(target), expected);
  // After the commit, the target is the only entry in the directory.
  EXPECT_EQ(EntryCount(dir.Path()), 1u);
}

TEST(FileBesideTest, ReservedBytesReadAsZeroUntilWritten) {
  testsupport::TempDir dir;
  const std::string target = dir.File("out");
  FileBeside file(target);
  ASSERT_TRUE(file.Reserve(10));
  ASSERT_TRUE(file.WriteAt(4, "xy", 2));
  ASSERT_TRUE(file.Commit());
  // The length is given explicitly because the expected bytes contain NULs; every reserved byte
  // that was not written reads as zero.
  EXPECT_EQ(testsupport::ReadFile(target), std::string("\0\0\0\0xy\0\0\0\0", 10));
}

TEST(FileBesideTest, FailuresAndUncommittedFilesLeaveNothingBeside) {
  testsupport::TempDir dir;
  const std::string target = dir.File("out");
  {
    FileBeside file(target);
    ASSERT_TRUE(file.WriteAt(0, "abc", 3));
  }
  // The scope ends without Commit, so the file written beside the target is gone and no target was
  // made.
  EXPECT_EQ(EntryCount(dir.Path()), 0u) << "an uncommitted file is removed";
  {
    FileBeside file(target);
    // Files are limited to 4096 bytes, so reserving 1 << 20 bytes and writing at 8192 both fail
    // with the system's "File too large" reason.
    testsupport::FileSizeLimit limit(4096);
    const AppCore::FileResult reserved = file.Reserve(1 << 20);
    EXPECT_FALSE(reserved);
    EXPECT_EQ(reserved.reason, "cannot write: File too large");
    const AppCore::FileResult written = file.WriteAt(8192, "x", 1);
    EXPECT_EQ(written.reason, "cannot write: File too large");
  }
  EXPECT_EQ(EntryCount(dir.Path()), 0u);
  // The parent directory does not exist, so nothing can be created beside the target, and Created
  // carries the system error.
  FileBeside missing(dir.File("no/such/out"));
  EXPECT_EQ(missing.Created().reason, "cannot create a file beside it: No such file or directory");
}

}  // namespace
