#include "vorla/stream/stats_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "testing/temp_dir.h"

namespace Vorla {
namespace {

using testsupport::ReadFile;

// A path that cannot take a file is refused when the file is created, with the system's reason:
// bad usage, and nothing is made.
TEST(StatsFile, APathThatCannotTakeTheFileIsRefusedAtOnce) {
  const testsupport::TempDir dir;
  const struct {
    std::string path;
    const char* why;
  } cases[] = {
      {dir.File("missing/s.json"), "No such file or directory"},
      {dir.Path().string(), "Is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    StatsFile file;
    const Status created = file.Create(c.path);
    ASSERT_FALSE(created);
    EXPECT_EQ(created.Error().Message(), "--stats " + c.path + ": cannot create the file: " + c.why);
    EXPECT_EQ(created.Error().status, kExitBadUsage);
    EXPECT_FALSE(file.IsOpen());
  }
  EXPECT_FALSE(std::filesystem::exists(dir.File("missing")));
}

// The file is there, empty, from its creation on (one that was there before is emptied), and
// holds the text once written.
TEST(StatsFile, CreatedEmptyThenWrittenOnce) {
  const testsupport::TempDir dir;
  for (const std::string& path : {dir.File("new.json"), dir.WriteFile("old.json", "old statistics")}) {
    SCOPED_TRACE(path);
    StatsFile file;
    ASSERT_TRUE(file.Create(path));
    EXPECT_TRUE(file.IsOpen());
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
    EXPECT_TRUE(file.Write("{\"sent\":1}\n"));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(ReadFile(path), "{\"sent\":1}\n");
  }
}

// A file that takes no bytes fails when it is written (or closed, which writes what is
// buffered): status 1, naming the path.
TEST(StatsFile, AWriteThatFailsNamesThePath) {
  StatsFile file;
  if (!file.Create("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const Status written = file.Write("{\"sent\":1}\n");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.Error().Message(), "--stats /dev/full: cannot write the file");
  EXPECT_EQ(written.Error().status, kExitFailed);
}

}  // namespace
}  // namespace Vorla
