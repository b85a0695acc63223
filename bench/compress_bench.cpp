// Compressed stream files: SaveCompressed and ReadCompressed of a 256 MiB
// table-like stream, side by side in one run with `gzip -6` and `gzip -d` on
// the same bytes, and with zlib's compress2/uncompress in process. Reports
// wall-clock time and bytes per second of uncompressed data, and, because
// the machine may be shared, the CPU seconds per run (gzip's measured in the
// child) and the throughput per CPU second; then the compressed size and the
// ratio.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bytestream/byte_stream.h"
#include "testing/run_program.h"
#include "testing/table_like_data.h"

namespace {

constexpr uint64_t kStreamBytes = 256ull << 20;

uint64_t FileSize(const std::string& path) {
  std::error_code ec;
  const uint64_t size = std::filesystem::file_size(path, ec);
  return ec ? 0 : size;
}

// The stream, its serialised bytes in a file for gzip, and the compressed
// files of both tools, made once for all benchmarks and removed at exit.
class Fixture {
 public:
  Fixture() : stream_(false) {
    std::string pattern = (std::filesystem::temp_directory_path() / "compress_bench.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::exit(1);
    }
    dir_ = pattern;
    testsupport::MakeTableLikeStream(stream_, kStreamBytes);
    stream_.Save(Raw());
    stream_.SaveCompressed(Ours());
    if (testsupport::RunProgram({"gzip", "-6", "-c", Raw()}, Gzipped()) != 0) {
      std::fprintf(stderr, "gzip failed\n");
      std::exit(1);
    }
  }
  ~Fixture() { std::filesystem::remove_all(dir_); }

  ByteStream& Stream() { return stream_; }
  std::string Raw() const { return dir_ + "/table.vorla"; }
  std::string Ours() const { return dir_ + "/table.vorlaz"; }
  std::string Gzipped() const { return dir_ + "/table.vorla.gz"; }
  std::string Scratch() const { return dir_ + "/scratch"; }

 private:
  std::string dir_;
  ByteStream stream_;
};

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

double CpuSeconds(const struct rusage& usage) {
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double OwnCpuSeconds() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return CpuSeconds(usage);
}

// `cpu` is the CPU time of all iterations.
void Report(benchmark::State& state, uint64_t compressed, double cpu) {
  const double raw = static_cast<double>(Shared().Stream().GetStreamSize());
  const double perRun = cpu / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * raw));
  state.counters["cpu_s"] = perRun;
  state.counters["MiB_per_cpu_s"] = raw / (1 << 20) / perRun;
  state.counters["compressed_MiB"] = static_cast<double>(compressed) / (1 << 20);
  state.counters["ratio"] = raw / static_cast<double>(compressed);
}

// Runs gzip with `args` on every iteration; its CPU time is the child's.
void RunGzip(benchmark::State& state, const std::vector<std::string>& args, const std::string& output,
             uint64_t compressed) {
  double cpu = 0;
  for (auto _ : state) {
    struct rusage usage {};
    if (testsupport::RunProgram(args, output, &usage) != 0) state.SkipWithError("gzip");
    cpu += CpuSeconds(usage);
  }
  Report(state, compressed == 0 ? FileSize(output) : compressed, cpu);
}

void BM_SaveCompressed(benchmark::State& state) {
  Fixture& f = Shared();
  const double start = OwnCpuSeconds();
  for (auto _ : state) f.Stream().SaveCompressed(f.Scratch());
  Report(state, FileSize(f.Scratch()), OwnCpuSeconds() - start);
}

void BM_GzipCompress(benchmark::State& state) {
  Fixture& f = Shared();
  RunGzip(state, {"gzip", "-6", "-c", f.Raw()}, f.Scratch(), 0);
}

void BM_ReadCompressed(benchmark::State& state) {
  Fixture& f = Shared();
  const double start = OwnCpuSeconds();
  for (auto _ : state) {
    ByteStream stream(true);
    stream.ReadCompressed(f.Ours());
    if (stream.GetStreamSize() != f.Stream().GetStreamSize()) state.SkipWithError("load");
  }
  Report(state, FileSize(f.Ours()), OwnCpuSeconds() - start);
}

void BM_GzipDecompress(benchmark::State& state) {
  Fixture& f = Shared();
  RunGzip(state, {"gzip", "-d", "-c", f.Gzipped()}, "/dev/null", FileSize(f.Gzipped()));
}

// zlib in process, on the serialised bytes in memory (no file access).
void BM_ZlibCompress2(benchmark::State& state) {
  Fixture& f = Shared();
  std::vector<char> raw(f.Stream().GetStreamSize());
  f.Stream().GetStream(raw.data());
  std::vector<Bytef> out(compressBound(raw.size()));
  uLongf length = 0;
  const double start = OwnCpuSeconds();
  for (auto _ : state) {
    length = out.size();
    compress2(out.data(), &length, reinterpret_cast<const Bytef*>(raw.data()), raw.size(), 6);
  }
  Report(state, length, OwnCpuSeconds() - start);
}

void BM_ZlibUncompress(benchmark::State& state) {
  Fixture& f = Shared();
  std::vector<char> raw(f.Stream().GetStreamSize());
  f.Stream().GetStream(raw.data());
  std::vector<Bytef> packed(compressBound(raw.size()));
  uLongf length = packed.size();
  compress2(packed.data(), &length, reinterpret_cast<const Bytef*>(raw.data()), raw.size(), 6);
  const double start = OwnCpuSeconds();
  for (auto _ : state) {
    uLongf size = raw.size();
    if (uncompress(reinterpret_cast<Bytef*>(raw.data()), &size, packed.data(), length) != Z_OK)
      state.SkipWithError("uncompress");
  }
  Report(state, length, OwnCpuSeconds() - start);
}

// Each run takes seconds; two iterations in wall-clock time (gzip runs in a
// child process, whose time the CPU clock would not see).
#define KELVOK_COMPRESS_BENCH(fn) BENCHMARK(fn)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond)
KELVOK_COMPRESS_BENCH(BM_SaveCompressed);
KELVOK_COMPRESS_BENCH(BM_GzipCompress);
KELVOK_COMPRESS_BENCH(BM_ZlibCompress2);
KELVOK_COMPRESS_BENCH(BM_ReadCompressed);
KELVOK_COMPRESS_BENCH(BM_GzipDecompress);
KELVOK_COMPRESS_BENCH(BM_ZlibUncompress);

}  // namespace
