// Behaviour the two file backends share, run over both.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "fileio/basic_file.h"
#include "fileio/mm_file.h"
#include "testing/capture.h"
#include "testing/temp_dir.h"

namespace AppCore {
namespace {

// `n` bytes that differ from their neighbours and from any mark.
std::string Pattern(size_t n) {
  std::string bytes(n, '\0');
  // Byte i is 'a' + (7i mod 23); for example, i=0 gives 'a', i=1 gives 'h' and i=4 gives 'f'.
  // Neighbours always differ by 7 mod 23, and the sequence repeats every 23 bytes. A view placed
  // at the wrong offset therefore shows different bytes.
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>('a' + (i * 7) % 23);
  return bytes;
}

// The bytes a backend currently shows its caller (after OpenFile: the file less a mark).
template <class Backend>
std::string Shown(const Backend& file) {
  // Shown uses Size, which excludes a skipped mark, while ViewBytes below uses ViewSize, the full
  // extent of the view. A null Data yields an empty string instead of constructing from a null
  // pointer.
  return file.Data == nullptr ? std::string() : std::string(file.Data, file.Size);
}

template <class Backend>
std::string ViewBytes(const Backend& file) {
  return file.Data == nullptr ? std::string() : std::string(file.Data, file.ViewSize);
}

const uint8_t* Bytes(const std::string& text) {
  return reinterpret_cast<const uint8_t*>(text.data());
}

template <class Backend>
void ExpectClosed(const Backend& file) {
  // This is the state expected after ClearAll and after a backend has been moved from.
  EXPECT_EQ(file.Data, nullptr);
  EXPECT_EQ(file.Size, 0u);
  EXPECT_EQ(file.ViewOffset, 0u);
  EXPECT_EQ(file.ViewSize, 0u);
  EXPECT_EQ(file.FilePath, "");
  EXPECT_EQ(file.Access, "");
}

// What a refused opening prints, and whether the file stays open (without a view).
struct Refusal {
  testsupport::Captured output;
  // This is true only for the MMFile directory case, where the descriptor stays open without a
  // view.
  bool staysOpen = false;
};

// How each backend refuses to open (Open), create (Create) or read a directory
// (ReadDirectory) at `path` when the system call fails with `error`: BasicFile
// prints on standard output, MMFile through perror on standard error.
template <class Backend>
struct Refusals;

template <>
struct Refusals<BasicFile> {
  static Refusal Open(const std::string& path, int error) {
    // BasicFile prints the path and the numeric error on standard output, with nothing on standard
    // error.
    return {
        {"BasicFile - Error opening file " + path + " with error no: " + std::to_string(error) + "\n", ""}};
  }
  static Refusal Create(const std::string& path, int /*error*/) {
    return {{"BasicFile - Error creating new file " + path + "\n", ""}};
  }
  // fopen accepts a directory for reading; the backend refuses it itself.
  static Refusal ReadDirectory(const std::string& path) { return Open(path, EISDIR); }
  static bool HoldsFile(const BasicFile& file) { return file.File != nullptr; }
};

template <>
struct Refusals<MMFile> {
  static Refusal Open(const std::string& /*path*/, int error) {
    // MMFile omits the path and prints the strerror text on standard error.
    return {{"", std::string("MMFile - CreateFile failed with error: ") + std::strerror(error) + "\n"}};
  }
  static Refusal Create(const std::string& path, int error) { return Open(path, error); }
  // A directory opens for reading, but cannot be mapped.
  static Refusal ReadDirectory(const std::string& /*path*/) {
    // For a directory, MMFile is expected to report ENODEV from mmap and to keep its descriptor;
    // true marks the descriptor as still held.
    return {{"", std::string("MMFile - mmap failed with error: ") + std::strerror(ENODEV) + "\n"}, true};
  }
  static bool HoldsFile(const MMFile& file) { return file.FileDescriptor >= 0; }
};

template <class Backend>
class FileBackendTest : public ::testing::Test {
 protected:
  testsupport::TempDir dir_;
  // The page size is read at run time, so view offsets fall on, just before and across real page
  // boundaries.
  const size_t page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
};

using Backends = ::testing::Types<MMFile, BasicFile>;
// Every TYPED_TEST below runs once for MMFile and once for BasicFile.
TYPED_TEST_SUITE(FileBackendTest, Backends);

TYPED_TEST(FileBackendTest, OpenFileShowsTheWholeFileUntilClearAll) {
  const std::string path = this->dir_.WriteFile("plain.bin", "hello world");
  TypeParam file;
  ASSERT_TRUE(file.OpenFile(path, "r"));
  EXPECT_EQ(Shown(file), "hello world");
  EXPECT_EQ(file.ViewOffset, 0u);
  EXPECT_EQ(file.ViewSize, 11u);
  EXPECT_EQ(file.FilePath, path);
  EXPECT_EQ(file.Access, "r");

  // Reopening the same path for writing is expected to keep the contents, so opening with "w" must
  // not truncate.
  ASSERT_TRUE(file.OpenFile(path.c_str(), "w"));
  EXPECT_EQ(file.Access, "w");
  EXPECT_EQ(Shown(file), "hello world");

  file.ClearAll();
  ExpectClosed(file);
}

TYPED_TEST(FileBackendTest, OpenFileSkipsALeadingByteOrderMarkAndOpenFileWholeDoesNot) {
  struct Case {
    std::string bytes;
    uint64_t skipped;
  };
  // Each case gives file bytes and how many leading bytes OpenFile should skip. A truncated mark
  // skips nothing. The same FF FE 00 00 start skips 2 in a five-byte file but 4 in a six-byte one.
  // A pattern that only resembles a mark is left alone.
  const Case cases[] = {
      {"\xEF\xBB\xBF", 3},
      {"\xEF\xBB\xBF"
       "text",
       3},
      {"\xEF\xBB", 0},
      {"\xFE\xFF"
       "AB",
       2},
      {std::string("\xFF\xFE\x00\x00\x41", 5), 2},
      {std::string("\xFF\xFE\x00\x00\x41\x00", 6), 4},
      {std::string("\x00\x00\xFE\xFF\x41", 5), 4},
      {std::string("\x00\x01\xFE\xFF", 4), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    const std::string path = this->dir_.WriteFile("marked.txt", c.bytes);
    TypeParam file;
    ASSERT_TRUE(file.OpenFile(path, "r"));
    // Size drops the skipped bytes while ViewSize still covers the whole file. For the bare
    // three-byte mark, Size is 0 and ViewSize is 3.
    EXPECT_EQ(file.Size, c.bytes.size() - c.skipped);
    EXPECT_EQ(Shown(file), c.bytes.substr(c.skipped));
    EXPECT_EQ(file.ViewSize, c.bytes.size());  // the view itself is the whole file
    EXPECT_EQ(file.ViewOffset, 0u);

    // The same object is reopened; OpenFileWhole must show the mark bytes as ordinary content.
    ASSERT_TRUE(file.OpenFileWhole(path, "r"));
    EXPECT_EQ(Shown(file), c.bytes);
  }
}

TYPED_TEST(FileBackendTest, ViewsAtAnyOffsetShowThoseFileBytesClampedToTheEnd) {
  const size_t page = this->page_;
  const std::string content = Pattern(3 * page + 123);
  const std::string path = this->dir_.WriteFile("views.bin", content);
  struct Case {
    uint64_t offset;
    uint64_t size;
    uint64_t viewSize;
  };
  // The cases cover unaligned offsets, a view crossing a page boundary, clamping at the end, an
  // offset exactly at the end and a size of 0. With offset size−3 and size 10, the view clamps to
  // 3 bytes. With offset equal to the file size, SetView still succeeds with an empty view.
  const Case cases[] = {
      {0, 10, 10},
      {1, 10, 10},
      {page - 1, 2, 2},
      {page, page, page},
      {page + 5, 2 * page, 2 * page},
      {content.size() - 3, 10, 3},
      {7, content.size(), content.size() - 7},
      {content.size(), 5, 0},
      {9, 0, 0},
  };
  TypeParam file;
  ASSERT_TRUE(file.OpenFile(path, "r"));
  for (const Case& c : cases) {
    SCOPED_TRACE("offset " + std::to_string(c.offset) + " size " + std::to_string(c.size));
    ASSERT_TRUE(file.SetView(c.offset, c.size));
    EXPECT_EQ(file.ViewOffset, c.offset);
    EXPECT_EQ(file.ViewSize, c.viewSize);
    // Size stays the file length whatever the view; only ViewOffset and ViewSize follow the
    // request.
    EXPECT_EQ(file.Size, content.size());
    EXPECT_EQ(ViewBytes(file), content.substr(c.offset, c.viewSize));
  }

  ASSERT_TRUE(file.SetView(page + 1, 4));
  char* before = file.Data;
  // An offset one past the end fails and must leave the previous view and its Data pointer in
  // place.
  EXPECT_FALSE(file.SetView(content.size() + 1, 1));  // past the end: view unchanged
  EXPECT_EQ(file.Data, before);
  EXPECT_EQ(ViewBytes(file), content.substr(page + 1, 4));

  // With no arguments, SetView is expected to show the whole file from offset 0.
  ASSERT_TRUE(file.SetView());
  EXPECT_EQ(ViewBytes(file), content);
}

TYPED_TEST(FileBackendTest, ClearViewKeepsTheFileOpen) {
  const std::string path = this->dir_.WriteFile("clear.bin",
                                                "\xEF\xBB\xBF"
                                                "abcdef");
  TypeParam file;
  ASSERT_TRUE(file.OpenFile(path, "r"));
  file.ClearView();
  EXPECT_EQ(file.Data, nullptr);
  EXPECT_EQ(file.ViewSize, 0u);
  // Three mark bytes plus "abcdef" make 9. The later SetView(3, 4) shows "abcd", so view offsets
  // count file positions including the mark.
  EXPECT_EQ(file.Size, 9u);  // no mark is skipped without a view
  EXPECT_EQ(file.Access, "r");
  file.ClearView();  // nothing to drop
  ASSERT_TRUE(file.SetView(3, 4));
  EXPECT_EQ(ViewBytes(file), "abcd");
}

TYPED_TEST(FileBackendTest, WritingOperationsOnAReadFileRefuseSilently) {
  const std::string path = this->dir_.WriteFile("readonly.bin", "0123456789");
  TypeParam file;
  ASSERT_TRUE(file.OpenFile(path, "r"));
  // CaptureOutput collects standard output and standard error during the lambda. A read-only file
  // must refuse every write without printing.
  testsupport::Captured got = testsupport::CaptureOutput([&] {
    EXPECT_FALSE(file.FlushView());
    EXPECT_FALSE(file.WriteToDisk(Bytes("xy"), 0, 2));
    EXPECT_FALSE(file.ResizeFile(3));
    EXPECT_FALSE(file.ResizeFile(0));
  });
  EXPECT_EQ(got.out, "");
  EXPECT_EQ(got.err, "");
  EXPECT_EQ(Shown(file), "0123456789");
  file.ClearAll();
  // The file is read from disk after ClearAll, so any write that slipped through would show here.
  EXPECT_EQ(testsupport::ReadFile(path), "0123456789");
}

TYPED_TEST(FileBackendTest, NewFileCreatesANonExecutableFileWithAZeroedWritableView) {
  const std::string path = this->dir_.File("new.bin");
  TypeParam file;
  ASSERT_TRUE(file.NewFile(path, 6));
  EXPECT_EQ(file.Access, "w");
  EXPECT_EQ(file.FilePath, path);
  EXPECT_EQ(file.Size, 6u);
  EXPECT_EQ(file.ViewSize, 6u);
  EXPECT_EQ(ViewBytes(file), std::string(6, '\0'));

  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  // umask can only be read by setting it, so it is set to 0 and immediately restored. The expected
  // mode is 0666 less the mask, with no execute bits.
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);

  std::memcpy(file.Data, "abc", 3);
  ASSERT_TRUE(file.FlushView());
  // After the flush, the file holds "abc" followed by the three zero bytes the view started with.
  EXPECT_EQ(testsupport::ReadFile(path), std::string("abc\0\0\0", 6));

  // Passing the const char* overload a size of 0 is expected to truncate the existing file and
  // leave a single zero byte.
  ASSERT_TRUE(file.NewFile(path.c_str(), 0));  // truncates; at least one byte
  EXPECT_EQ(file.Size, 1u);
  EXPECT_EQ(ViewBytes(file), std::string(1, '\0'));
}

TYPED_TEST(FileBackendTest, ResizeFileGrowsWithZerosAndShrinks) {
  const std::string path = this->dir_.WriteFile("resize.bin", "abcdef");
  TypeParam file;
  ASSERT_TRUE(file.OpenFile(path, "w"));
  ASSERT_TRUE(file.ResizeFile(6));  // same size
  EXPECT_EQ(Shown(file), "abcdef");

  // 2·page+3 bytes make the file span three pages. The view holds the 6 original bytes, then
  // 2·page−3 zeros. Writing 'P' on the second page checks that the grown region is writable and
  // reaches the disk.
  ASSERT_TRUE(file.ResizeFile(2 * this->page_ + 3));
  EXPECT_EQ(file.Size, 2 * this->page_ + 3);
  EXPECT_EQ(ViewBytes(file), "abcdef" + std::string(2 * this->page_ - 3, '\0'));
  file.Data[this->page_] = 'P';
  ASSERT_TRUE(file.FlushView());
  EXPECT_EQ(testsupport::ReadFile(path).size(), 2 * this->page_ + 3);
  EXPECT_EQ(testsupport::ReadFile(path)[this->page_], 'P');

  ASSERT_TRUE(file.ResizeFile(4));
  EXPECT_EQ(ViewBytes(file), "abcd");
  // The shrink is checked on disk before ClearAll, so it must take effect immediately.
  EXPECT_EQ(testsupport::ReadFile(path), "abcd");

  // A size of 0 is expected to recreate the file with one byte, with access still "w".
  ASSERT_TRUE(file.ResizeFile(0));  // recreated with one byte
  EXPECT_EQ(file.Size, 1u);
  EXPECT_EQ(file.ViewSize, 1u);
  EXPECT_EQ(file.Access, "w");
}

TYPED_TEST(FileBackendTest, ResizeFileKeepsBytesOutsideAPartialView) {
  const std::string content = Pattern(100);
  const std::string path = this->dir_.WriteFile("partial.bin", content);
  TypeParam file;
  ASSERT_TRUE(file.OpenFile(path, "w"));
  ASSERT_TRUE(file.SetView(40, 10));
  // The view starts at 40, so Data[0] is file byte 40.
  file.Data[0] = 'Q';  // file position 40
  ASSERT_TRUE(file.ResizeFile(120));
  EXPECT_EQ(file.Size, 120u);
  file.ClearAll();
  std::string expected = content + std::string(20, '\0');
  expected[40] = 'Q';
  // The expected file is the original 100 bytes with byte 40 replaced, followed by 20 zeros. The
  // edit made through the view survives the resize, and bytes outside the view are kept.
  EXPECT_EQ(testsupport::ReadFile(path), expected);
}

TYPED_TEST(FileBackendTest, ResizeFileBelowTheViewOffsetShowsTheWholeFile) {
  const std::string content = Pattern(100);
  const std::string path = this->dir_.WriteFile("below.bin", content);
  TypeParam file;
  ASSERT_TRUE(file.OpenFile(path, "w"));
  ASSERT_TRUE(file.SetView(80, 10));
  // The new size 50 is below the view offset 80, so the view cannot stay where it was. A
  // whole-file view from offset 0 is expected instead.
  ASSERT_TRUE(file.ResizeFile(50));
  EXPECT_EQ(file.ViewOffset, 0u);
  EXPECT_EQ(ViewBytes(file), content.substr(0, 50));
  file.ClearAll();
  EXPECT_EQ(testsupport::ReadFile(path), content.substr(0, 50));
}

TYPED_TEST(FileBackendTest, WriteToDiskWritesAtFilePositions) {
  const std::string content = Pattern(100);
  struct Case {
    const char* name;
    uint64_t viewOffset;  // the view in place when writing; 100 = no view
    uint64_t viewSize;
  };
  // The no-view case uses 100 as its marker, since a real view never starts at the end of this
  // 100-byte file.
  const Case cases[] = {{"whole view", 0, 100}, {"partial view", 50, 10}, {"no view", 100, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = this->dir_.WriteFile("write.bin", content);
    TypeParam file;
    ASSERT_TRUE(file.OpenFile(path, "w"));
    if (c.viewOffset == 100) {
      file.ClearView();
    } else {
      ASSERT_TRUE(file.SetView(c.viewOffset, c.viewSize));
    }
    ASSERT_TRUE(file.WriteToDisk(Bytes("xyz"), 10, 3));
    file.ClearAll();
    // Only the first 13 bytes are compared. The first 10 are untouched and "xyz" lands at 10–12
    // whether the view covers the range, lies elsewhere or is absent.
    EXPECT_EQ(testsupport::ReadFile(path).substr(0, 13), content.substr(0, 10) + "xyz");
  }
}

TYPED_TEST(FileBackendTest, WriteToDiskOfTheCurrentSizeWithoutAViewWritesTheBytes) {
  const std::string path = this->dir_.File("noview.bin");
  TypeParam file;
  ASSERT_TRUE(file.NewFile(path, 5));
  // The flush puts the five zeros on disk before the view is dropped. The write then covers
  // exactly the current file size with no view present.
  ASSERT_TRUE(file.FlushView());
  file.ClearView();
  ASSERT_TRUE(file.WriteToDisk(Bytes("abcde"), 0, 5));
  file.ClearAll();
  EXPECT_EQ(testsupport::ReadFile(path), "abcde");
}

TYPED_TEST(FileBackendTest, WriteToDiskRejectsMissingBytesAndOverflowingRanges) {
  const std::string path = this->dir_.WriteFile("bad.bin", "abc");
  TypeParam file;
  ASSERT_TRUE(file.OpenFile(path, "w"));
  // A null source and an offset whose end passes UINT64_MAX must both be refused without changing
  // the file or the access.
  EXPECT_FALSE(file.WriteToDisk(nullptr, 0, 2));
  EXPECT_FALSE(file.WriteToDisk(Bytes("x"), UINT64_MAX, 1));
  EXPECT_EQ(file.Access, "w");
  file.ClearAll();
  EXPECT_EQ(testsupport::ReadFile(path), "abc");
}

TYPED_TEST(FileBackendTest, WritesAfterASkippedMarkUseFilePositions) {
  const std::string path = this->dir_.WriteFile("mark.txt",
                                                "\xEF\xBB\xBF"
                                                "abc");
  TypeParam file;
  ASSERT_TRUE(file.OpenFile(path, "w"));
  ASSERT_EQ(Shown(file), "abc");
  // Offset 6 counts the three mark bytes, so 'Z' lands right after "abc" rather than 6 bytes into
  // the shown text.
  ASSERT_TRUE(file.WriteToDisk(Bytes("Z"), 6, 1));
  ASSERT_TRUE(file.ResizeFile(8));
  EXPECT_EQ(file.Size, 8u);
  // After ResizeFile, the mark is no longer skipped: Size counts all 8 bytes and the view begins
  // with the mark.
  EXPECT_EQ(file.MarkSkipped, 0u);
  EXPECT_EQ(ViewBytes(file).substr(0, 3), "\xEF\xBB\xBF");
  file.ClearAll();
  // The file is 3 mark bytes, "abc", 'Z' and one zero byte added by growing from 7 to 8.
  EXPECT_EQ(testsupport::ReadFile(path), std::string("\xEF\xBB\xBF"
                                                     "abcZ\0",
                                                     8));
}

TYPED_TEST(FileBackendTest, ChangeAccessReopensOnlyForANewValidAccess) {
  const std::string path = this->dir_.WriteFile("access.bin",
                                                "\xEF\xBB\xBF"
                                                "data");
  TypeParam file;
  ASSERT_TRUE(file.OpenFile(path, "r"));
  char* before = file.Data;
  // Asking for the access already held succeeds without reopening, so Data keeps its address.
  EXPECT_TRUE(file.ChangeAccess("r"));
  EXPECT_EQ(file.Data, before);

  bool result = true;
  testsupport::Captured got = testsupport::CaptureOutput([&] { result = file.ChangeAccess("rw"); });
  EXPECT_FALSE(result);
  // An invalid access is reported on standard output without a trailing newline, and the file is
  // left as it was.
  EXPECT_EQ(got.out, "Requested file access, \"rw\" not valid. Valid options: \"r\", \"w\"");
  EXPECT_EQ(file.Access, "r");
  EXPECT_EQ(file.Data, before);

  ASSERT_TRUE(file.ChangeAccess("w"));
  EXPECT_EQ(file.Access, "w");
  // Switching to "w" reopens the file and skips the mark again. WriteToDisk at 3 then overwrites
  // the first byte after the mark.
  EXPECT_EQ(Shown(file), "data");  // the mark is skipped again
  ASSERT_TRUE(file.WriteToDisk(Bytes("D"), 3, 1));
  file.ClearAll();
  EXPECT_EQ(testsupport::ReadFile(path).substr(0, 4),
            "\xEF\xBB\xBF"
            "D");

  // With no file open there is nothing to reopen.
  got = testsupport::CaptureOutput([&] { result = file.ChangeAccess("r"); });
  EXPECT_FALSE(result);
  EXPECT_EQ(file.Data, nullptr);
}

TYPED_TEST(FileBackendTest, ChangeAccessKeepsAWholeOpeningWhole) {
  const std::string path = this->dir_.WriteFile("whole.bin",
                                                "\xFE\xFF"
                                                "rest");
  TypeParam file;
  ASSERT_TRUE(file.OpenFileWhole(path, "r"));
  // A file opened with OpenFileWhole must keep its mark visible after ChangeAccess reopens it.
  ASSERT_TRUE(file.ChangeAccess("w"));
  EXPECT_EQ(Shown(file),
            "\xFE\xFF"
            "rest");

  ASSERT_TRUE(file.NewFile(path, 4));
  std::memcpy(file.Data,
              "\xFE\xFF"
              "ab",
              4);
  ASSERT_TRUE(file.FlushView());
  // A file made by NewFile also counts as opened whole, so the mark written into it stays in view
  // after reopening for reading.
  ASSERT_TRUE(file.ChangeAccess("r"));
  EXPECT_EQ(Shown(file),
            "\xFE\xFF"
            "ab");
}

TYPED_TEST(FileBackendTest, RefusedOpeningsPrintTheirLineAndLeaveNoView) {
  using Expect = Refusals<TypeParam>;
  const std::string missing = this->dir_.File("missing.bin");
  const std::string folder = this->dir_.Path().string();
  // The folder in this path does not exist, so creation must fail with ENOENT.
  const std::string orphan = this->dir_.File("no-such-folder/new.bin");
  struct Case {
    const char* name;
    std::function<bool(TypeParam&)> open;
    Refusal expected;
  };
  const Case cases[] = {
      {"missing file, r", [&](TypeParam& f) { return f.OpenFile(missing, "r"); },
       Expect::Open(missing, ENOENT)},
      {"missing file, w", [&](TypeParam& f) { return f.OpenFile(missing, "w"); },
       Expect::Open(missing, ENOENT)},
      {"directory, r", [&](TypeParam& f) { return f.OpenFile(folder, "r"); }, Expect::ReadDirectory(folder)},
      {"directory, w", [&](TypeParam& f) { return f.OpenFile(folder, "w"); }, Expect::Open(folder, EISDIR)},
      {"empty path", [&](TypeParam& f) { return f.OpenFile("", "r"); }, Expect::Open("", ENOENT)},
      {"null path", [&](TypeParam& f) { return f.OpenFile(static_cast<const char*>(nullptr), "r"); },
       Expect::Open("", ENOENT)},
      {"new file in a missing folder", [&](TypeParam& f) { return f.NewFile(orphan, 4); },
       Expect::Create(orphan, ENOENT)},
      {"new file over a directory", [&](TypeParam& f) { return f.NewFile(folder, 4); },
       Expect::Create(folder, EISDIR)},
      {"new file, null path", [&](TypeParam& f) { return f.NewFile(static_cast<const char*>(nullptr), 4); },
       Expect::Create("", ENOENT)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TypeParam file;
    bool result = true;
    testsupport::Captured got = testsupport::CaptureOutput([&] { result = c.open(file); });
    EXPECT_FALSE(result);
    EXPECT_EQ(got.out, c.expected.output.out);
    EXPECT_EQ(got.err, c.expected.output.err);
    EXPECT_EQ(file.Data, nullptr);
    EXPECT_EQ(file.ViewSize, 0u);
    // Only the MMFile directory case keeps a descriptor; every other refusal must leave the object
    // fully closed.
    EXPECT_EQ(Expect::HoldsFile(file), c.expected.staysOpen);
    if (!c.expected.staysOpen) ExpectClosed(file);
  }
  // The failed "w" opening of the missing file must not have created it.
  EXPECT_FALSE(std::filesystem::exists(missing));
}

TYPED_TEST(FileBackendTest, UnreadableFileIsRefused) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads any file";
  const std::string path = this->dir_.WriteFile("locked.bin", "secret");
  // chmod 0 removes all permission bits; root bypasses them, hence the skip above.
  ASSERT_EQ(chmod(path.c_str(), 0), 0);
  TypeParam file;
  // Output is captured but not compared, because its text depends on the backend and the error.
  testsupport::CaptureOutput([&] { EXPECT_FALSE(file.OpenFile(path, "r")); });
  EXPECT_EQ(file.Data, nullptr);
}

TYPED_TEST(FileBackendTest, AnInvalidAccessLeavesTheOpenFileAlone) {
  const std::string path = this->dir_.WriteFile("keep.bin", "keep");
  const std::string other = this->dir_.WriteFile("other.bin", "other");
  TypeParam file;
  ASSERT_TRUE(file.OpenFile(path, "r"));
  char* before = file.Data;
  // The invalid access "x" is rejected before anything is touched, so the already open file, its
  // path and its view survive.
  testsupport::Captured got = testsupport::CaptureOutput([&] { EXPECT_FALSE(file.OpenFile(other, "x")); });
  EXPECT_EQ(got.out, "Requested file access, \"x\" not valid. Valid options: \"r\", \"w\"");
  EXPECT_EQ(file.Data, before);
  EXPECT_EQ(file.FilePath, path);
  EXPECT_EQ(Shown(file), "keep");
}

TYPED_TEST(FileBackendTest, MovesHandTheOpenFileOver) {
  const std::string first = this->dir_.WriteFile("first.bin", "first");
  const std::string second = this->dir_.WriteFile("second.bin", "second");
  TypeParam source;
  ASSERT_TRUE(source.OpenFile(first, "r"));
  char* data = source.Data;

  // Move construction hands over the view pointer, path and access, and leaves the source closed.
  TypeParam moved(std::move(source));
  ExpectClosed(source);
  EXPECT_EQ(moved.Data, data);
  EXPECT_EQ(moved.FilePath, first);
  EXPECT_EQ(Shown(moved), "first");

  TypeParam target;
  ASSERT_TRUE(target.OpenFile(second, "w"));
  // Move assignment onto an open target replaces its own path and "w" access with the source's
  // path and "r".
  target = std::move(moved);
  ExpectClosed(moved);
  EXPECT_EQ(target.Data, data);
  EXPECT_EQ(target.FilePath, first);
  EXPECT_EQ(target.Access, "r");
  EXPECT_EQ(Shown(target), "first");
  // The moved-from object is usable again.
  ASSERT_TRUE(moved.OpenFile(second, "r"));
  EXPECT_EQ(Shown(moved), "second");
}

}  // namespace
}  // namespace AppCore
