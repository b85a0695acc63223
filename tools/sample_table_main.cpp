// sample_table: writes table files for the demo, the end-to-end tests and the benchmarks.
// The file is a stream created in place (PreAllocate into a mapped file) and filled with the
// table records by the ByteStream writers.
//
//   sample_table players <path>        six player motion rows: quotes, escapes and nulls
//   sample_table no-rows <path>        the same columns without rows
//   sample_table not-a-table <path>    a valid stream whose records are not a table
//   sample_table big <path> <bytes>    player motion rows without names until the file
//                                      holds at least <bytes> bytes
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bytestream/byte_stream.h"
#include "table/column_types.h"
#include "testing/table_builder.h"

namespace {

using testsupport::TableBuilder;

// Column types of the player motion columns.
constexpr int32_t kXCord = 13, kYCord = 14, kZCord = 15;
constexpr const char* kTimeFormat = "yyyy-mm-dd HH:mm:ss.mss";
// 2024-03-01 12:00:00 in nanoseconds since 1970-01-01.
constexpr int64_t kFirstStamp = 1709294400LL * 1000000000LL;
constexpr int64_t kStampStep = 100LL * 1000000LL;  // 100 ms between rows

const double kNullDouble = std::bit_cast<double>(_null_value_bigfloat);

// Creates `path` as an empty stream file and lets `fill` add records in place.
template <typename Fill>
bool WriteStreamFile(const std::string& path, Fill fill) {
  ByteStream stream(false);
  if (!stream.PreAllocate({}, path)) {
    std::fprintf(stderr, "sample_table: cannot create %s\n", path.c_str());
    return false;
  }
  fill(stream);
  return true;
}

// The column set of the players table, in order: id, timestamp, x, y, z, player.
TableBuilder Players(const std::vector<int32_t>& ids, const std::vector<int64_t>& stamps,
                     const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& z,
                     const std::vector<std::string>& names) {
  TableBuilder table(static_cast<int64_t>(ids.size()));
  table.Int32("id", ids)
      .DateTime("timestamp", stamps, kTimeFormat)
      .Double("x", x, kXCord)
      .Double("y", y, kYCord)
      .Double("z", z, kZCord)
      .Text("player", names);
  return table;
}

bool WritePlayers(const std::string& path) {
  const std::vector<int64_t> stamps = {
      kFirstStamp,        kFirstStamp + kStampStep,     kFirstStamp + 2 * kStampStep,
      _null_value_bigint, kFirstStamp + 4 * kStampStep, kFirstStamp + 5 * kStampStep};
  const TableBuilder table =
      Players({1, 2, 3, _null_value_int, 5, 6}, stamps, {10.5, 11.125, kNullDouble, 1e-05, 0.3, 1},
              {-3.25, -3, 7.1, 123456.789, 1234.56999999, 2}, {0, 0.5, kNullDouble, -9.9999999999, 2, 3},
              {"Ana \"The Rocket\" Lima", "Bo Ek", "Zo\xC3\xAB\\Back", TableBuilder::NullText(), "",
               "line\nbreak\ttab"});
  return WriteStreamFile(path, [&](ByteStream& stream) { table.AddRecords(stream, "PlayerMotion"); });
}

bool WriteNoRows(const std::string& path) {
  const TableBuilder table = Players({}, {}, {}, {}, {}, {});
  return WriteStreamFile(path, [&](ByteStream& stream) { table.AddRecords(stream, "PlayerMotion"); });
}

// Rows but no cells: the header promises rows that the stream does not hold.
bool WriteNotATable(const std::string& path) {
  return WriteStreamFile(path, [](ByteStream& stream) {
    stream.AddString("Name", "not a table");
    stream.AddInt64("NbRows", 3);
    stream.AddString("Comment", "a valid stream without table records");
  });
}

// id INT, timestamp DATETIME and x/y/z doubles: 36 bytes per row. Each column is handed to the
// builder and dropped before the next is made, so the writer holds about one copy of the table.
bool WriteBig(const std::string& path, uint64_t minBytes) {
  constexpr uint64_t kRowBytes = 4 + 8 + 3 * 8;
  const uint64_t rows = minBytes / kRowBytes + 1;
  TableBuilder table(static_cast<int64_t>(rows));
  {
    std::vector<int32_t> ids(rows);
    for (uint64_t r = 0; r < rows; ++r) ids[r] = static_cast<int32_t>(r);
    table.Int32("id", ids);
  }
  {
    std::vector<int64_t> stamps(rows);
    for (uint64_t r = 0; r < rows; ++r) stamps[r] = kFirstStamp + static_cast<int64_t>(r) * 10000000LL;
    table.DateTime("timestamp", stamps, kTimeFormat);
  }
  const int32_t types[] = {kXCord, kYCord, kZCord};
  const char* names[] = {"x", "y", "z"};
  for (int axis = 0; axis < 3; ++axis) {
    std::vector<double> values(rows);
    for (uint64_t r = 0; r < rows; ++r) values[r] = static_cast<double>(r % 1000) / 8.0 + axis;
    table.Double(names[axis], values, types[axis]);
  }
  return WriteStreamFile(path, [&](ByteStream& stream) { table.AddRecords(stream, "PlayerMotionBig"); });
}

int Usage() {
  std::fprintf(stderr,
               "usage: sample_table players|no-rows|not-a-table <path>\n"
               "       sample_table big <path> <bytes>\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string kind = argv[1];
  const std::string path = argv[2];
  bool ok = false;
  if (kind == "players" && argc == 3) {
    ok = WritePlayers(path);
  } else if (kind == "no-rows" && argc == 3) {
    ok = WriteNoRows(path);
  } else if (kind == "not-a-table" && argc == 3) {
    ok = WriteNotATable(path);
  } else if (kind == "big" && argc == 4) {
    char* end = nullptr;
    const unsigned long long bytes = std::strtoull(argv[3], &end, 10);
    if (end == argv[3] || *end != '\0') return Usage();
    ok = WriteBig(path, bytes);
  } else {
    return Usage();
  }
  return ok ? 0 : 1;
}
