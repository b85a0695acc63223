// BasicFile behaviour that the mapped backend does not share: empty files,
// the heap buffer, stdio failures and its write semantics.
#include "fileio/basic_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "testing/alloc_failure.h"
#include "testing/capture.h"
#include "testing/temp_dir.h"

namespace AppCore {
namespace {

const uint8_t* Bytes(const char* text) {
  return reinterpret_cast<const uint8_t*>(text);
}

class BasicFileTest : public ::testing::Test {
 protected:
  testsupport::TempDir dir_;
};

TEST_F(BasicFileTest, AnEmptyFileOpensWithAnEmptyView) {
  const std::string path = dir_.WriteFile("empty.bin", "");
  BasicFile file;
  // MeasureFile gives 0, so SetView(0, 0) makes an empty view without allocating, and
  // ByteOrderMarkLength returns 0 for the null Data.
  ASSERT_TRUE(file.OpenFile(path, "w"));
  EXPECT_EQ(file.Data, nullptr);
  EXPECT_EQ(file.Size, 0u);
  EXPECT_EQ(file.ViewSize, 0u);
  EXPECT_TRUE(file.FlushView());  // nothing to write
  // The empty view already covers the whole file, so nothing is reread: realloc of the null Data
  // allocates 3 zeroed bytes for FlushView to write.
  ASSERT_TRUE(file.ResizeFile(3));
  EXPECT_EQ(std::string(file.Data, 3), std::string(3, '\0'));
  EXPECT_EQ(testsupport::ReadFile(path), std::string(3, '\0'));
}

TEST_F(BasicFileTest, AShortReadDropsTheViewAndKeepsTheFileOpen) {
  // Larger than the stdio buffer, so that no stale bytes are served from it.
  const std::string path = dir_.WriteFile("shrinking.bin", std::string(1 << 16, 's'));
  BasicFile file;
  ASSERT_TRUE(file.OpenFile(path, "r"));
  // Size keeps its old 65536, so SetView still asks for 20 bytes: from offset 5 only 5 bytes
  // remain, from 50 none.
  std::filesystem::resize_file(path, 10);  // another writer cuts the file
  struct Case {
    uint64_t offset;
    std::string out;
  };
  const Case cases[] = {{5, "BasicFile - Error reading file, read size: 5\n"},
                        {50, "BasicFile - Error reading file, read size: 0\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    bool result = true;
    testsupport::Captured got = testsupport::CaptureOutput([&] { result = file.SetView(c.offset, 20); });
    EXPECT_FALSE(result);
    EXPECT_EQ(got.out, c.out);
    // ClearView runs before the read, so a failed read leaves no view while the file stays open
    // with its access.
    EXPECT_EQ(file.Data, nullptr);
    EXPECT_EQ(file.ViewOffset, 0u);
    EXPECT_EQ(file.ViewSize, 0u);
    EXPECT_EQ(file.Access, "r");
  }
}

TEST_F(BasicFileTest, AFailedFlushPrintsItsLinesAndClosesTheFile) {
  BasicFile file;
  ASSERT_TRUE(file.NewFile("/dev/full", 4));
  bool result = true;
  // fwrite only fills the stdio buffer and returns 1; the fflush to /dev/full fails with ENOSPC,
  // so that count is what gets printed.
  testsupport::Captured got = testsupport::CaptureOutput([&] { result = file.FlushView(); });
  EXPECT_FALSE(result);
  EXPECT_EQ(got.out,
            "BasicFile - Error writing file, characters written: 1.000000\n"
            "    outSize: 1, ViewSize: 4 \n");
  // perror adds ": " after its prefix, hence the doubled colon.
  EXPECT_EQ(got.err, std::string("    error:: ") + std::strerror(ENOSPC) + "\n");
  EXPECT_EQ(file.File, nullptr);
  EXPECT_EQ(file.Data, nullptr);
}

TEST_F(BasicFileTest, AFailedWriteToDiskPrintsItsLineAndClosesTheFile) {
  BasicFile file;
  ASSERT_TRUE(file.OpenFile("/dev/full", "w"));
  // Far larger than the stdio buffer, so fwrite reaches the device and returns short; the count
  // depends on buffering, so only the line's ends are checked.
  const std::string big(1 << 20, 'b');
  bool result = true;
  testsupport::Captured got =
      testsupport::CaptureOutput([&] { result = file.WriteToDisk(Bytes(big.data()), 0, big.size()); });
  EXPECT_FALSE(result);
  EXPECT_EQ(got.out.rfind("BasicFile - Error writing file, characters written: ", 0), 0u) << got.out;
  EXPECT_EQ(got.out.back(), '\n');
  EXPECT_EQ(file.File, nullptr);
  EXPECT_EQ(file.Access, "");
}

TEST_F(BasicFileTest, WriteToDiskOnlyGrowsSizeAndLeavesTheBuffer) {
  const std::string path = dir_.WriteFile("grow.bin", std::string(100, 'o'));
  BasicFile file;
  ASSERT_TRUE(file.OpenFile(path, "w"));
  ASSERT_TRUE(file.WriteToDisk(Bytes("0123456789"), 0, 10));
  EXPECT_EQ(file.Size, 100u);
  // WriteToDisk goes to the file only; the buffer read at open still holds the old bytes.
  EXPECT_EQ(std::string(file.Data, 10), std::string(10, 'o'));
  // Seeking past the end leaves a 10-byte gap that reads back as zeros; Size becomes max(100, 110
  // + 3) = 113, and ClearAll's fclose flushes it all.
  ASSERT_TRUE(file.WriteToDisk(Bytes("end"), 110, 3));
  EXPECT_EQ(file.Size, 113u);
  file.ClearAll();
  EXPECT_EQ(testsupport::ReadFile(path), "0123456789" + std::string(90, 'o') + std::string(10, '\0') + "end");
}

TEST_F(BasicFileTest, NewFileWritesNothingUntilFlushed) {
  const std::string path = dir_.WriteFile("later.bin", "old contents");
  BasicFile file;
  ASSERT_TRUE(file.NewFile(path, 5));
  EXPECT_EQ(testsupport::ReadFile(path), "");
  std::memcpy(file.Data, "fresh", 5);
  ASSERT_TRUE(file.FlushView());
  EXPECT_EQ(testsupport::ReadFile(path), "fresh");
}

TEST_F(BasicFileTest, FlushViewWritesASkippedMarkBack) {
  const std::string path = dir_.WriteFile("mark.txt",
                                          "\xEF\xBB\xBF"
                                          "abc");
  BasicFile file;
  ASSERT_TRUE(file.OpenFile(path, "w"));
  // Data starts past the 3-byte mark, so index 0 is the 'a'; FlushView writes from the mark on,
  // all 6 bytes.
  file.Data[0] = 'A';
  ASSERT_TRUE(file.FlushView());
  EXPECT_EQ(testsupport::ReadFile(path),
            "\xEF\xBB\xBF"
            "Abc");
}

TEST_F(BasicFileTest, AllocationFailuresFailCleanly) {
  if (!testsupport::AllocationFailuresReturnNull()) GTEST_SKIP() << "allocator aborts on impossible sizes";
  BasicFile file;
  // fopen creates the file, then calloc of 2^62 bytes returns null and ClearAll closes it.
  EXPECT_FALSE(file.NewFile(dir_.File("huge.bin"), 1ull << 62));
  EXPECT_EQ(file.Data, nullptr);
  EXPECT_EQ(file.File, nullptr);

  // A file too large for the view buffer: the read must not go ahead.
  const std::string path = dir_.WriteFile("sparse.bin", "");
  std::filesystem::resize_file(path, 1ull << 30);
  // Under a 64 MiB address-space limit the 1 GiB view buffer cannot be allocated: OpenFile fails
  // but keeps the file open with its size.
  const int status = testsupport::RunWithAddressSpaceLimit(64ull << 20, [&] {
    BasicFile big;
    if (big.OpenFile(path, "r")) return 1;
    if (big.Data != nullptr || big.ViewSize != 0) return 2;
    if (big.File == nullptr || big.Size != 1ull << 30) return 3;
    return 0;
  });
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace AppCore
