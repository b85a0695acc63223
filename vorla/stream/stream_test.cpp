// vorla stream as its command line runs it, to standard output (--dry-run): what it prints and
// the status it ends with.
#include "vorla/stream/stream.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "bytestream/byte_stream.h"
#include "testing/capture.h"
#include "testing/table_builder.h"
#include "testing/temp_dir.h"
#include "testing/text_outside_heap.h"

namespace Vorla {
namespace {

using testsupport::TableBuilder;

constexpr int64_t kSecond = 1000000000;

// Whether `text` is `pattern` with each '#' standing for a number (one digit or more, a point
// among them).
bool MatchesWithNumbers(std::string_view text, std::string_view pattern) {
  const auto digit = [](char c) { return (c >= '0' && c <= '9') || c == '.'; };
  size_t at = 0;
  for (const char expected : pattern) {
    if (expected != '#') {
      if (at == text.size() || text[at++] != expected) return false;
      continue;
    }
    const size_t start = at;
    while (at < text.size() && digit(text[at])) ++at;
    if (at == start) return false;
  }
  return at == text.size();
}

struct Ran {
  int status;
  std::string out;
  std::string err;
};

// A table of three rows: an id, a name, a DATETIME a second apart and a FLOAT; a dry run of two
// unpaced messages, unless a test changes the options.
class StreamTest : public testing::Test {
 protected:
  StreamTest() {
    const int64_t t0 = 1706702400 * kSecond;
    options_.path = dir_.WriteFile("t.vorla", TableBuilder(3)
                                                  .Int32("id", {1, 2, 3})
                                                  .Text("name", {"a", "b", "c"})
                                                  .DateTime("when", {t0, t0 + kSecond, t0 + 2 * kSecond}, "")
                                                  .Float("x", {0.5f, 1.5f, 2.5f})
                                                  .FileBytes());
    options_.dryRun = true;
    options_.count = 2;
    options_.intervalMs = 0;
  }

  Ran Stream(const StreamOptions& options) {
    Ran ran{};
    const testsupport::Captured printed =
        testsupport::CaptureOutput([&] { ran.status = RunStream(options); });
    ran.out = printed.out;
    ran.err = printed.err;
    return ran;
  }

  testsupport::TempDir dir_;
  StreamOptions options_;
};

// Whatever is wrong is found before anything is sent, and told in one line; a wrong command
// line ends with status 2, a table that cannot be used with status 1.
TEST_F(StreamTest, RefusalsAreOneLineBeforeAnythingIsSent) {
  const struct {
    const char* name;
    std::function<void(StreamOptions&)> change;
    std::string line;  // {path}: the table file's path
    int status;
  } cases[] = {
      {"rate", [](StreamOptions& o) { o.rate = 0; },
       "--rate: expected a positive finite number of messages per second", 2},
      {"rate range", [](StreamOptions& o) { o.rate = 1e13; }, "--rate: outside 0.000001 to 10^12", 2},
      {"speed", [](StreamOptions& o) { o.speed = -1; }, "--speed: expected a positive finite factor", 2},
      {"speed range", [](StreamOptions& o) { o.speed = 1e-7; }, "--speed: outside 0.000001 to 10^12", 2},
      {"speed alone", [](StreamOptions& o) { o.speed = 2; }, "--speed needs --time-column", 2},
      {"live alone", [](StreamOptions& o) { o.live = true; }, "--live needs --time-column", 2},
      {"max gap alone", [](StreamOptions& o) { o.maxGapMs = 5; }, "--max-gap needs --speed", 2},
      {"max gap too long",
       [](StreamOptions& o) {
         o.timeColumn = "when";
         o.speed = 1;
         o.maxGapMs = UINT64_MAX / 1000;
       },
       "--max-gap: too long", 2},
      {"partition", [](StreamOptions& o) { o.partition = -1; },
       "--partition: expected a partition number from 0", 2},
      {"missing file", [](StreamOptions& o) { o.path += ".missing"; }, "{path}: no such file", 1},
      {"no rows",
       [this](StreamOptions& o) {
         o.path = dir_.WriteFile("empty.vorla", TableBuilder(0).Int32("id", {}).FileBytes());
       },
       "{path}: the table has no rows", 1},
      {"start", [](StreamOptions& o) { o.start = 3; }, "--start 3 is outside rows 0 to 2", 2},
      {"instance", [](StreamOptions& o) { o.instance = "3/3"; },
       "--instance: expected I/N with 0 <= I < N, got '3/3'", 2},
      {"start at", [](StreamOptions& o) { o.startAt = "soon"; },
       "--start-at: expected epoch milliseconds or an ISO 8601 date-time, got 'soon'", 2},
      {"start at far", [](StreamOptions& o) { o.startAt = "2000-01-01T00:00:00Z"; },
       "--start-at: 2000-01-01T00:00:00Z is more than 7 days from now", 2},
      {"key", [](StreamOptions& o) { o.keyColumn = "nope"; }, "--key: no column named 'nope'", 2},
      {"header form", [](StreamOptions& o) { o.headers = {"name"}; }, "--header name: expected NAME=COLUMN",
       2},
      {"header name", [](StreamOptions& o) { o.headers = {"=name"}; }, "--header =name: expected NAME=COLUMN",
       2},
      {"header column",
       [](StreamOptions& o) {
         o.headers = {"h=id", "h=nope"};
       },
       "--header h=nope: no column named 'nope'", 2},
      {"time column", [](StreamOptions& o) { o.timeColumn = "nope"; },
       "--time-column: no column named 'nope'", 2},
      {"time column type", [](StreamOptions& o) { o.timeColumn = "x"; },
       "--time-column: column 'x' is FLOAT; --time-column needs DATETIME, an ISO 8601 text column or an "
       "integer epoch column",
       2},
      {"setting",
       [](StreamOptions& o) {
         o.dryRun = false;
         o.connect.properties = {"linger.ms"};
       },
       "-X linger.ms: expected property=value", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StreamOptions options = options_;
    c.change(options);
    const Ran ran = Stream(options);
    EXPECT_EQ(ran.status, c.status);
    EXPECT_EQ(ran.out, "");
    std::string line = c.line;
    if (const size_t at = line.find("{path}"); at != std::string::npos) line.replace(at, 6, options.path);
    EXPECT_EQ(ran.err, "vorla stream: " + line + "\n");
  }
}

TEST_F(StreamTest, TheEnvironmentNamesTheInstanceWhenTheOptionDoesNot) {
  ASSERT_EQ(setenv("VORLA_INSTANCE", "2/2", 1), 0);
  const Ran refused = Stream(options_);
  StreamOptions given = options_;
  given.instance = "1/2";
  const Ran option = Stream(given);
  unsetenv("VORLA_INSTANCE");
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.err, "vorla stream: VORLA_INSTANCE: expected I/N with 0 <= I < N, got '2/2'\n");
  EXPECT_EQ(option.status, 0) << option.err;
}

// The statistics file is created before anything is sent, once the run is sure to start: a path
// that cannot take it ends the run at once. A file that takes nothing fails only when it is written, at the end.
TEST_F(StreamTest, TheStatisticsFileIsCreatedBeforeAnythingIsSent) {
  StreamOptions options = options_;
  options.statsPath = dir_.File("missing/s.json");
  const Ran refused = Stream(options);
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, "vorla stream: --stats " + options.statsPath +
                             ": cannot create the file: No such file or directory\n");

  options.statsPath = "/dev/full";
  const Ran full = Stream(options);
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(std::count(full.out.begin(), full.out.end(), '\n'), 2);
  EXPECT_TRUE(full.err.ends_with("unparsed time 0\nvorla stream: --stats /dev/full: cannot write the file\n"))
      << full.err;

  options.statsPath = dir_.File("s.json");
  EXPECT_EQ(Stream(options).status, 0);
  EXPECT_TRUE(testsupport::ReadFile(options.statsPath).starts_with("{\"sent\":2,\"delivered\":2,"));

  // A run refused before it sends (here its producer) leaves no file behind.
  options.statsPath = dir_.File("refused.json");
  options.dryRun = false;
  options.connect.properties = {"no.such.setting=1"};
  EXPECT_EQ(Stream(options).status, 2);
  EXPECT_FALSE(std::filesystem::exists(options.statsPath));
}

// The summary: counts and rate, then the measures and the event-time counts, each on its own line.
TEST_F(StreamTest, ASummaryOfTwoLines) {
  StreamOptions options = options_;
  options.count = 4;
  options.keyColumn = "id";
  const Ran ran = Stream(options);
  EXPECT_EQ(ran.status, 0);
  EXPECT_EQ(std::count(ran.out.begin(), ran.out.end(), '\n'), 4);
  EXPECT_TRUE(
      MatchesWithNumbers(ran.err,
                         "vorla stream: sent 4, delivered 4, failed 0, undelivered 0 in # s (# msg/s, "
                         "mean interval # ms)\n"
                         "vorla stream: lateness none; delivery latency none; out of order 0, "
                         "unparsed time 0\n"))
      << ran.err;
}

// A row with a cell that cannot be read ends the run after the rows before it, with the summary
// and then the row's line: status 1.
TEST_F(StreamTest, ARowThatCannotBeReadEndsTheRun) {
  ByteStream stream(false);
  testsupport::AddTableWithTextOutsideTheHeap(stream);
  std::string bytes(stream.GetStreamSize(), '\0');
  stream.GetStream(bytes.data());
  StreamOptions options = options_;
  options.path = dir_.WriteFile("bad.vorla", bytes);
  options.format = RowFormat::Format::kJson;
  options.start = 1;
  options.count = 5;
  const Ran ran = Stream(options);
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.out,
            "{\"timestamp\":null,\"key\":null,\"headers\":{},\"value\":\"{\\\"t\\\":\\\"cd\\\"}\"}\n");
  EXPECT_TRUE(ran.err.starts_with("vorla stream: sent 1, delivered 1, failed 0, undelivered 0 ")) << ran.err;
  EXPECT_TRUE(ran.err.ends_with(
      "; out of order 0, unparsed time 0\nvorla stream: row 0 has a cell that cannot be read\n"))
      << ran.err;
}

}  // namespace
}  // namespace Vorla
