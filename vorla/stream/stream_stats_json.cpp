// JSON text of a stream run's statistics (see stream_stats_json.h).
#include "vorla/stream/stream_stats_json.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace Vorla {

namespace {

// Builds the JSON in one string. Each appender returns *this so calls chain, and Take moves the
// result out.
class JsonText {
 public:
  // `"name":`, after a comma unless it opens an object or a line (lines end with their comma).
  JsonText& Key(const char* name) {
    // Raw(",\n") puts a line's comma before its newline, so a key right after '{' or a newline
    // gets none. After "sent":1, the next key gets ','.
    if (!text_.empty() && text_.back() != '{' && text_.back() != '\n') text_ += ',';
    text_ += '"';
    text_ += name;
    text_ += "\":";
    return *this;
  }
  JsonText& Raw(const char* text) {
    text_ += text;
    return *this;
  }
  JsonText& Count(uint64_t value) {
    char digits[24];
    // 24 bytes hold the 20 digits of the largest uint64_t. to_chars returns the end of what it
    // wrote.
    text_.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
    return *this;
  }
  // Nanoseconds as milliseconds with three decimals, rounded half up to the microsecond.
  JsonText& Milliseconds(std::optional<int64_t> ns) {
    if (!ns) return Raw("null");
    // Negative durations count as 0. For example, 123456789 + 500 = 123457289, which divided by
    // 1000 gives 123457 µs, printed as 123 and .457.
    const uint64_t micros = (static_cast<uint64_t>(*ns > 0 ? *ns : 0) + 500) / 1000;
    Count(micros / 1000);
    const unsigned fraction = static_cast<unsigned>(micros % 1000);
    // The fraction always has three digits with leading zeros, so 5 µs past a millisecond gives
    // ".005".
    const char decimals[] = {'.', static_cast<char>('0' + fraction / 100), static_cast<char>('0' + fraction / 10 % 10),
                             static_cast<char>('0' + fraction % 10), '\0'};
    return Raw(decimals);
  }
  JsonText& Seconds(double seconds) {
    if (!std::isfinite(seconds)) return Raw("null");
    char digits[400];  // room for the longest fixed rendering of a double
    // Fixed notation with precision 3 always gives three decimals, so 2.25 prints as 2.250.
    text_.append(digits, std::to_chars(digits, digits + sizeof digits, seconds, std::chars_format::fixed, 3).ptr);
    return *this;
  }
  // {"p50":A,"p99":B,"max":C} of a histogram, nulls when it is empty.
  JsonText& Percentiles(const LatencyHistogram& histogram) {
    const bool empty = histogram.Count() == 0;
    // Percentile and Max are still called on an empty histogram, but their results are replaced by
    // null.
    const auto value = [&](int64_t ns) { return empty ? std::nullopt : std::optional<int64_t>(ns); };
    Raw("{").Key("p50").Milliseconds(value(histogram.Percentile(0.5)));
    Key("p99").Milliseconds(value(histogram.Percentile(0.99)));
    return Key("max").Milliseconds(value(histogram.Max())).Raw("}");
  }

  std::string Take() { return std::move(text_); }

 private:
  std::string text_;
};

}  // namespace

// Lays out the lines in the order the header shows, one Key call per field. The per-second rows
// come from PerSecond, which closes no second.
std::string StreamStatsJson(const StreamTotals& totals, const StreamStats& stats, const EventTimeCounts& eventTimes) {
  JsonText json;
  json.Raw("{").Key("sent").Count(totals.sent).Key("delivered").Count(totals.delivered);
  json.Key("failed").Count(totals.failed).Key("undelivered").Count(totals.undelivered);
  json.Key("seconds").Seconds(totals.seconds).Key("sending_seconds").Seconds(totals.sendingSeconds).Raw(",\n");
  json.Key("lateness_ms").Percentiles(stats.Lateness()).Raw(",\n");
  json.Key("delivery_latency_ms").Percentiles(stats.DeliveryLatency()).Raw(",\n");
  json.Key("out_of_order").Count(eventTimes.outOfOrder).Key("unparsed_time").Count(eventTimes.unparsedTime);
  json.Raw(",\n");
  json.Key("per_second").Raw("[");
  const std::vector<SecondStats> rows = stats.PerSecond();
  for (size_t i = 0; i < rows.size(); ++i) {
    const SecondStats& row = rows[i];
    // Each row is preceded by a newline, and each one after the first also by a comma, so rows sit
    // one per line.
    json.Raw(i == 0 ? "\n{" : ",\n{").Key("second").Count(row.second).Key("sent").Count(row.sent);
    json.Key("delivered").Count(row.delivered).Key("failed").Count(row.failed);
    json.Key("lateness_p99_ms").Milliseconds(row.latenessP99Ns).Raw("}");
  }
  // With no rows the array closes as "[]" on the same line. Otherwise "]" goes on a line of its
  // own.
  json.Raw(rows.empty() ? "]}\n" : "\n]}\n");
  return json.Take();
}

}  // namespace Vorla
