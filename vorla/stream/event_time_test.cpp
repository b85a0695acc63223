/*
 * Checks EventTimeColumn against small tables built in memory. Each test builds a table, and the
 * fixture loads it into a MiniFrad and opens column "t". The fixture's Times and Shifted helpers
 * then walk every row, collecting `At` and `ShiftedText`, and the results are compared with
 * expected vectors. Shifted seeds each row's text with "unchanged", so a row for which
 * `ShiftedText` returns false shows up as that word. The cases cover each source type and every
 * epoch unit, instants at both ends of int64, refused types and names, and shifts that must keep a
 * cell's written form.
 */
#include "vorla/stream/event_time.h"

#include <gtest/gtest.h>

#include <bit>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "table/column_types.h"
#include "table/mini_frad.h"
#include "testing/table_builder.h"

namespace Vorla {
namespace {

using testsupport::TableBuilder;

constexpr int64_t kSecond = 1000000000;
// Also the null cell of DATETIME and BIG INT columns, so a row holding it reads as no time.
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
const std::optional<int64_t> kNone;

// Loads the table built by `b` and opens its column "t".
class EventTimeTest : public ::testing::Test {
 protected:
  void Open(const TableBuilder& b, EpochUnit unit = EpochUnit::kMillis) {
    // A fresh stream on each Open lets one test load several tables in turn.
    stream_ = ByteStream(false);
    b.AddRecords(stream_);
    ASSERT_TRUE(table_.Load(&stream_, true));
    const Status opened = column_.Open(table_, "t", unit);
    ASSERT_TRUE(opened) << opened.Error().Message();
  }
  std::vector<std::optional<int64_t>> Times() const {
    std::vector<std::optional<int64_t>> out;
    for (long row = 0; row < table_.NbRows; ++row) out.push_back(column_.At(row));
    return out;
  }
  std::vector<std::string> Shifted(int64_t shift) const {
    std::vector<std::string> out;
    for (long row = 0; row < table_.NbRows; ++row) {
      // The seed remains wherever `ShiftedText` refuses, since it then leaves `out` alone.
      std::string text = "unchanged";
      column_.ShiftedText(row, shift, text);
      out.push_back(text);
    }
    return out;
  }

  ByteStream stream_{false};
  MiniFrad table_;
  EventTimeColumn column_;
};

TEST_F(EventTimeTest, DateTimeColumn) {
  // Only `kMin` is null here; -1 is a real instant one nanosecond before 1970.
  Open(TableBuilder(3).Int32("id", {1, 2, 3}).DateTime("t", {1706702400000000000, kMin, -1}, ""));
  EXPECT_EQ(column_.Source(), EventTimeSource::kDateTime);
  EXPECT_EQ(column_.Column(), 1);
  EXPECT_EQ(Times(), (std::vector<std::optional<int64_t>>{1706702400000000000, kNone, -1}));
  // The encoder shifts DATETIME cells; nothing to rewrite here.
  EXPECT_FALSE(column_.RewritesCells());
  EXPECT_EQ(Shifted(kSecond), std::vector<std::string>(3, "unchanged"));
}

TEST_F(EventTimeTest, IsoTextColumns) {
  const std::vector<std::string> cells = {"2024-01-31T12:00:00Z",
                                          TableBuilder::NullText(),
                                          "not a date",
                                          "",
                                          "2024-01-31 13:00+01:00",
                                          "NULL",
                                          "2024-01-31"};
  // "13:00+01:00" is the same instant as "12:00Z". Null text, "NULL", free text, empty text and a
  // bare date all read as no time.
  const std::vector<std::optional<int64_t>> expected = {1706702400000000000, kNone, kNone, kNone,
                                                        1706702400000000000, kNone, kNone};
  // The source depends on the text storage type, not on the type code.
  for (const int32_t type : {6, 12, 19}) {  // TEXT, URL, NOTE2D
    Open(TableBuilder(7).Text("t", cells, type));
    EXPECT_EQ(column_.Source(), EventTimeSource::kIsoText) << type;
    EXPECT_EQ(Times(), expected) << type;
  }
}

TEST_F(EventTimeTest, EpochColumnsInEachUnit) {
  struct Case {
    EpochUnit unit;
    int64_t nanosPerCount;
  };
  const Case cases[] = {{EpochUnit::kSeconds, kSecond},
                        {EpochUnit::kMillis, 1000000},
                        {EpochUnit::kMicros, 1000},
                        {EpochUnit::kNanos, 1}};
  for (const Case& c : cases) {
    // The smallest int32 is the INT null.
    Open(TableBuilder(4).Int32("t", {1706702400, std::numeric_limits<int32_t>::min(), -1, 0}), c.unit);
    EXPECT_EQ(column_.Source(), EventTimeSource::kEpoch);
    EXPECT_EQ(Times(), (std::vector<std::optional<int64_t>>{1706702400 * c.nanosPerCount, kNone,
                                                            -c.nanosPerCount, 0}));
    Open(TableBuilder(3).Int64("t", {1706702400123, kMin, -7}), c.unit);
    // A count of milliseconds of 2024 read as seconds leaves int64.
    const std::optional<int64_t> big =
        c.nanosPerCount <= 1000000 ? std::optional<int64_t>(1706702400123 * c.nanosPerCount) : kNone;
    EXPECT_EQ(Times(), (std::vector<std::optional<int64_t>>{big, kNone, -7 * c.nanosPerCount}));
  }
}

TEST_F(EventTimeTest, EpochBeyondInt64IsNoTime) {
  // `INT64_MAX` nanoseconds is 9223372036.85 seconds, so 9223372036 fits and 9223372037 does not;
  // the negative side is symmetric.
  Open(TableBuilder(4).Int64("t", {9223372036, 9223372037, -9223372036, -9223372037}), EpochUnit::kSeconds);
  EXPECT_EQ(Times(),
            (std::vector<std::optional<int64_t>>{9223372036 * kSecond, kNone, -9223372036 * kSecond, kNone}));
  // In nanoseconds the count is the instant itself, so `kMin` + 1 is the lowest time a BIG INT can
  // carry.
  Open(TableBuilder(2).Int64("t", {kMax, kMin + 1}), EpochUnit::kNanos);
  EXPECT_EQ(Times(), (std::vector<std::optional<int64_t>>{kMax, kMin + 1}));
  // `kMax` / 1000 times 1000 fits in int64, and one more microsecond does not.
  Open(TableBuilder(2).Int64("t", {kMax / 1000, kMax / 1000 + 1}), EpochUnit::kMicros);
  EXPECT_EQ(Times(), (std::vector<std::optional<int64_t>>{kMax / 1000 * 1000, kNone}));
}

TEST_F(EventTimeTest, RefusesOtherTypesAndUnknownNames) {
  // A double column is refused for its type, whatever its value.
  const double doubleNull = std::bit_cast<double>(_null_value_bigfloat);
  struct Case {
    TableBuilder table;
    const char* name;
    const char* error;
  };
  const Case cases[] = {
      {TableBuilder(1).Float("t", {1.5f}), "t",
       "column 't' is FLOAT; --time-column needs DATETIME, an ISO 8601 text column or an integer epoch "
       "column"},
      {TableBuilder(1).Double("t", {doubleNull}), "t",
       "column 't' is BIG FLOAT; --time-column needs DATETIME, an ISO 8601 text column or an integer epoch "
       "column"},
      {TableBuilder(1).Double("t", {45.0}, 9), "t",
       "column 't' is LATITUDE; --time-column needs DATETIME, an ISO 8601 text column or an integer epoch "
       "column"},
      {TableBuilder(1).Int32("id", {1}).Classless("t"), "t",
       "column 't' is NULL; --time-column needs DATETIME, an ISO 8601 text column or an integer epoch "
       "column"},
      {TableBuilder(1).Int64("t", {1}), "T", "no column named 'T'"},
      {TableBuilder(1).Int64("t", {1}), "", "no column named ''"},
  };
  for (const Case& c : cases) {
    stream_ = ByteStream(false);
    c.table.AddRecords(stream_);
    ASSERT_TRUE(table_.Load(&stream_, true)) << c.error;
    EventTimeColumn column;
    const Status opened = column.Open(table_, c.name, EpochUnit::kMillis);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.Error().Message(), std::string("--time-column: ") + c.error);
    EXPECT_EQ(opened.Error().status, kExitBadUsage);
    // A failed Open leaves the column without a table, so no row has a time.
    EXPECT_EQ(column.At(0), kNone);
  }
}

TEST_F(EventTimeTest, FirstColumnOfTheNameAndRowsOutsideTheTable) {
  // Two columns share the name "t"; the first one wins, and rows outside the table read as none.
  Open(TableBuilder(1).Int64("t", {5}).Text("t", {"2024-01-31T12:00"}), EpochUnit::kSeconds);
  EXPECT_EQ(column_.Column(), 0);
  EXPECT_EQ(column_.At(0), 5 * kSecond);
  EXPECT_EQ(column_.At(1), kNone);
  EXPECT_EQ(column_.At(-1), kNone);
  std::string text = "unchanged";
  EXPECT_FALSE(column_.ShiftedText(1, 0, text));
  EXPECT_EQ(text, "unchanged");
}

TEST_F(EventTimeTest, ShiftedIsoTextKeepsItsShape) {
  // The shift is 90061.5 s: a day, an hour, a minute and 1.5 seconds.
  const int64_t dayHourMinuteAndAHalf = (86400 + 3600 + 61) * kSecond + kSecond / 2;
  Open(TableBuilder(8).Text("t",
                            {"2024-01-31T23:59:59.5+05:30", "2024-01-31 12:00", "2024-01-31T12:00:00.000Z",
                             "2024-06-30T22:00-0230", "2024-02-28 23:59:59", TableBuilder::NullText(),
                             "2024-01-31T12:00:00.000z", "2262-04-10T23:47:16.854775807Z"}));
  EXPECT_TRUE(column_.RewritesCells());
  // Traced: 23:59:59.5 plus the shift is Feb 2 01:01:01.0, keeping its one fraction digit. Feb 28
  // 23:59:59 passes Feb 29 of 2024 and lands on 01:01:00.5 of Mar 1, which is cut to the second.
  // Lowercase "z" is not parsed, and 2262-04-10 plus a day passes int64.
  EXPECT_EQ(Shifted(dayHourMinuteAndAHalf),
            (std::vector<std::string>{"2024-02-02T01:01:01.0+05:30", "2024-02-01 13:01",
                                      "2024-02-01T13:01:01.500Z", "2024-07-01T23:01-0230",
                                      "2024-03-01 01:01:00", "unchanged", "unchanged", "unchanged"}));
  EXPECT_EQ(Shifted(-dayHourMinuteAndAHalf)[1], "2024-01-30 10:58");  // 10:58:58.5 cut to the minute
}

TEST_F(EventTimeTest, ShiftedEpochKeepsItsUnit) {
  struct Case {
    EpochUnit unit;
    const char* later;    // 100 counts plus 1.5 s
    const char* earlier;  // 100 counts minus 1.5 s
  };
  // In milliseconds, 100 counts is 0.1 s, so +1.5 s gives 1600 and -1.5 s gives -1400.
  const Case cases[] = {{EpochUnit::kSeconds, "101", "98"},
                        {EpochUnit::kMillis, "1600", "-1400"},
                        {EpochUnit::kMicros, "1500100", "-1499900"},
                        {EpochUnit::kNanos, "1500000100", "-1499999900"}};
  for (const Case& c : cases) {
    Open(TableBuilder(2).Int64("t", {100, kMin}), c.unit);
    EXPECT_EQ(Shifted(kSecond * 3 / 2), (std::vector<std::string>{c.later, "unchanged"}));
    EXPECT_EQ(Shifted(-kSecond * 3 / 2), (std::vector<std::string>{c.earlier, "unchanged"}));
  }
  // A part of a count is dropped toward the past, also below zero.
  Open(TableBuilder(1).Int32("t", {0}), EpochUnit::kSeconds);
  EXPECT_EQ(Shifted(-1), std::vector<std::string>{"-1"});
  // 0 plus 999999999 ns floors to 0 seconds.
  EXPECT_EQ(Shifted(kSecond - 1), std::vector<std::string>{"0"});
  // The text is not bound to the column's width.
  Open(TableBuilder(1).Int32("t", {std::numeric_limits<int32_t>::max()}), EpochUnit::kSeconds);
  // 2147483647 + 10 is written in full even though it exceeds int32.
  EXPECT_EQ(Shifted(10 * kSecond), std::vector<std::string>{"2147483657"});
}

TEST_F(EventTimeTest, ShiftBeyondInt64IsRefused) {
  Open(TableBuilder(2).Int64("t", {kMax, kMin + 1}), EpochUnit::kNanos);
  // `kMax` + 1 overflows and is refused, while `kMin` + 1 + 1 is fine. Shifting by -2 refuses the
  // other end.
  EXPECT_EQ(Shifted(1), (std::vector<std::string>{"unchanged", std::to_string(kMin + 2)}));
  EXPECT_EQ(Shifted(-2), (std::vector<std::string>{std::to_string(kMax - 2), "unchanged"}));
  // These two texts are the largest and the smallest instants int64 nanoseconds can hold.
  Open(TableBuilder(2).Text("t", {"2262-04-11T23:47:16.854775807Z", "1677-09-21T00:12:43.145224192Z"}));
  EXPECT_EQ(Shifted(1), (std::vector<std::string>{"unchanged", "1677-09-21T00:12:43.145224193Z"}));
  EXPECT_EQ(Shifted(-1), (std::vector<std::string>{"2262-04-11T23:47:16.854775806Z", "unchanged"}));
}

}  // namespace
}  // namespace Vorla
