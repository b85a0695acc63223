// Building tables from text: GenMiniFrad of a large grid of mixed columns
// followed by writing the table into a stream, and the cost of appending one
// row with AddRow to tables of growing size (every column block moves).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "table/mini_frad.h"

namespace {

// int32, text, int64, float, double, DATETIME, URL, int32, LATITUDE, text.
const std::vector<int32_t> kTypes = {2, 6, 3, 4, 5, 20, 12, 2, 9, 6};

std::vector<std::string> RowTexts(int64_t r) {
  char when[32];
  std::snprintf(when, sizeof when, "2024-%02d-%02d %02d:%02d:%02d", static_cast<int>(1 + r % 12),
                static_cast<int>(1 + r % 28), static_cast<int>(r % 24), static_cast<int>(r % 60),
                static_cast<int>(r / 60 % 60));
  const std::string n = std::to_string(r);
  return {n,
          "name" + std::to_string(r % 1000),
          std::to_string(r * 1000003),
          std::to_string(r % 977) + ".5",
          std::to_string(r) + ".25",
          when,
          "http://h/" + std::to_string(r % 97),
          std::to_string(-r),
          "48.8" + std::to_string(r % 10),
          r % 5 == 0 ? "" : "t" + n};
}

// The grid is made once and shared by every benchmark of the run.
const std::vector<std::vector<std::string>>& Grid(int64_t rows) {
  static std::vector<std::vector<std::string>> grid;
  if (static_cast<int64_t>(grid.size()) < rows) {
    grid.reserve(rows);
    for (int64_t r = static_cast<int64_t>(grid.size()); r < rows; ++r) grid.push_back(RowTexts(r));
  }
  return grid;
}

void BM_GenMiniFradToByteStream(benchmark::State& state) {
  const int64_t rows = state.range(0);
  const std::vector<std::vector<std::string>> grid(Grid(rows).begin(), Grid(rows).begin() + rows);
  for (auto _ : state) {
    MiniFrad table = MiniFrad::GenMiniFrad("bench", kTypes, grid, {});
    ByteStream stream = table.ToByteStream("", "");
    benchmark::DoNotOptimize(stream.GetStreamSize());
  }
  state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_GenMiniFradToByteStream)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

// Only GenMiniFrad, to show what the stream writing adds.
void BM_GenMiniFrad(benchmark::State& state) {
  const int64_t rows = state.range(0);
  const std::vector<std::vector<std::string>> grid(Grid(rows).begin(), Grid(rows).begin() + rows);
  for (auto _ : state) {
    MiniFrad table = MiniFrad::GenMiniFrad("bench", kTypes, grid, {});
    benchmark::DoNotOptimize(table.cTile);
  }
  state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_GenMiniFrad)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

// Each iteration appends one row to a table of about range(0) rows; the
// fixed iteration count keeps the growth of the table small.
void BM_AddRow(benchmark::State& state) {
  const int64_t rows = state.range(0);
  const std::vector<std::vector<std::string>> grid(Grid(rows).begin(), Grid(rows).begin() + rows);
  MiniFrad table = MiniFrad::GenMiniFrad("bench", kTypes, grid, {});
  const std::vector<std::string> row = RowTexts(rows);
  for (auto _ : state) {
    if (!table.AddRow(row)) {
      state.SkipWithError("AddRow failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["table_MiB"] = static_cast<double>(table.cTileSize + table.cMintSize) / (1 << 20);
}
BENCHMARK(BM_AddRow)->Arg(10000)->Arg(100000)->Arg(1000000)->Iterations(100)->Unit(benchmark::kMicrosecond);

}  // namespace
