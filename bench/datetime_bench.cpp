// Cost per value of rendering and detecting date-time text, side by side with
// the C library's strftime and strptime on the same values and texts. Each pair
// produces the same text or the same fields (checked once before timing).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "datetime/date_time.h"
#include "datetime/date_time_format.h"
#include "datetime/datetime_parser.h"

namespace {

using IO_Datetimes::DateTime;
using IO_Datetimes::DatetimeParser;
using IO_Datetimes::DateTimeSpec;

constexpr size_t kValues = 4096;  // a power of two, cycled through by the loops
// The formats compared: ours, with microseconds, and the C library's.
constexpr const char* kFormat = "yyyy-mm-dd HH:mm:ss";
constexpr const char* kMicrosFormat = "yyyy-mm-dd HH:mm:ss.uss";
constexpr const char* kStrftimeFormat = "%Y-%m-%d %H:%M:%S";

struct Fixture {
  std::vector<DateTime> values;
  std::vector<std::tm> tms;
  std::vector<std::string> texts;  // each value in kFormat

  Fixture() {
    std::mt19937_64 rng(42);
    DateTimeSpec spec;
    spec.Set(kFormat);
    for (size_t i = 0; i < kValues; ++i) {
      // 1678 to 2262: the years DetectDatetime accepts.
      DateTime value;
      value.FromDatetime64_ns(static_cast<int64_t>(rng() % 18400000000000000000u) - 9200000000000000000);
      std::tm tm{};
      tm.tm_year = value.year - 1900;
      tm.tm_mon = value.month - 1;
      tm.tm_mday = value.day;
      tm.tm_hour = value.hour;
      tm.tm_min = value.minute;
      tm.tm_sec = value.second;
      values.push_back(value);
      tms.push_back(tm);
      texts.push_back(spec.DatetimeToString(value));
    }
  }
};

const Fixture& Data() {
  static const Fixture fixture;
  return fixture;
}

void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "datetime_bench: %s\n", what);
  std::exit(1);
}

// The compared functions agree on every value before anything is timed.
void CheckPairsAgree() {
  const Fixture& data = Data();
  DateTimeSpec micros;
  micros.Set(kMicrosFormat);
  for (size_t i = 0; i < kValues; ++i) {
    char text[64];
    const size_t n = std::strftime(text, sizeof text, kStrftimeFormat, &data.tms[i]);
    Require(data.texts[i] == std::string(text, n), "strftime and DatetimeToString differ");
    std::snprintf(text + n, sizeof text - n, ".%06d", data.values[i].nanosecond / 1000);
    Require(micros.DatetimeToString(data.values[i]) == text, "strftime+snprintf and DatetimeToString differ");

    std::tm tm{};
    Require(strptime(data.texts[i].c_str(), kStrftimeFormat, &tm) != nullptr, "strptime failed");
    DatetimeParser parser;
    int32_t position = 0;
    Require(parser.DetectDatetime(data.texts[i].data(), static_cast<int32_t>(data.texts[i].size()), position),
            "DetectDatetime failed");
    const DateTime& v = parser.value;
    Require(tm.tm_year + 1900 == v.year && tm.tm_mon + 1 == v.month && tm.tm_mday == v.day &&
                tm.tm_hour == v.hour && tm.tm_min == v.minute && tm.tm_sec == v.second,
            "strptime and DetectDatetime differ");
  }
}

// The sides the benchmarks time: each handles value (or text) k of the fixture.

auto ToStringSide(const char* format) {
  DateTimeSpec spec;
  spec.Set(format);
  return [spec, &data = Data()](size_t k) {
    std::string rendered = spec.DatetimeToString(data.values[k]);
    benchmark::DoNotOptimize(rendered);
  };
}

auto ToCharsSide() {
  DateTimeSpec spec;
  spec.Set(kFormat);
  return [spec, &data = Data()](size_t k) {
    char text[DateTimeSpec::kMaxTextLength];
    benchmark::DoNotOptimize(spec.DatetimeToChars(data.values[k], text));
    benchmark::ClobberMemory();
  };
}

auto StrftimeSide() {
  return [&data = Data()](size_t k) {
    char text[64];
    benchmark::DoNotOptimize(std::strftime(text, sizeof text, kStrftimeFormat, &data.tms[k]));
    benchmark::ClobberMemory();
  };
}

// Microseconds, which strftime cannot print: it needs an snprintf too.
auto StrftimeSnprintfMicrosSide() {
  return [&data = Data()](size_t k) {
    char text[64];
    const size_t n = std::strftime(text, sizeof text, kStrftimeFormat, &data.tms[k]);
    benchmark::DoNotOptimize(
        std::snprintf(text + n, sizeof text - n, ".%06d", data.values[k].nanosecond / 1000));
    benchmark::ClobberMemory();
  };
}

auto DetectSide() {
  return [parser = DatetimeParser(), &data = Data()](size_t k) mutable {
    const std::string& text = data.texts[k];
    int32_t position = 0;
    benchmark::DoNotOptimize(parser.DetectDatetime(text.data(), static_cast<int32_t>(text.size()), position));
    benchmark::DoNotOptimize(parser.value);
  };
}

auto ParseSide() {
  DatetimeParser parser;
  parser.spec.Set(kFormat);
  return [parser, &data = Data()](size_t k) mutable {
    const std::string& text = data.texts[k];
    int32_t position = 0;
    benchmark::DoNotOptimize(
        parser.ParseToDatetime(text.data(), static_cast<int32_t>(text.size()), position));
    benchmark::DoNotOptimize(parser.value);
  };
}

auto StrptimeSide() {
  return [&data = Data()](size_t k) {
    std::tm tm{};
    benchmark::DoNotOptimize(strptime(data.texts[k].c_str(), kStrftimeFormat, &tm));
    benchmark::DoNotOptimize(tm);
  };
}

// One side alone over the fixture's values, one value per iteration.
template <class Side>
void Each(benchmark::State& state, Side side) {
  size_t i = 0;
  for (auto _ : state) side(i++ & (kValues - 1));
  state.SetItemsProcessed(state.iterations());
}

void BM_DatetimeToString(benchmark::State& state) {
  Each(state, ToStringSide(kFormat));
}
BENCHMARK(BM_DatetimeToString);

void BM_DatetimeToChars(benchmark::State& state) {
  Each(state, ToCharsSide());
}
BENCHMARK(BM_DatetimeToChars);

void BM_Strftime(benchmark::State& state) {
  Each(state, StrftimeSide());
}
BENCHMARK(BM_Strftime);

void BM_DatetimeToString_Micros(benchmark::State& state) {
  Each(state, ToStringSide(kMicrosFormat));
}
BENCHMARK(BM_DatetimeToString_Micros);

void BM_StrftimeSnprintf_Micros(benchmark::State& state) {
  Each(state, StrftimeSnprintfMicrosSide());
}
BENCHMARK(BM_StrftimeSnprintf_Micros);

void BM_DetectDatetime(benchmark::State& state) {
  Each(state, DetectSide());
}
BENCHMARK(BM_DetectDatetime);

void BM_ParseToDatetime(benchmark::State& state) {
  Each(state, ParseSide());
}
BENCHMARK(BM_ParseToDatetime);

void BM_Strptime(benchmark::State& state) {
  Each(state, StrptimeSide());
}
BENCHMARK(BM_Strptime);

// The CPU time of the calling thread: on a shared machine the wall clock of
// a chunk also counts whatever ran while this thread waited.
struct ThreadCpuClock {
  static std::chrono::nanoseconds Now() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
  }
};

// Ours and the C library's in alternating chunks of values, timed apart: on a
// shared machine the load drifts between separate benchmarks, while both sides
// of one pair see the same conditions. Reports ns per value of each and the
// ratio (C library time over ours), by the wall clock and, in alternate
// rounds, by the thread's CPU time, which leaves out the time the thread
// spent waiting for a processor (reading that clock is a system call, which
// would itself add waits to a wall-clock reading taken around it).
template <class Ours, class Theirs>
void Paired(benchmark::State& state, Ours ours, Theirs theirs) {
  using Clock = std::chrono::steady_clock;
  constexpr size_t kChunk = 1024;
  struct Totals {
    std::chrono::nanoseconds ours{}, theirs{};
    size_t rounds = 0;
  } wall, cpu;
  size_t first = 0;
  const auto timeChunk = [&first](auto side, auto now) {
    const auto t0 = now();
    for (size_t k = first; k < first + kChunk; ++k) side(k & (kValues - 1));
    return std::chrono::duration_cast<std::chrono::nanoseconds>(now() - t0);
  };
  bool byCpu = false;
  for (auto _ : state) {
    Totals& totals = byCpu ? cpu : wall;
    if (byCpu) {
      totals.ours += timeChunk(ours, ThreadCpuClock::Now);
      totals.theirs += timeChunk(theirs, ThreadCpuClock::Now);
    } else {
      totals.ours += timeChunk(ours, Clock::now);
      totals.theirs += timeChunk(theirs, Clock::now);
    }
    ++totals.rounds;
    byCpu = !byCpu;
    first += kChunk;
  }
  const auto report = [&state](const Totals& totals, const std::string& suffix, const char* ratioName) {
    const double values = static_cast<double>(totals.rounds * kChunk);
    const double oursNs = static_cast<double>(totals.ours.count());
    const double theirsNs = static_cast<double>(totals.theirs.count());
    state.counters["ours" + suffix] = oursNs / values;
    state.counters["libc" + suffix] = theirsNs / values;
    state.counters[ratioName] = theirsNs / oursNs;
  };
  report(wall, "_ns", "ratio");
  report(cpu, "_cpu_ns", "cpu_ratio");
}

void BM_Paired_DatetimeToString_Strftime(benchmark::State& state) {
  Paired(state, ToStringSide(kFormat), StrftimeSide());
}
BENCHMARK(BM_Paired_DatetimeToString_Strftime);

// Both sides end with the text in a std::string: past 15 characters that is
// one heap block per value for each.
void BM_Paired_DatetimeToString_StrftimeString(benchmark::State& state) {
  Paired(state, ToStringSide(kFormat), [&data = Data()](size_t k) {
    char text[64];
    std::string rendered(text, std::strftime(text, sizeof text, kStrftimeFormat, &data.tms[k]));
    benchmark::DoNotOptimize(rendered);
  });
}
BENCHMARK(BM_Paired_DatetimeToString_StrftimeString);

void BM_Paired_DatetimeToChars_Strftime(benchmark::State& state) {
  Paired(state, ToCharsSide(), StrftimeSide());
}
BENCHMARK(BM_Paired_DatetimeToChars_Strftime);

void BM_Paired_DetectDatetime_Strptime(benchmark::State& state) {
  Paired(state, DetectSide(), StrptimeSide());
}
BENCHMARK(BM_Paired_DetectDatetime_Strptime);

// Converting the count first, as a table cell is rendered.
void BM_FromDatetime64AndToString(benchmark::State& state) {
  std::vector<int64_t> counts(kValues);
  std::mt19937_64 rng(7);
  for (int64_t& c : counts) c = static_cast<int64_t>(rng());
  DateTimeSpec spec;
  spec.Set(kMicrosFormat);
  char text[DateTimeSpec::kMaxTextLength];
  size_t i = 0;
  for (auto _ : state) {
    DateTime value;
    value.FromDatetime64_ns(counts[i++ & (kValues - 1)]);
    benchmark::DoNotOptimize(spec.DatetimeToChars(value, text));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FromDatetime64AndToString);

}  // namespace

int main(int argc, char** argv) {
  CheckPairsAgree();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
