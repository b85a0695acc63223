/*
 * Tests FileEngine over its mapped and buffered backends. A parameterized suite runs a fixed
 * script of operations against each backend and checks after every step that Data mirrors the
 * active backend and that the inactive backend is still closed. Other tests cover creating a file
 * of known size, mark skipping versus whole opening, printed errors, an invalid access, growing a
 * mapped file, switching backends and moves. Each test works in its own TempDir, and steps that
 * print run inside CaptureOutput.
 */
#include "fileio/file_engine.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include "testing/capture.h"
#include "testing/mappings.h"
#include "testing/temp_dir.h"

namespace AppCore {
namespace {

const uint8_t* Bytes(const char* text) {
  return reinterpret_cast<const uint8_t*>(text);
}

// The active backend's Data and Size, as callers read them.
char* ActiveData(const FileEngine& engine) {
  return engine.UseMemoryMap ? engine.Mapped.Data : engine.Basic.Data;
}
uint64_t ActiveSize(const FileEngine& engine) {
  return engine.UseMemoryMap ? engine.Mapped.Size : engine.Basic.Size;
}

// Closed here means exactly the state MMFile::ClearAll leaves: descriptor -1 and Data null.
bool MappedClosed(const FileEngine& engine) {
  return engine.Mapped.FileDescriptor == -1 && engine.Mapped.Data == nullptr;
}
// A buffered backend counts as closed when both File and Data are null.
bool BasicClosed(const FileEngine& engine) {
  return engine.Basic.File == nullptr && engine.Basic.Data == nullptr;
}

class FileEngineTest : public ::testing::Test {
 protected:
  testsupport::TempDir dir_;
};

// Runs over both backends.
class FileEngineBackendTest : public FileEngineTest, public ::testing::WithParamInterface<bool> {};

// ::testing::Bool() runs every test with false and then true, which are named "Basic" and "Mapped"
// in the test names.
INSTANTIATE_TEST_SUITE_P(Backends, FileEngineBackendTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Mapped" : "Basic";
                         });

// ClearAll on an engine with nothing open must leave it closed and Data null.
TEST_F(FileEngineTest, AFreshEngineHasNothingOpen) {
  FileEngine engine(true);
  EXPECT_EQ(engine.Data, nullptr);
  EXPECT_TRUE(engine.UseMemoryMap);
  EXPECT_TRUE(MappedClosed(engine));
  EXPECT_TRUE(BasicClosed(engine));
  engine.ClearAll();
  EXPECT_EQ(engine.Data, nullptr);
  EXPECT_FALSE(FileEngine(false).UseMemoryMap);
}

TEST_P(FileEngineBackendTest, EveryOperationForwardsToTheActiveBackendAndMirrorsData) {
  const bool mapped = GetParam();
  // The literal is split because a hex escape absorbs every hex digit that follows it, and "0"
  // would otherwise join "\xBF"; the file is a three-byte mark followed by ten digits.
  const std::string path = dir_.WriteFile("forward.bin",
                                          "\xEF\xBB\xBF"
                                          "0123456789");
  FileEngine engine(mapped);
  // One scripted operation: a name for the failure trace, the call to make, and the result it must
  // give.
  struct Step {
    const char* name;
    std::function<bool()> run;
    bool result;
  };
  // The steps run in order, each on the state the previous step left: FlushView fails while the
  // access is "r", ChangeAccess then reopens for "w", and the two refused steps name a missing
  // directory and a missing file. The final ClearAll leaves Data null.
  const Step steps[] = {
      {"OpenFile", [&] { return engine.OpenFile(path, "r"); }, true},
      {"SetView range", [&] { return engine.SetView(4, 5); }, true},
      {"SetView whole", [&] { return engine.SetView(); }, true},
      {"FlushView on r", [&] { return engine.FlushView(); }, false},
      {"ClearView", [&] { return engine.ClearView(), true; }, true},
      {"ChangeAccess", [&] { return engine.ChangeAccess("w"); }, true},
      {"ResizeFile", [&] { return engine.ResizeFile(5000); }, true},
      {"WriteToDisk", [&] { return engine.WriteToDisk(Bytes("ab"), 3, 2); }, true},
      {"FlushView", [&] { return engine.FlushView(); }, true},
      {"OpenFileWhole", [&] { return engine.OpenFileWhole(path.c_str(), "r"); }, true},
      {"NewFile", [&] { return engine.NewFile(dir_.File("made.bin"), 6); }, true},
      {"NewFile refused", [&] { return engine.NewFile(dir_.File("none/x.bin").c_str(), 6); }, false},
      {"OpenFile refused", [&] { return engine.OpenFile(dir_.File("none.bin").c_str(), "r"); }, false},
      {"ClearAll", [&] { return engine.ClearAll(), true; }, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    // The result starts as the opposite of the expected one, so a step that never assigns it
    // fails.
    bool result = !step.result;
    // CaptureOutput keeps the failure lines printed by the refused steps out of the test log.
    testsupport::CaptureOutput([&] { result = step.run(); });
    EXPECT_EQ(result, step.result);
    EXPECT_EQ(engine.Data, ActiveData(engine));
    EXPECT_TRUE(mapped ? BasicClosed(engine) : MappedClosed(engine)) << "the inactive backend is left alone";
  }
  EXPECT_EQ(engine.Data, nullptr);
}

TEST_P(FileEngineBackendTest, CreatingAFileOfKnownSize) {
  const std::string path = dir_.File("known.bin");
  FileEngine engine(GetParam());
  ASSERT_TRUE(engine.NewFile(path, 5));
  ASSERT_EQ(ActiveSize(engine), 5u);
  // Data addresses the new file's five bytes, and the stores go into the file through it.
  std::memcpy(engine.Data, "12345", 5);
  ASSERT_TRUE(engine.FlushView());  // needed by the buffered backend only
  engine.ClearAll();
  EXPECT_EQ(engine.Data, nullptr);
  EXPECT_EQ(testsupport::ReadFile(path), "12345");
}

TEST_P(FileEngineBackendTest, OpenFileWholeKeepsABinaryFileThatStartsLikeAMark) {
  // A stream file holding 65534 records starts with the count FE FF 00 00 ...
  const std::string bytes(
      "\xFE\xFF\x00\x00\x00\x00\x00\x00"
      "payload",
      15);
  const std::string path = dir_.WriteFile("binary.vorla", bytes);
  FileEngine engine(GetParam());
  ASSERT_TRUE(engine.OpenFileWhole(path, "r"));
  EXPECT_EQ(std::string(engine.Data, ActiveSize(engine)), bytes);
  ASSERT_TRUE(engine.OpenFile(path, "r"));
  // OpenFile takes the first two bytes for a mark, so the view starts two bytes later.
  EXPECT_EQ(std::string(engine.Data, ActiveSize(engine)), bytes.substr(2));
}

TEST_F(FileEngineTest, ReadingAMissingFileReportsTheSystemError) {
  FileEngine engine(true);
  bool result = true;
  testsupport::Captured got =
      testsupport::CaptureOutput([&] { result = engine.OpenFile(dir_.File("missing.vorla"), "r"); });
  EXPECT_FALSE(result);
  // The failed open prints exactly one line on standard error, in perror form, with the text for
  // ENOENT.
  EXPECT_EQ(got.err, std::string("MMFile - CreateFile failed with error: ") + std::strerror(ENOENT) + "\n");
  EXPECT_EQ(got.out, "");
  EXPECT_EQ(engine.Data, nullptr);
}

TEST_F(FileEngineTest, AnInvalidAccessLeavesTheOpenFileUntouched) {
  const std::string path = dir_.WriteFile("open.bin", "open");
  FileEngine engine(true);
  ASSERT_TRUE(engine.OpenFile(path, "r"));
  char* before = engine.Data;
  bool result = true;
  testsupport::Captured got = testsupport::CaptureOutput([&] { result = engine.OpenFile(path, "x"); });
  EXPECT_FALSE(result);
  EXPECT_EQ(got.out, "Requested file access, \"x\" not valid. Valid options: \"r\", \"w\"");
  // The file was not reopened or remapped, so Data is the same pointer as before.
  EXPECT_EQ(engine.Data, before);
  EXPECT_EQ(std::string(engine.Data, engine.Mapped.Size), "open");
}

TEST_F(FileEngineTest, ReadingAMarkedFileSkipsTheMarkInAReadOnlyMapping) {
  const std::string path = dir_.WriteFile("marked.txt",
                                          "\xEF\xBB\xBF"
                                          "text");
  FileEngine engine(true);
  ASSERT_TRUE(engine.OpenFile(path, "r"));
  // The three-byte mark is skipped inside the mapping, so Data starts three bytes past MapAddress.
  EXPECT_EQ(engine.Data, engine.Mapped.MapAddress + 3);
  EXPECT_EQ(engine.Mapped.Size, 4u);
  EXPECT_EQ(std::string(engine.Data, engine.Mapped.Size), "text");
  // "r--s" is a read-only shared mapping, which is what an "r" access gives.
  EXPECT_EQ(testsupport::MappingPermissions(engine.Data), "r--s");
  engine.ClearAll();
  EXPECT_EQ(engine.Data, nullptr);
}

TEST_F(FileEngineTest, GrowingAMappedFileMayMoveData) {
  const std::string path = dir_.File("grow.bin");
  FileEngine engine(true);
  ASSERT_TRUE(engine.NewFile(path, 1));
  engine.Data[0] = 'g';
  // 64 << 20 bytes is 64 MiB; mremap may move the mapping, and Data must follow it.
  ASSERT_TRUE(engine.ResizeFile(64 << 20));
  EXPECT_EQ(engine.Data, engine.Mapped.Data);
  EXPECT_EQ(engine.Mapped.Size, uint64_t{64} << 20);
  EXPECT_EQ(engine.Data[0], 'g');
  // Writing the last byte shows that the view reaches the new end.
  engine.Data[(64 << 20) - 1] = 'e';
}

TEST_F(FileEngineTest, SetEngineSwitchesBackendsWithoutClosingFiles) {
  const std::string path = dir_.WriteFile("switch.bin", "switch");
  FileEngine engine(true);
  ASSERT_TRUE(engine.OpenFile(path, "r"));
  char* mappedData = engine.Data;
  engine.SetEngine(false);
  EXPECT_EQ(engine.Data, nullptr);
  EXPECT_GE(engine.Mapped.FileDescriptor, 0);
  ASSERT_TRUE(engine.OpenFile(path, "r"));
  EXPECT_EQ(engine.Data, engine.Basic.Data);
  // Only the buffered file is closed, so the mapped view and its Data are still there when the
  // engine switches back.
  engine.ClearAll();  // the buffered file only
  EXPECT_EQ(engine.Mapped.Data, mappedData);
  engine.SetEngine(true);
  EXPECT_EQ(engine.Data, mappedData);
}

TEST_F(FileEngineTest, MovesHandOverDataAndBackends) {
  const std::string first = dir_.WriteFile("first.bin", "first");
  const std::string second = dir_.WriteFile("second.bin", "second");
  FileEngine source(true);
  ASSERT_TRUE(source.OpenFile(first, "r"));
  char* data = source.Data;

  FileEngine moved(std::move(source));
  EXPECT_EQ(moved.Data, data);
  EXPECT_TRUE(moved.UseMemoryMap);
  EXPECT_EQ(source.Data, nullptr);
  // The moved-from engine ends closed, so its destructor releases nothing the new owner holds.
  EXPECT_TRUE(MappedClosed(source));

  FileEngine target(false);
  ASSERT_TRUE(target.OpenFile(second, "r"));
  target = std::move(moved);
  EXPECT_EQ(target.Data, data);
  EXPECT_TRUE(target.UseMemoryMap);
  EXPECT_TRUE(BasicClosed(target));  // its own file was closed by the move
  // The path moves with the mapping, so target now refers to the first file.
  EXPECT_EQ(target.Mapped.FilePath, first);
  EXPECT_EQ(moved.Data, nullptr);
  EXPECT_EQ(std::string(target.Data, target.Mapped.Size), "first");
}

}  // namespace
}  // namespace AppCore
