// Opening a table file by reference: reading the stream and loading the table
// must cost the same for a 1 GiB file as for a 1 MiB one with the same
// columns, because no cell bytes are copied or touched.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bytestream/byte_stream.h"
#include "table/mini_frad.h"
#include "testing/table_builder.h"

namespace {

// Bytes per row: int64 + double + float + date-time + text slot + 8 text bytes.
constexpr uint64_t kRowBytes = 8 + 8 + 4 + 8 + 10 + 8;

std::string TablePath(uint64_t bytes) {
  return (std::filesystem::temp_directory_path() / ("kelvok_load_bench_" + std::to_string(bytes) + ".vorla"))
      .string();
}

// The table files written by this run, removed when it ends.
struct BenchFiles {
  ~BenchFiles() {
    for (const auto& entry : made) std::filesystem::remove(entry.second);
  }
  std::vector<std::pair<uint64_t, std::string>> made;
};

// Writes (once per run) a table of about `bytes` cell bytes.
const std::string& TableFile(uint64_t bytes) {
  static BenchFiles files;
  auto& made = files.made;
  for (const auto& [size, path] : made) {
    if (size == bytes) return path;
  }
  const int64_t rows = static_cast<int64_t>(bytes / kRowBytes);
  std::vector<int64_t> ids(rows), times(rows);
  std::vector<double> xs(rows);
  std::vector<float> fs(rows);
  std::vector<std::string> names(rows);
  for (int64_t r = 0; r < rows; ++r) {
    ids[r] = r;
    times[r] = 1700000000000000000 + r * 1000000000;
    xs[r] = r * 0.5;
    fs[r] = static_cast<float>(r);
    char name[16];
    std::snprintf(name, sizeof name, "n%07lld", static_cast<long long>(r % 10000000));
    names[r] = name;
  }
  testsupport::TableBuilder builder(rows);
  builder.Int64("id", ids).Double("x", xs).Float("f", fs).DateTime("t", times, "").Text("name", names);
  const std::string path = TablePath(bytes);
  std::ofstream(path, std::ios::binary) << builder.FileBytes("bench");
  made.emplace_back(bytes, path);
  return made.back().second;
}

void BM_OpenTableFile(benchmark::State& state) {
  const std::string& path = TableFile(static_cast<uint64_t>(state.range(0)));
  for (auto _ : state) {
    ByteStream stream(true);
    MiniFrad table;
    if (!stream.Read(path) || !table.Load(&stream, true)) {
      state.SkipWithError("cannot load the table file");
      break;
    }
    benchmark::DoNotOptimize(table.cTile);
  }
  state.counters["file_MiB"] = static_cast<double>(std::filesystem::file_size(path)) / (1 << 20);
}
BENCHMARK(BM_OpenTableFile)->Arg(1 << 20)->Arg(1L << 30)->Unit(benchmark::kMicrosecond);

}  // namespace
