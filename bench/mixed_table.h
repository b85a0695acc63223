// The mixed table the row encoding benchmarks share: 4096 rows of 12 columns (ints, doubles,
// floats, texts, some needing escapes, some null, and a date-time), built once per program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "table/mini_frad.h"
#include "testing/table_builder.h"

namespace benchdata {

// Every column vector below has this many rows, numbered 0 to 4095; the row tests at 97, 5 and 13
// count on that numbering.
constexpr long kRows = 4096;

// Loaded once: the stream owns the cells the table borrows.
struct MixedTable {
  MixedTable() {
    std::vector<int32_t> ints(kRows), counts(kRows);
    std::vector<int64_t> bigs(kRows), times(kRows);
    std::vector<double> prices(kRows), ratios(kRows), coords(kRows);
    std::vector<float> temps(kRows), levels(kRows);
    std::vector<std::string> names(kRows), notes(kRows), urls(kRows);
    uint64_t seed = 12345;
    // Each call advances the shared seed, so the values depend on call order: reordering or adding
    // next() calls changes every later column.
    auto next = [&seed] { return seed = seed * 6364136223846793005ull + 1442695040888963407ull; };
    for (long r = 0; r < kRows; ++r) {
      // Shifting by 40 leaves 24 bits (0 to 16777215), so ids run from -8000000 to 8777215.
      ints[r] = static_cast<int32_t>(next() >> 40) - 8000000;
      counts[r] = r % 97 == 0 ? _null_value_int : static_cast<int32_t>(r);
      bigs[r] = static_cast<int64_t>(next() >> 3);
      times[r] = 1600000000000000000 + static_cast<int64_t>(next() % 200000000000000000ull);
      prices[r] = static_cast<double>(next() % 10000000) / 100.0;
      ratios[r] = static_cast<double>(next() >> 11) * 0x1.0p-53;
      coords[r] = -180.0 + static_cast<double>(next() % 36000000) / 100000.0;
      temps[r] = static_cast<float>(next() % 10000) / 10.0f - 200.0f;
      levels[r] = static_cast<float>(next() % 1000) * 0.25f;
      names[r] = "customer " + std::to_string(next() % 100000);
      // Row 0 and rows such as 65 match the five test first, so they get the escaped text, not
      // null.
      notes[r] = r % 5 == 0    ? "line one\nline \"two\""
                 : r % 13 == 0 ? testsupport::TableBuilder::NullText()
                               : "plain note text";
      urls[r] = "https://example.org/item/" + std::to_string(r);
    }
    testsupport::TableBuilder b(kRows);
    b.Int32("id", ints)
        .Int32("count", counts)
        .Int64("serial", bigs)
        .Double("price", prices)
        .Double("ratio", ratios)
        .Double("lon", coords, 8)
        .Float("temp", temps)
        .Float("level", levels)
        .Text("name", names)
        .Text("note", notes, 19)
        .Text("url", urls, 12)
        .DateTime("when", times, "yyyy-mm-dd HH:mm:ss.uss");
    b.AddRecords(stream, "bench");
    loaded = table.Load(&stream, true);
  }
  // The body fills stream and table only after both are built, and table borrows the stream's
  // cells; members are destroyed in reverse order, so the table goes first.
  ByteStream stream{false};
  MiniFrad table;
  bool loaded = false;
};

inline const MixedTable& Table() {
  // Built on the first call only; every benchmark then shares this one instance.
  static MixedTable t;
  return t;
}

}  // namespace benchdata
