// Opening a stream file: Read maps the file and walks its position table, so
// its cost follows the number of records, not the number of bytes. The files
// below hold the same number of records in 1 MiB and in 1 GiB; the spread one
// puts every record header on its own page, so each costs a page fault.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bytestream/byte_stream.h"
#include "bytestream/record_format.h"
#include "bytestream/stream_format.h"

namespace {

constexpr long kRecords = 1000;
constexpr unsigned long kMiB = 1ul << 20;
constexpr unsigned long kGiB = 1ul << 30;

// A table-shaped stream file of exactly `total` bytes: kRecords - 1 small
// records and one buffer record holding the rest, as a table file holds its
// column storage. Written through the stream's own file mode; the big value is
// grown with ftruncate, so it is a hole: quick to make and no disk used.
bool MakePackedFile(const std::string& path, unsigned long total) {
  ByteStream s(false);
  if (!s.PreAllocate({}, path)) return false;
  for (long i = 0; i < kRecords - 1; ++i) s.AddInt64("row" + std::to_string(i), i);
  const std::string key = "cTile";
  s.AddBuffer(key, total - s.GetStreamSize() - 8 - 9 - key.size());
  return s.Records.size() == kRecords && s.GetStreamSize() == total;
}

// kRecords equal buffer records spread over `total` bytes, one every
// total / kRecords bytes. Only the table and the record headers are written
// (with the format's own encoders); the values stay holes.
bool MakeSpreadFile(const std::string& path, unsigned long total) {
  std::vector<unsigned long> positions{8 * kRecords + 16};
  const unsigned long each = (total - positions[0]) / kRecords;
  for (long i = 0; i < kRecords; ++i) positions.push_back(positions.back() + each);
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  bool ok = ftruncate(fd, static_cast<off_t>(positions.back())) == 0;
  std::vector<char> table(8 * (positions.size() + 1));
  bytestream::EncodePositionTable(table.data(), positions);
  ok = ok && pwrite(fd, table.data(), table.size(), 0) == static_cast<ssize_t>(table.size());
  for (long i = 0; ok && i < kRecords; ++i) {
    const std::string key = "col" + std::to_string(i);
    std::vector<char> header(9 + key.size());
    bytestream::EncodeRecordHeader(header.data(), dt_buffer, key);
    ok = pwrite(fd, header.data(), header.size(), static_cast<off_t>(positions[i])) ==
         static_cast<ssize_t>(header.size());
  }
  return close(fd) == 0 && ok;
}

struct StreamFiles {
  std::filesystem::path dir;
  std::string small, large, spread;

  StreamFiles() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kelvok-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return;
    dir = pattern;
    small = (dir / "small.vorla").string();
    large = (dir / "large.vorla").string();
    spread = (dir / "spread.vorla").string();
    if (!MakePackedFile(small, kMiB) || !MakePackedFile(large, kGiB) || !MakeSpreadFile(spread, kGiB)) {
      std::fprintf(stderr, "could not create the stream files in %s\n", dir.c_str());
    }
  }
  ~StreamFiles() {
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  }
};

const StreamFiles& Files() {
  static const StreamFiles files;
  return files;
}

void ReadStream(benchmark::State& state, const std::string& path) {
  const unsigned long fileSize = std::filesystem::file_size(path);
  for (auto _ : state) {
    ByteStream stream(true);
    if (!stream.Read(path) || stream.Records.size() != kRecords) {
      state.SkipWithError("Read failed");
      break;
    }
    benchmark::DoNotOptimize(stream.Records.data());
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
  state.counters["file_MiB"] = static_cast<double>(fileSize) / kMiB;
}

void BM_Read_1MiB(benchmark::State& state) {
  ReadStream(state, Files().small);
}
void BM_Read_1GiB(benchmark::State& state) {
  ReadStream(state, Files().large);
}
void BM_Read_1GiB_RecordsSpread(benchmark::State& state) {
  ReadStream(state, Files().spread);
}

BENCHMARK(BM_Read_1MiB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Read_1GiB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Read_1GiB_RecordsSpread)->Unit(benchmark::kMicrosecond);

}  // namespace
