// MMFile behaviour that the buffered backend does not share: the mapping
// itself, its system call failures and its write semantics.
#include "fileio/mm_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include "testing/alloc_failure.h"
#include "testing/capture.h"
#include "testing/mappings.h"
#include "testing/temp_dir.h"

namespace AppCore {
namespace {

// Builds the line that perror prints for `prefix` and `error`: the prefix, ": ", the strerror text
// and a newline. Tests compare captured standard error against it.
std::string Perror(const std::string& prefix, int error) {
  return prefix + ": " + std::strerror(error) + "\n";
}

class MMFileTest : public ::testing::Test {
 protected:
  testsupport::TempDir dir_;
  // The system page size. Expected view offsets are derived from it rather than from a fixed
  // number.
  const uint64_t page_ = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
};

TEST_F(MMFileTest, AnEmptyFileIsRefused) {
  const std::string path = dir_.WriteFile("empty.bin", "");
  MMFile file;
  bool result = true;
  // OpenFile reports an empty file on standard output, not standard error. The refused file leaves
  // no descriptor and no path behind.
  testsupport::Captured got = testsupport::CaptureOutput([&] { result = file.OpenFile(path, "r"); });
  EXPECT_FALSE(result);
  EXPECT_EQ(got.out, "MMFile - File is empty: " + path + "\n");
  EXPECT_EQ(got.err, "");
  EXPECT_EQ(file.FileDescriptor, -1);
  EXPECT_EQ(file.FilePath, "");
}

// Unlike OpenFile, MapWhole returns its reason in the FileResult and prints nothing on either
// stream. Data stays null in every case.
TEST_F(MMFileTest, MapWholeSaysWhyAndPrintsNothing) {
  const struct {
    const char* name;
    std::string path;
    std::string access;
    std::string reason;
  } cases[] = {
      {"missing", dir_.File("missing.bin"), "r", "cannot open: No such file or directory"},
      {"empty", dir_.WriteFile("empty.bin", ""), "r", "the file is empty"},
      {"a folder", dir_.Path().string(), "r", "cannot map: No such device"},
      {"an access other than r or w", dir_.WriteFile("a.bin", "abc"), "rw", "the access must be \"r\" or \"w\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MMFile file;
    FileResult opened;
    const testsupport::Captured got = testsupport::CaptureOutput([&] { opened = file.MapWhole(c.path, c.access); });
    EXPECT_FALSE(opened.ok);
    EXPECT_EQ(opened.reason, c.reason);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, "");
    EXPECT_EQ(file.Data, nullptr);
  }
}

// MapWhole hands back the three leading byte order mark bytes as part of the data rather than
// skipping them.
TEST_F(MMFileTest, MapWholeKeepsALeadingByteOrderMark) {
  const std::string bytes = "\xEF\xBB\xBF" "abc";
  MMFile file;
  const FileResult opened = file.MapWhole(dir_.WriteFile("marked.bin", bytes), "r");
  ASSERT_TRUE(opened.ok) << opened.reason;
  EXPECT_EQ(std::string(file.Data, file.Size), bytes);
}

// Failures once the file is open leave it open (refused openings are in the shared suite).
TEST_F(MMFileTest, FailedSystemCallsPrintTheirLineOnStandardErrorAndKeepTheFileOpen) {
  struct Case {
    const char* name;
    std::function<bool(MMFile&)> call;
    std::string err;
  };
  // /dev/full refuses ftruncate with EINVAL. A size of 2^62 bytes is beyond the largest file size,
  // so it gets EFBIG. In both cases the descriptor stays open while neither Data nor MapAddress is
  // set.
  const Case cases[] = {
      {"new file that cannot be sized", [&](MMFile& f) { return f.NewFile("/dev/full", 4); },
       Perror("MMFile - ftruncate failed with error", EINVAL)},
      {"new file beyond the largest size",
       [&](MMFile& f) { return f.NewFile(dir_.File("huge.bin"), 1ull << 62); },
       Perror("MMFile - ftruncate failed with error", EFBIG)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MMFile file;
    bool result = true;
    testsupport::Captured got = testsupport::CaptureOutput([&] { result = c.call(file); });
    EXPECT_FALSE(result);
    EXPECT_EQ(got.err, c.err);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(file.Data, nullptr);
    EXPECT_EQ(file.MapAddress, nullptr);
    EXPECT_GE(file.FileDescriptor, 0);
  }
}

// A folder opens for reading and reports a nonzero size, but mmap refuses it with ENODEV. SetView
// then maps afresh instead of reusing a view, fails the same way and prints a second line.
TEST_F(MMFileTest, AFailedMappingLeavesNoViewForALaterCallToReuse) {
  MMFile file;
  testsupport::Captured got = testsupport::CaptureOutput([&] {
    EXPECT_FALSE(file.OpenFile(dir_.Path().string(), "r"));
    ASSERT_GT(file.Size, 0u);
    EXPECT_FALSE(file.SetView(0, file.Size));
  });
  EXPECT_EQ(got.err, Perror("MMFile - mmap failed with error", ENODEV) +
                         Perror("MMFile - mmap failed with error", ENODEV));
  EXPECT_EQ(file.Data, nullptr);
  EXPECT_EQ(file.ViewSize, 0u);
}

TEST_F(MMFileTest, AnUnalignedViewMapsFromThePageBelow) {
  const std::string content(3 * page_, 'm');
  const std::string path = dir_.WriteFile("aligned.bin", content);
  MMFile file;
  ASSERT_TRUE(file.OpenFile(path, "r"));
  EXPECT_EQ(file.PageSize, static_cast<int64_t>(page_));

  // Worked example with a 4096-byte page: offset 4101 maps from 4096, so MapDelta is 5 and MapSize
  // is 5 + 10 = 15. Data points 5 bytes into the mapping.
  ASSERT_TRUE(file.SetView(page_ + 5, 10));
  EXPECT_EQ(file.MapOffset, page_);
  EXPECT_EQ(file.MapDelta, 5u);
  EXPECT_EQ(file.MapSize, 15u);
  EXPECT_EQ(file.Data, file.MapAddress + 5);

  // Past the end: the view is clamped, the mapping spans the requested size.
  ASSERT_TRUE(file.SetView(3 * page_ - 2, 100));
  EXPECT_EQ(file.ViewSize, 2u);
  EXPECT_EQ(file.MapDelta, page_ - 2);
  EXPECT_EQ(file.MapSize, page_ - 2 + 100);
}

// Each OpenFile or NewFile call replaces the previous mapping of the same object. "w" and NewFile
// map shared and writable, while "r" maps shared and read-only.
TEST_F(MMFileTest, AWriteMappingIsReadableAndAReadMappingIsNotWritable) {
  const std::string path = dir_.WriteFile("prot.bin", "0123456789");
  MMFile file;
  ASSERT_TRUE(file.OpenFile(path, "w"));
  EXPECT_EQ(testsupport::MappingPermissions(file.Data), "rw-s");
  ASSERT_TRUE(file.OpenFile(path, "r"));
  EXPECT_EQ(testsupport::MappingPermissions(file.Data), "r--s");
  ASSERT_TRUE(file.NewFile(path, 8));
  EXPECT_EQ(testsupport::MappingPermissions(file.Data), "rw-s");
}

// NewFile sizes the file on disk at once with zero bytes. Because the mapping is shared, a store
// into Data shows in a plain read before any flush.
TEST_F(MMFileTest, StoresThroughTheViewReachTheFile) {
  const std::string path = dir_.File("stores.bin");
  MMFile file;
  ASSERT_TRUE(file.NewFile(path, 4));
  EXPECT_EQ(testsupport::ReadFile(path), std::string(4, '\0'));  // sized on disk at once
  std::memcpy(file.Data, "abcd", 4);
  EXPECT_EQ(testsupport::ReadFile(path), "abcd");
  EXPECT_TRUE(file.FlushView());
}

// WriteToDisk makes the file end where the write ends. 10 bytes at 0 cut a 100-byte file to 10. 2
// bytes at 20 then extend it to 22, with bytes 10 to 19 zero.
TEST_F(MMFileTest, WriteToDiskMakesTheFileEndWithTheWrite) {
  const std::string path = dir_.WriteFile("cut.bin", std::string(100, 'o'));
  MMFile file;
  ASSERT_TRUE(file.OpenFile(path, "w"));
  ASSERT_TRUE(file.WriteToDisk(reinterpret_cast<const uint8_t*>("0123456789"), 0, 10));
  EXPECT_EQ(file.Size, 10u);
  EXPECT_EQ(testsupport::ReadFile(path), "0123456789");
  ASSERT_TRUE(file.WriteToDisk(reinterpret_cast<const uint8_t*>("xy"), 20, 2));
  EXPECT_EQ(testsupport::ReadFile(path), "0123456789" + std::string(10, '\0') + "xy");
}

// ClearAll closes the descriptor, which fcntl then rejects, and resets the stat data and the
// mapping. PageSize survives, so the object can be reused.
TEST_F(MMFileTest, ClearAllClosesTheDescriptorAndKeepsThePageSize) {
  const std::string path = dir_.WriteFile("close.bin", "abc");
  MMFile file;
  ASSERT_TRUE(file.OpenFile(path, "r"));
  const int descriptor = file.FileDescriptor;
  EXPECT_NE(file.FileInfo.st_size, 0);
  file.ClearAll();
  EXPECT_EQ(fcntl(descriptor, F_GETFD), -1);
  EXPECT_EQ(file.FileDescriptor, -1);
  EXPECT_EQ(file.FileInfo.st_size, 0);
  EXPECT_EQ(file.MapAddress, nullptr);
  EXPECT_EQ(file.PageSize, static_cast<int64_t>(page_));
}

// The target closes its own descriptor before taking the source's. The source is left with -1 and
// no mapping, so it holds nothing that a second close could reach.
TEST_F(MMFileTest, MoveAssignmentClosesTheTargetsOwnFile) {
  const std::string first = dir_.WriteFile("a.bin", "a");
  const std::string second = dir_.WriteFile("b.bin", "b");
  MMFile source;
  MMFile target;
  ASSERT_TRUE(source.OpenFile(first, "r"));
  ASSERT_TRUE(target.OpenFile(second, "r"));
  const int targetDescriptor = target.FileDescriptor;
  const int sourceDescriptor = source.FileDescriptor;
  target = std::move(source);
  EXPECT_EQ(fcntl(targetDescriptor, F_GETFD), -1);
  EXPECT_EQ(target.FileDescriptor, sourceDescriptor);
  EXPECT_EQ(source.FileDescriptor, -1);
  EXPECT_EQ(source.MapAddress, nullptr);
}

// The test is skipped when allocation failures do not return null. Under a 64 MiB address space
// limit, growing a one-page file to 4 GiB fails in mremap with ENOMEM. Each step returns its own
// code, so the status names the failing check. Size already reads 4 GiB, so the file was resized
// before the remap failed.
TEST_F(MMFileTest, AFailedRemapReleasesTheViewAndKeepsTheFileOpen) {
  if (!testsupport::AllocationFailuresReturnNull()) GTEST_SKIP() << "sanitizers need the address space";
  const std::string path = dir_.File("remap.bin");
  const int status = testsupport::RunWithAddressSpaceLimit(64ull << 20, [&] {
    MMFile file;
    if (!file.NewFile(path, page_)) return 1;
    bool result = true;
    testsupport::Captured got = testsupport::CaptureOutput([&] { result = file.ResizeFile(1ull << 32); });
    if (result) return 2;
    if (got.err != Perror("MMFile - mremap failed with error", ENOMEM)) return 3;
    if (file.Data != nullptr || file.MapAddress != nullptr || file.ViewSize != 0) return 4;
    if (file.FileDescriptor < 0 || file.Size != 1ull << 32) return 5;
    return 0;
  });
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace AppCore
