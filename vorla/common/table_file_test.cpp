/*
 * Exercises OpenTableFile and FindColumn against real files in a temporary directory. One test
 * writes a small two-row table through MiniFrad, opens it, and looks columns up by name, including
 * a name that is absent. The other runs a list of broken paths through OpenTableFile: missing, a
 * directory, too short, unreadable, or a valid stream without a table. For each it checks the
 * message is "PATH: WHY" and that nothing reached standard output or standard error.
 */
#include "vorla/common/table_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "table/mini_frad.h"
#include "testing/capture.h"
#include "testing/stream_bytes.h"
#include "testing/temp_dir.h"

namespace Vorla {
namespace {

class TableFileTest : public testing::Test {
 protected:
  std::string WriteTable() {
    // The columns are named "id" and "name", so "name" must be found at index 1.
    MiniFrad table = MiniFrad::GenMiniFrad("t", {2, 6}, {{"1", "a"}, {"2", "b"}}, {"id", "name"});
    const std::string path = dir_.File("t.vorla");
    table.ToByteStream("", path);
    return path;
  }
  testsupport::TempDir dir_;
};

TEST_F(TableFileTest, OpensATableWhoseCellsStayInTheFile) {
  TableFile file;
  const Status opened = OpenTableFile(WriteTable(), file);
  ASSERT_TRUE(opened) << opened.Error().Message();
  EXPECT_EQ(file.table.NbRows, 2);
  long column = -1;
  ASSERT_TRUE(FindColumn(file.table, "name", "--key", column));
  EXPECT_EQ(column, 1);
  const Status missing = FindColumn(file.table, "missing", "--key", column);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.Error().Message(), "--key: no column named 'missing'");
  EXPECT_EQ(missing.Error().status, kExitBadUsage);
  // A failed lookup leaves `column` as the earlier successful lookup set it.
  EXPECT_EQ(column, 1);
}

// Whatever is wrong with the file, the reason comes back and nothing is printed: vorla's
// standard output carries only data.
TEST_F(TableFileTest, FailuresSayWhyAndPrintNothing) {
  const std::string unreadable = dir_.WriteFile("unreadable.vorla", "12345678");
  // The eight bytes do not form a valid stream, so the expected reason holds whether or not the
  // mode blocks the read.
  chmod(unreadable.c_str(), 0);  // root reads it anyway, and finds no stream in it
  const struct {
    std::string path;
    const char* why;
  } cases[] = {
      {dir_.File("missing.vorla"), "no such file"},
      {dir_.Path().string(), "not a regular file"},
      {dir_.WriteFile("empty.vorla", ""), "not a readable table file (not a valid stream)"},
      {dir_.WriteFile("short.vorla", "1234"), "not a readable table file (not a valid stream)"},
      {unreadable, "not a readable table file (not a valid stream)"},
      {dir_.WriteFile("no_table.vorla", testsupport::StreamBytes({testsupport::RecordBytes(
                                            dt_int64, "NbCols", testsupport::ScalarBytes<long>(-3))})),
       "the stream holds no valid table"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    TableFile file;
    Status opened;
    const testsupport::Captured printed = testsupport::CaptureOutput([&] { opened = OpenTableFile(c.path, file); });
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.Error().Message(), c.path + ": " + c.why);
    EXPECT_EQ(printed.out, "");
    EXPECT_EQ(printed.err, "");
  }
}

}  // namespace
}  // namespace Vorla
