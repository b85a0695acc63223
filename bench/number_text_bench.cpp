// Cost per value of the number texts of double cells, side by side with the
// standard library on the same values: DoubleToChars at the 12 significant
// digits of published rows against std::to_chars in general format, and
// ShortestDoubleToChars against the plain (shortest) std::to_chars. Each pair
// is checked to produce the same texts before anything is timed.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "table/number_text.h"

namespace {

constexpr size_t kValues = 4096;  // a power of two, cycled through by the loops
constexpr unsigned char kPrecision = 12;

// The value sets: prices (cents below 10^5), ratios in [0, 1) with every
// mantissa bit random, and coordinates (within +-180 with 5 places).
enum class Values { kPrices, kRatios, kCoordinates };

std::vector<double> MakeValues(Values kind) {
  std::mt19937_64 rng(42);
  std::vector<double> values;
  for (size_t i = 0; i < kValues; ++i) {
    const uint64_t bits = rng();
    switch (kind) {
      case Values::kPrices:
        values.push_back(static_cast<double>(bits % 10000000) / 100);
        break;
      case Values::kRatios:
        values.push_back(static_cast<double>(bits >> 11) * 0x1p-53);
        break;
      case Values::kCoordinates:
        values.push_back(static_cast<double>(static_cast<int64_t>(bits % 36000001) - 18000000) / 100000);
        break;
    }
  }
  return values;
}

const std::vector<double>& Data(Values kind) {
  static const std::vector<double> sets[] = {MakeValues(Values::kPrices), MakeValues(Values::kRatios),
                                             MakeValues(Values::kCoordinates)};
  return sets[static_cast<int>(kind)];
}

void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "number_text_bench: %s\n", what);
  std::exit(1);
}

// The compared sides: each writes the text of one value to a stack buffer.
size_t OursPrecision(double value, char* buffer, size_t capacity) {
  return MF::DoubleToChars(value, buffer, capacity, 0, kPrecision);
}
size_t StdPrecision(double value, char* buffer, size_t capacity) {
  return static_cast<size_t>(
      std::to_chars(buffer, buffer + capacity, value, std::chars_format::general, kPrecision).ptr - buffer);
}
size_t OursShortest(double value, char* buffer, size_t capacity) {
  return MF::ShortestDoubleToChars(value, buffer, capacity);
}
size_t StdShortest(double value, char* buffer, size_t capacity) {
  return static_cast<size_t>(std::to_chars(buffer, buffer + capacity, value).ptr - buffer);
}

// Each pair agrees on every value: DoubleToChars writes the general-format
// text, trimmed by PrecisionTrim unless in exponent notation, and
// ShortestDoubleToChars the shortest text.
void CheckPairsAgree() {
  for (const Values kind : {Values::kPrices, Values::kRatios, Values::kCoordinates}) {
    for (const double value : Data(kind)) {
      char ours[64];
      char theirs[64];
      std::string general(theirs, StdPrecision(value, theirs, sizeof theirs));
      if (general.find('e') == std::string::npos) MF::PrecisionTrim(general, 0);
      Require(std::string(ours, OursPrecision(value, ours, sizeof ours)) == general,
              "DoubleToChars and std::to_chars in general format differ");
      Require(std::string(ours, OursShortest(value, ours, sizeof ours)) ==
                  std::string(theirs, StdShortest(value, theirs, sizeof theirs)),
              "ShortestDoubleToChars and std::to_chars differ");
    }
  }
}

// One side over one value set, one value per iteration.
template <size_t (*Format)(double, char*, size_t)>
void Each(benchmark::State& state, Values kind) {
  static const bool checked = (CheckPairsAgree(), true);
  benchmark::DoNotOptimize(checked);
  const std::vector<double>& values = Data(kind);
  size_t i = 0;
  for (auto _ : state) {
    char text[64];
    benchmark::DoNotOptimize(Format(values[i++ & (kValues - 1)], text, sizeof text));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_DoubleToChars12(benchmark::State& state, Values kind) {
  Each<OursPrecision>(state, kind);
}
void BM_StdToCharsGeneral12(benchmark::State& state, Values kind) {
  Each<StdPrecision>(state, kind);
}
void BM_ShortestDoubleToChars(benchmark::State& state, Values kind) {
  Each<OursShortest>(state, kind);
}
void BM_StdToCharsShortest(benchmark::State& state, Values kind) {
  Each<StdShortest>(state, kind);
}

BENCHMARK_CAPTURE(BM_DoubleToChars12, prices, Values::kPrices);
BENCHMARK_CAPTURE(BM_StdToCharsGeneral12, prices, Values::kPrices);
BENCHMARK_CAPTURE(BM_DoubleToChars12, ratios, Values::kRatios);
BENCHMARK_CAPTURE(BM_StdToCharsGeneral12, ratios, Values::kRatios);
BENCHMARK_CAPTURE(BM_DoubleToChars12, coordinates, Values::kCoordinates);
BENCHMARK_CAPTURE(BM_StdToCharsGeneral12, coordinates, Values::kCoordinates);
BENCHMARK_CAPTURE(BM_ShortestDoubleToChars, prices, Values::kPrices);
BENCHMARK_CAPTURE(BM_StdToCharsShortest, prices, Values::kPrices);
BENCHMARK_CAPTURE(BM_ShortestDoubleToChars, ratios, Values::kRatios);
BENCHMARK_CAPTURE(BM_StdToCharsShortest, ratios, Values::kRatios);
BENCHMARK_CAPTURE(BM_ShortestDoubleToChars, coordinates, Values::kCoordinates);
BENCHMARK_CAPTURE(BM_StdToCharsShortest, coordinates, Values::kCoordinates);

}  // namespace
