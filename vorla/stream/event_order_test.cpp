#include "vorla/stream/event_order.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "bytestream/byte_stream.h"
#include "table/mini_frad.h"
#include "testing/table_builder.h"

namespace Vorla {
namespace {

constexpr int64_t kNoTime = std::numeric_limits<int64_t>::min();  // the null of a BIG INT cell
constexpr long kNextPass = -1;  // in a sending order: the next row starts another pass

// Rows sent in `order` from a table whose nanosecond epoch column holds `times`; what was counted.
EventTimeCounts Counted(const std::vector<int64_t>& times, const std::vector<long>& order) {
  ByteStream stream(false);
  testsupport::TableBuilder(static_cast<int64_t>(times.size())).Int64("t", times).AddRecords(stream);
  MiniFrad table;
  EXPECT_TRUE(table.Load(&stream, true));
  EventTimeColumn column;
  EXPECT_TRUE(column.Open(table, "t", EpochUnit::kNanos));
  EventOrder events(column);
  for (const long row : order) {
    if (row == kNextPass) {
      events.NextPass();
    } else {
      const std::optional<int64_t> time = events.Next(row);
      EXPECT_EQ(time, times[row] == kNoTime ? std::nullopt : std::optional<int64_t>(times[row])) << row;
    }
  }
  return events.Counts();
}

// A row is out of order when its time is earlier than the latest of its pass (not merely the
// row before it); a row without a time is counted as such and leaves the latest as it was.
TEST(EventOrder, CountsMissingAndBackwardTimes) {
  const struct {
    const char* name;
    std::vector<int64_t> times;
    std::vector<long> order;
    uint64_t outOfOrder;
    uint64_t unparsedTime;
  } cases[] = {
      {"in order, equal times included", {100, 200, 200, 300}, {0, 1, 2, 3}, 0, 0},
      {"backwards rows against the latest", {100, 200, 150, 199, 200, 300}, {0, 1, 2, 3, 4, 5}, 2, 0},
      {"rows without a time", {kNoTime, 0, kNoTime, 50, kNoTime}, {0, 1, 2, 3, 4}, 0, 3},
      {"a missing time does not reset the latest", {100, kNoTime, 50}, {0, 1, 2}, 1, 1},
      {"each pass starts afresh", {0, 10, 30}, {0, 1, 2, kNextPass, 0, 1, 2, kNextPass, 0}, 0, 0},
      {"a pass started past the first row", {0, 10, 30}, {1, 2, kNextPass, 0, 1}, 0, 0},
      {"out of order in every pass", {10, 5}, {0, 1, kNextPass, 0, 1, kNextPass, 0, 1}, 3, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const EventTimeCounts counts = Counted(c.times, c.order);
    EXPECT_EQ(counts.outOfOrder, c.outOfOrder);
    EXPECT_EQ(counts.unparsedTime, c.unparsedTime);
  }
}

}  // namespace
}  // namespace Vorla
