// Tests of whole-file reading and all-or-nothing writing: the target holds the
// new bytes only after a complete write, and a failed write leaves the old
// file and no stray file behind, with the reason a person would need.
#include "fileio/whole_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "testing/capture.h"
#include "testing/file_size_limit.h"
#include "testing/temp_dir.h"

namespace {

using AppCore::FileResult;
using AppCore::WriteFileAtomically;

std::vector<std::string> Entries(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

mode_t Permissions(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Byte i of a test pattern that differs between the pieces of a large file.
char PatternByte(uint64_t i) { return static_cast<char>((i * 131 + i / 4096) & 0xff); }

std::string Pattern(uint64_t size) {
  std::string bytes(size, '\0');
  for (uint64_t i = 0; i < size; ++i) bytes[i] = PatternByte(i);
  return bytes;
}

// Sets the umask while alive.
class Umask {
 public:
  explicit Umask(mode_t mask) : saved_(umask(mask)) {}
  ~Umask() { umask(saved_); }

 private:
  mode_t saved_;
};

}  // namespace

TEST(WriteFileAtomicallyTest, WritesTheBytesThroughEitherSource) {
  testsupport::TempDir dir;
  // Sizes around the 1 MiB piece: none, one partial piece, exactly one, several with a partial last.
  for (const uint64_t size : {0ull, 5ull, 1ull << 20, (5ull << 19) + 3}) {
    SCOPED_TRACE(size);
    const std::string expected = Pattern(size);
    const std::string filled = dir.File("filled"), direct = dir.File("direct");
    std::vector<std::pair<uint64_t, uint64_t>> asked;
    const FileResult a = WriteFileAtomically(filled, size, [&](uint64_t offset, char* piece, uint64_t n) {
      asked.emplace_back(offset, n);
      for (uint64_t i = 0; i < n; ++i) piece[i] = PatternByte(offset + i);
    });
    ASSERT_TRUE(a) << a.reason;
    EXPECT_TRUE(a.reason.empty());
    EXPECT_EQ(testsupport::ReadFile(filled), expected);
    for (const auto& [offset, n] : asked) EXPECT_LE(n, 1u << 20) << "piece at " << offset;
    ASSERT_TRUE(WriteFileAtomically(direct, expected.data(), size));
    EXPECT_EQ(testsupport::ReadFile(direct), expected);
  }
  EXPECT_EQ(Entries(dir.Path()), (std::vector<std::string>{"direct", "filled"}));
}

TEST(WriteFileAtomicallyTest, NewFilesFollowTheUmaskAndReplacedFilesKeepTheirPermissions) {
  testsupport::TempDir dir;
  for (const mode_t mask : {mode_t{022}, mode_t{027}, mode_t{0}}) {
    Umask umask(mask);
    const std::string path = dir.File("new" + std::to_string(mask));
    ASSERT_TRUE(WriteFileAtomically(path, "x", 1));
    EXPECT_EQ(Permissions(path), 0666u & ~mask) << mask;
  }
  const std::string old = dir.WriteFile("old", "before");
  ASSERT_EQ(chmod(old.c_str(), 0604), 0);
  ASSERT_TRUE(WriteFileAtomically(old, "after", 5));
  EXPECT_EQ(testsupport::ReadFile(old), "after");
  EXPECT_EQ(Permissions(old), 0604u);
}

// Every failure here holds for root too: no permission bits are relied on.
TEST(WriteFileAtomicallyTest, FailuresLeaveTheTargetAndNoOtherFile) {
  testsupport::TempDir dir;
  const std::string old = dir.WriteFile("old", "before");
  const std::string regular = dir.WriteFile("regular", "r");
  std::filesystem::create_directory(dir.File("folder"));
  const std::string big(10000, 'b');
  const struct {
    const char* name;
    std::string path;
    uint64_t fsizeLimit;  // 0: none
    std::string reason;
  } cases[] = {
      {"missing folder", dir.File("no/such/out"), 0, "cannot create a file beside it: No such file or directory"},
      {"under a regular file", regular + "/out", 0, "cannot create a file beside it: Not a directory"},
      {"empty path", "", 0, "cannot create a file beside it: No such file or directory"},
      {"a folder at the path", dir.File("folder"), 0, "cannot write: Is a directory"},
      {"file size limit, new file", dir.File("new"), 4096, "cannot write: File too large"},
      {"file size limit, replacing", old, 4096, "cannot write: File too large"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FileResult filled, direct;
    const testsupport::Captured printed = testsupport::CaptureOutput([&] {
      std::optional<testsupport::FileSizeLimit> limit;
      if (c.fsizeLimit != 0) limit.emplace(c.fsizeLimit);
      filled = WriteFileAtomically(c.path, big.size(),
                                   [&](uint64_t offset, char* piece, uint64_t n) { big.copy(piece, n, offset); });
      direct = WriteFileAtomically(c.path, big.data(), big.size());
    });
    for (const FileResult& r : {filled, direct}) {
      EXPECT_FALSE(r);
      EXPECT_FALSE(r.ok);
      EXPECT_EQ(r.reason, c.reason);
    }
    EXPECT_EQ(printed.out + printed.err, "") << "failures are returned, not printed";
    EXPECT_EQ(testsupport::ReadFile(old), "before");
    EXPECT_EQ(Entries(dir.Path()), (std::vector<std::string>{"folder", "old", "regular"}));
    EXPECT_TRUE(std::filesystem::is_empty(dir.File("folder")));
  }
}

// A link is written through, as opening it for writing would: the file it names gets the new
// bytes, and the link is still a link.
TEST(WriteFileAtomicallyTest, ALinkIsWrittenThrough) {
  testsupport::TempDir dir;
  const std::string target = dir.WriteFile("target", "old");
  const std::string link = dir.File("link");
  std::filesystem::create_symlink(target, link);
  const FileResult written = WriteFileAtomically(link, "new", 3);
  ASSERT_TRUE(written) << written.reason;
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(testsupport::ReadFile(target), "new");
  EXPECT_EQ(Entries(dir.Path()), (std::vector<std::string>{"link", "target"}));
}
