/*
 * Tests ExportTable by writing to a temporary file and reading the file back. Every format must
 * write exactly the row encoder's bytes per row plus a line end, after a header line for CSV. A
 * table with an unreadable cell must fail at its row having written nothing, and output to
 * /dev/full must fail as a write error.
 */
#include "vorla/export.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "bytestream/byte_stream.h"
#include "rowformat/row_encoder.h"
#include "table/mini_frad.h"
#include "testing/text_outside_heap.h"

namespace Vorla {
namespace {

// What ExportTable writes to a temporary file, and its status.
struct Exported {
  Status status;
  std::string text;
};

// The written size is the stream position after export, taken before rewinding. Reading back that
// many bytes then checks that every byte came back.
Exported ExportToFile(const MiniFrad& table, RowFormat::Format format) {
  std::FILE* out = std::tmpfile();
  EXPECT_NE(out, nullptr);
  Exported exported{ExportTable(table, format, out), ""};
  exported.text.resize(static_cast<size_t>(std::ftell(out)));
  std::rewind(out);
  EXPECT_EQ(std::fread(exported.text.data(), 1, exported.text.size(), out), exported.text.size());
  std::fclose(out);
  return exported;
}

// Each row is the row encoder's bytes and a line end; CSV starts with the column names.
TEST(ExportTable, WritesTheEncodersRows) {
  // The second row is all empty cells, and a text cell holds a comma and quotes, so each format's
  // handling of both shows in the expected text.
  const MiniFrad table = MiniFrad::GenMiniFrad(
      "t", {2, 3, 5, 6, 20}, {{"1", "-7", "0.25", "a,\"b\"", "2024-01-31 12:00:00"}, {"", "", "", "", ""}},
      {"id", "big", "x", "name", "when"});
  const struct {
    RowFormat::Format format;
    const char* header;
  } formats[] = {
      {RowFormat::Format::kCsv, "id,big,x,name,when\n"},
      {RowFormat::Format::kJson, ""},
      {RowFormat::Format::kMessages, ""},
  };
  for (const auto& f : formats) {
    SCOPED_TRACE(static_cast<int>(f.format));
    std::string expected = f.header;
    const RowFormat::Encoder encoder(table, f.format);
    std::string row;
    for (long r = 0; r < table.NbRows; ++r) {
      ASSERT_TRUE(encoder.Encode(r, row));
      expected += row + "\n";
    }
    const Exported exported = ExportToFile(table, f.format);
    EXPECT_TRUE(exported.status);
    EXPECT_EQ(exported.text, expected);
  }
}

TEST(ExportTable, FailsAtARowWithACellThatCannotBeRead) {
  ByteStream stream(false);
  testsupport::AddTableWithTextOutsideTheHeap(stream);
  MiniFrad table;
  ASSERT_TRUE(table.Load(&stream, true));
  const Exported exported = ExportToFile(table, RowFormat::Format::kJson);
  ASSERT_FALSE(exported.status);
  EXPECT_EQ(exported.status.Error().Message(), "row 0 has a cell that cannot be read");
  // Nothing is written because the failing row is row 0: JSON has no header, so `pending` held
  // nothing when it was flushed.
  EXPECT_EQ(exported.text, "");  // no part of the row is written
}

TEST(ExportTable, FailsWhenTheOutputCannotBeWritten) {
  // Opening /dev/full succeeds but every write fails. The two small rows stay below the flush
  // size, so the failure comes from the final write.
  std::FILE* full = std::fopen("/dev/full", "w");
  if (full == nullptr) GTEST_SKIP() << "no /dev/full here";
  const MiniFrad table = MiniFrad::GenMiniFrad("t", {2}, {{"1"}, {"2"}}, {"id"});
  const Status exported = ExportTable(table, RowFormat::Format::kCsv, full);
  std::fclose(full);
  ASSERT_FALSE(exported);
  EXPECT_EQ(exported.Error().Message(), "cannot write the output");
}

}  // namespace
}  // namespace Vorla
