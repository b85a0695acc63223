/*
 * Tests for writing a MiniFrad into a ByteStream and reading it back. A parameterised suite runs
 * each sample table through every writer path, optionally with compression, saves it, loads it and
 * compares fields and cells. Other tests check the stored record order, that pre-allocation plans
 * match the written value sizes, and that GetStoredFrame plus the raw cell bytes rebuild the
 * serialised stream exactly. The last tests cover refusal on overflow, on read-only streams and on
 * inconsistent tables, as well as LinkToByteStream and SyncByteStream.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "table/mini_frad.h"
#include "testing/capture.h"
#include "testing/stream_modes.h"
#include "testing/table_builder.h"
#include "testing/table_compare.h"
#include "testing/table_round_trip.h"
#include "testing/temp_dir.h"

namespace {

using testsupport::ExpectSameTable;
using testsupport::Serialise;
using testsupport::TableBuilder;

// Every storage class, texts with the empty and the null text, and column
// formats with every field set.
MiniFrad Mixed() {
  TableBuilder b(3);
  b.Int32("id", {1, 2, 3})
      .Text("name", {"ab", "", TableBuilder::NullText()})
      .Classless("gap", 0)
      .Double("x", {0.5, 1.5, 2.5})
      .DateTime("when", {0, 86400000000000, 951825600000000000}, "yyyy-mm-dd")
      .Text("city", {"Lyon", "Porto", "Brno"})
      .Int64("big", {10, 20, 30});
  MiniFrad t = testsupport::OwnedTable(b, "orders");
  // Gives the first column a format with all five fields set and three theme values, one of them
  // negative, so every part of the nested format stream is written.
  t.ColFormat[0] = {"0.00", "=B1*2", {4, 0, -9}, "Sheet!A1", "Identifier"};
  t.ColFormat[5].Theme = {1};
  return t;
}

// The empty name makes the "Name" record hold an empty value, which a pre-allocation plan leaves
// out and the writer appends.
MiniFrad FixedOnly() {
  TableBuilder b(2);
  b.Int32("n", {7, -7}).Float("f", {1.25f, -0.5f});
  return testsupport::OwnedTable(b, "");
}

// A default table with no columns and no rows; its exact plan is spelled out in
// PreAllocationOfATableWithoutColumns.
MiniFrad NoColumns() {
  return MiniFrad();
}

// A trace label and a factory, so each test builds a fresh table rather than sharing one.
struct NamedTable {
  const char* label;
  MiniFrad (*make)();
};
const NamedTable kTables[] = {{"mixed", Mixed}, {"fixed only", FixedOnly}, {"no columns", NoColumns}};

// How the table is written, and whether the file goes through compression.
enum class Writer { kAddRecords, kAddBuffer, kAddFile, kToMemory, kToFile };
struct RoundTrip {
  Writer writer;
  bool compressed;
};

class TableRoundTripTest : public ::testing::TestWithParam<RoundTrip> {
 protected:
  // Writes `table` as the parameter says and returns the stream.
  ByteStream Write(const MiniFrad& table, const std::string& name, const std::string& tag) {
    // The buffer and file modes start from a pre-allocation with an empty plan, so the writers
    // append every record to an already switched stream.
    const auto intoMode = [&](StorageMode mode, const std::string& path) {
      ByteStream stream(false);
      if (mode != sm_records) {
        EXPECT_TRUE(stream.PreAllocate({}, path));
      }
      table.AddToByteStream(stream, name);
      return stream;
    };
    switch (GetParam().writer) {
      case Writer::kAddRecords:
        return intoMode(sm_records, "");
      case Writer::kAddBuffer:
        return intoMode(sm_buffer, "");
      case Writer::kAddFile:
        return intoMode(sm_file, dir_.File(tag + ".open"));
      case Writer::kToMemory: {
        ByteStream stream = table.ToByteStream(name, "");
        EXPECT_EQ(stream.Mode, sm_records);
        return stream;
      }
      case Writer::kToFile: {
        const std::string path = dir_.File(tag + ".prealloc");
        // ToByteStream with a path must pre-allocate into the file; the file's bytes are compared
        // with the serialised stream.
        ByteStream stream = table.ToByteStream(name, path);
        EXPECT_EQ(stream.Mode, sm_file);
        // The file always holds exactly the stream.
        EXPECT_EQ(testsupport::ReadFile(path), Serialise(stream));
        return stream;
      }
    }
    // Reached only for a value outside the enum; the empty stream then fails the record count
    // check.
    return ByteStream(false);
  }

  // Saves `stream`, reads it back into `file` and loads it as the generator does.
  bool SaveAndLoad(ByteStream& stream, const std::string& tag, ByteStream& file, MiniFrad& out) {
    const std::string path = dir_.File(tag + ".vorla");
    if (GetParam().compressed) {
      stream.SaveCompressed(path);
      file.ReadCompressed(path);
    } else {
      stream.Save(path);
      if (!file.Read(path)) return false;
    }
    // Passing true loads the table borrowed and read-only, without a Stream pointer, as SyncTest
    // shows.
    return out.Load(&file, true);
  }

  testsupport::TempDir dir_;
};

TEST_P(TableRoundTripTest, SavedTableLoadsWithTheSameFieldsAndCells) {
  for (const NamedTable& entry : kTables) {
    SCOPED_TRACE(entry.label);
    // The first three letters ("mix", "fix", "no ") keep each table's files apart inside the
    // shared temporary directory.
    const std::string tag = std::string(entry.label).substr(0, 3);
    const MiniFrad table = entry.make();
    ByteStream stream = Write(table, "", tag);
    // Nine records for every table, including the one without columns whose buffers are empty.
    EXPECT_EQ(stream.Records.size(), 9u);

    // A stream built with true takes no writes (see StreamThatRefusesWritesReceivesNothing); it is
    // filled only by reading.
    ByteStream file(true);
    MiniFrad back;
    ASSERT_TRUE(SaveAndLoad(stream, tag, file, back));
    ExpectSameTable(table, back);
  }
}

TEST_P(TableRoundTripTest, GivenNameReplacesTheTableName) {
  const MiniFrad table = Mixed();
  ByteStream stream = Write(table, "renamed", "name");
  ByteStream file(true);
  MiniFrad back;
  ASSERT_TRUE(SaveAndLoad(stream, "name", file, back));
  EXPECT_EQ(back.Name, "renamed");
  // The name given replaces the name only in the stream; the const source table keeps its own.
  EXPECT_EQ(table.Name, "orders");
}

// RoundTripName turns each pair into a test name, for example ToFile with compression becomes
// ToFileCompressed.
const RoundTrip kRoundTrips[] = {
    {Writer::kAddRecords, false}, {Writer::kAddBuffer, false}, {Writer::kAddFile, false},
    {Writer::kToMemory, false},   {Writer::kToFile, false},    {Writer::kAddRecords, true},
    {Writer::kAddFile, true},     {Writer::kToMemory, true},   {Writer::kToFile, true},
};

std::string RoundTripName(const ::testing::TestParamInfo<RoundTrip>& info) {
  // Indexed by the enum value, so the order must match Writer's enumerators.
  static const char* const kWriters[] = {"AddRecords", "AddBuffer", "AddFile", "ToMemory", "ToFile"};
  return std::string(kWriters[static_cast<int>(info.param.writer)]) +
         (info.param.compressed ? "Compressed" : "");
}

INSTANTIATE_TEST_SUITE_P(Writers, TableRoundTripTest, ::testing::ValuesIn(kRoundTrips), RoundTripName);

TEST(TableWriterTest, RecordsInStoredOrder) {
  const ByteStream stream = Mixed().ToByteStream("", "");
  std::vector<std::string> keys;
  for (unsigned long i = 0; i < stream.Records.size(); ++i) keys.push_back(stream.GetRecordKey(i));
  EXPECT_EQ(keys, (std::vector<std::string>{"Name", "NbCols", "NbRows", "ColNames", "ColTypes", "ColSizes",
                                            "ColFormat", "cTile", "cMint"}));
}

TEST(TableWriterTest, PreAllocatedFileHasExactlyThePlannedSize) {
  testsupport::TempDir dir;
  const std::string path = dir.File("t.vorla");
  const MiniFrad table = Mixed();
  // With the name "x" the Name value is one byte long, so it is planned rather than appended, and
  // both the stream and the file must equal the planned total.
  const unsigned long planned = ByteStream::GetPreAllocateSize(table.PreAllocateInfo("x"));
  const ByteStream stream = table.ToByteStream("x", path);
  EXPECT_EQ(stream.GetStreamSize(), planned);
  EXPECT_EQ(testsupport::ReadFile(path).size(), planned);
}

TEST(TableWriterTest, PreAllocationSizesAreTheWrittenValueSizes) {
  for (const NamedTable& entry : kTables) {
    SCOPED_TRACE(entry.label);
    const MiniFrad table = entry.make();
    const ByteStream stream = table.ToByteStream("", "");
    const auto info = table.PreAllocateInfo("");
    ASSERT_EQ(info.size(), 9u);
    for (const auto& [key, type, size] : info) {
      SCOPED_TRACE(key);
      // The plan gives the int64 records size 0, so each planned size is compared through
      // EffectiveValueSize rather than directly.
      EXPECT_EQ(stream.GetRecordValueSize(key), bytestream::EffectiveValueSize(type, size));
    }
  }
}

TEST(TableWriterTest, PreAllocationOfATableWithoutColumns) {
  const auto info = NoColumns().PreAllocateInfo("");
  // Worked sizes with no columns: ColNames 16 + 8·0 = 16, each int32 vector 8 + 4·0 = 8, ColFormat
  // 16 with no format streams.
  const std::vector<ByteStream::PreAllocEntry> expected = {{"Name", dt_string, 0},
                                                           {"NbCols", dt_int64, 0},
                                                           {"NbRows", dt_int64, 0},
                                                           {"ColNames", dt_string_vector, 16},
                                                           {"ColTypes", dt_int32_vector, 8},
                                                           {"ColSizes", dt_int32_vector, 8},
                                                           {"ColFormat", dt_stream_vector, 16},
                                                           {"cTile", dt_buffer, 0},
                                                           {"cMint", dt_buffer, 0}};
  EXPECT_EQ(info, expected);
}

// Columns but zero rows, so the cell block is empty while the metadata is not.
MiniFrad NoRows() {
  TableBuilder b(0);
  b.Int32("n", {}).Text("t", {});
  return testsupport::OwnedTable(b, "empty");
}

// The frame with the cell blocks put in is byte for byte what the writers store.
TEST(TableWriterTest, StoredFrameAroundTheCellsIsTheStoredTable) {
  std::vector<NamedTable> tables(std::begin(kTables), std::end(kTables));
  tables.push_back({"no rows", NoRows});
  for (const NamedTable& entry : tables) {
    for (const std::string name : {"", "given"}) {
      SCOPED_TRACE(std::string(entry.label) + ", name '" + name + "'");
      const MiniFrad table = entry.make();
      MiniFrad::StoredFrame frame;
      ASSERT_TRUE(table.GetStoredFrame(name, table.NbRows, table.cMintSize, frame));
      // A zero size yields an empty string without reading the pointer, which may be null for an
      // empty buffer.
      const auto bytes = [](const unsigned char* data, uint64_t n) {
        return n == 0 ? std::string() : std::string(reinterpret_cast<const char*>(data), n);
      };
      const std::string assembled =
          frame.head + bytes(table.cTile, table.cTileSize) + frame.mintHead + bytes(table.cMint, table.cMintSize);
      // The cell bytes go right after head, and the cMint bytes after the cells and mintHead.
      EXPECT_EQ(frame.tileAt, frame.head.size());
      EXPECT_EQ(frame.mintAt, frame.tileAt + table.cTileSize + frame.mintHead.size());
      EXPECT_EQ(frame.size, assembled.size());
      EXPECT_EQ(assembled, Serialise(table.ToByteStream(name, "")));
    }
  }
}

TEST(TableWriterTest, StoredFrameRefusesSizesBeyond64Bits) {
  const MiniFrad table = Mixed();
  MiniFrad::StoredFrame frame;
  // INT64_MAX rows times a non-zero RowSize passes 64 bits, -1 fails the sign check, and a cMint
  // size near UINT64_MAX overflows its block or the end position.
  EXPECT_FALSE(table.GetStoredFrame("", INT64_MAX, 0, frame));
  EXPECT_FALSE(table.GetStoredFrame("", -1, 0, frame));
  EXPECT_FALSE(table.GetStoredFrame("", 1, UINT64_MAX - 5, frame));
}

TEST(TableWriterTest, StreamThatRefusesWritesReceivesNothing) {
  ByteStream view(true);
  Mixed().AddToByteStream(view, "");
  EXPECT_TRUE(view.Records.empty());
}

TEST(TableWriterTest, FailedPreAllocationWritesIntoMemory) {
  testsupport::TempDir dir;
  const MiniFrad table = Mixed();
  ByteStream stream(false);
  // The file backend reports the failure.
  testsupport::CaptureOutput([&] { stream = table.ToByteStream("", dir.File("missing/dir/t.vorla")); });
  EXPECT_EQ(stream.Mode, sm_records);
  EXPECT_EQ(stream.Records.size(), 9u);
}

// Writing a table into the stream that holds its cells: the header writes
// move the stream's block before the cells are copied.
TEST(TableWriterTest, WritingIntoTheStreamHoldingTheCells) {
  const MiniFrad reference = Mixed();
  const std::string longer = "a much longer name that makes the Name record grow";
  // The longer name makes the Name record grow, so the stream's block moves before the cell
  // records are copied from it.
  testsupport::WithTableInItsStream(reference, [&](testsupport::ModeStream& stream, MiniFrad& inStream) {
    inStream.AddToByteStream(*stream, longer);
    testsupport::ExpectStreamHoldsTable(stream, reference, longer);
  });
}

class LinkTest : public ::testing::TestWithParam<StorageMode> {};

TEST_P(LinkTest, StorageMovesIntoNewRecordsForTheCallerToFill) {
  const MiniFrad reference = Mixed();
  MiniFrad table = Mixed();
  testsupport::ModeStream stream(GetParam());
  ASSERT_TRUE(table.LinkToByteStream(*stream, "linked"));

  // Only a records-mode stream leaves the linked table read-only; the buffer and file modes give
  // writable storage.
  const bool contiguous = GetParam() != sm_records;
  EXPECT_TRUE(table.Loaded);
  EXPECT_EQ(table.ReadOnly, !contiguous);
  EXPECT_EQ(table.Backing, MiniFrad::kStreamRecords);
  EXPECT_EQ(table.Stream, nullptr);
  unsigned long tileSize = 0, mintSize = 0;
  EXPECT_EQ(static_cast<void*>(table.cTile), stream->GetBufferPtr("cTile", tileSize));
  EXPECT_EQ(static_cast<void*>(table.cMint), stream->GetBufferPtr("cMint", mintSize));
  EXPECT_EQ(tileSize, reference.cTileSize);
  EXPECT_EQ(mintSize, reference.cMintSize);
  // The previous storage is kept, not freed.
  EXPECT_EQ(table.cTileBuffer.Size, reference.cTileSize);

  // The new records hold sizes but no content; the caller fills them, here with the reference
  // bytes.
  MiniFrad::MemCpy(table.cTile, reference.cTile, reference.cTileSize, 0);
  MiniFrad::MemCpy(table.cMint, reference.cMint, reference.cMintSize, 0);
  testsupport::ExpectStreamHoldsTable(stream, reference, "linked");
}

TEST_P(LinkTest, RefusesAnInconsistentTable) {
  MiniFrad table = Mixed();
  // A cell block one byte short fails Validate, which runs before any header record is written, so
  // the stream stays empty and the table keeps its own buffers.
  table.cTileSize -= 1;
  testsupport::ModeStream stream(GetParam());
  EXPECT_FALSE(table.LinkToByteStream(*stream, ""));
  EXPECT_TRUE(stream->Records.empty());
  EXPECT_EQ(table.Backing, MiniFrad::kOwnBuffers);
}

INSTANTIATE_TEST_SUITE_P(Modes, LinkTest, ::testing::Values(sm_records, sm_buffer, sm_file),
                         testsupport::ModeName);

TEST(LinkRefusalTest, StreamThatRefusesWritesLeavesTheTableAlone) {
  MiniFrad table = Mixed();
  unsigned char* tile = table.cTile;
  ByteStream view(true);
  // IsView is checked first, so neither the records nor the table's pointers change.
  EXPECT_FALSE(table.LinkToByteStream(view, ""));
  EXPECT_TRUE(view.Records.empty());
  EXPECT_EQ(table.cTile, tile);
  EXPECT_EQ(table.Backing, MiniFrad::kOwnBuffers);
}

TEST(SyncTest, RewritesTheMetadataOfATableWorkingInsideItsStream) {
  const MiniFrad reference = Mixed();
  testsupport::ModeStream stream(sm_buffer);
  reference.AddToByteStream(*stream, "");
  MiniFrad table;
  // Loading with false keeps a Stream pointer, which SyncByteStream needs before it does anything.
  ASSERT_TRUE(table.Load(&*stream, false));
  ASSERT_EQ(table.Stream, &*stream);

  // A longer column name makes the rewritten metadata move the block, so SyncByteStream must fetch
  // the cell pointers again.
  table.ColNames[1] = "a column name long enough to move the stream's block";
  table.ColFormat[4].Code = "dd/mm/yyyy hh:nn";
  table.SyncByteStream();
  stream.Bytes();
  unsigned long size = 0;
  EXPECT_EQ(static_cast<void*>(table.cTile), stream->GetBufferPtr("cTile", size));
  EXPECT_EQ(static_cast<void*>(table.cMint), stream->GetBufferPtr("cMint", size));

  MiniFrad back;
  ASSERT_TRUE(back.Load(&*stream, true));
  EXPECT_EQ(back.ColNames[1], table.ColNames[1]);
  EXPECT_EQ(back.ColFormat[4].Code, "dd/mm/yyyy hh:nn");
  EXPECT_EQ(back.Name, reference.Name);
  // The two changed fields are restored so that everything else can be compared with the
  // reference.
  back.ColNames = reference.ColNames;
  back.ColFormat[4].Code = reference.ColFormat[4].Code;
  ExpectSameTable(reference, back);
}

TEST(SyncTest, TablesNotWorkingInsideAStreamAreLeftAlone) {
  testsupport::ModeStream stream(sm_buffer);
  Mixed().AddToByteStream(*stream, "");
  const std::string before = Serialise(*stream);

  MiniFrad borrowed;  // read-only, no Stream
  ASSERT_TRUE(borrowed.Load(&*stream, true));
  borrowed.ColNames[0] = "changed";
  borrowed.SyncByteStream();
  MiniFrad owned = Mixed();  // own buffers
  // A table on its own buffers returns at the Backing check, so the stream's bytes stay as they
  // were.
  owned.SyncByteStream();
  EXPECT_EQ(Serialise(*stream), before);
  EXPECT_EQ(owned.Backing, MiniFrad::kOwnBuffers);
}

}  // namespace
