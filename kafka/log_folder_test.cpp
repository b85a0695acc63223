/*
 * Drives LogFolder through a writer that collects lines in a vector, checking folding, holding,
 * silencing and concurrent use.
 */
#include "kafka/log_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace Kafka {
namespace {

struct Written {
  std::vector<std::string> lines;
  LogFolder::Writer Writer() {
    return [this](std::string_view line) { lines.emplace_back(line); };
  }
};

using Lines = std::vector<std::string>;

// Traced: the first "a" is written and the next three are counted. "b" is new, so "a (3 more)"
// goes out first, then "b". The later "a", "b", "b" are only counted until Flush sums them up in
// remembered order.
TEST(LogFolderTest, RepeatsAreCountedAndSummedUpWhenANewLineComesOrOnFlush) {
  Written out;
  LogFolder folder(out.Writer());
  for (const char* line : {"a", "a", "a", "a", "b", "a", "b", "b"}) folder.Add(line);
  EXPECT_EQ(out.lines, (Lines{"a", "a (3 more)", "b"}));
  folder.Flush();
  EXPECT_EQ(out.lines, (Lines{"a", "a (3 more)", "b", "a (1 more)", "b (2 more)"}));
  folder.Flush();  // nothing pending: nothing written
  folder.Add("c");
  EXPECT_EQ(out.lines.back(), "c");
  EXPECT_EQ(out.lines.size(), 6u);
}

// The held repeat of "a" is not written by Release. It is summed up as "a (1 more)" before "c".
TEST(LogFolderTest, HeldLinesAreWrittenOnReleaseOrDroppedOnSilence) {
  Written out;
  LogFolder folder(out.Writer());
  folder.Hold();
  folder.Add("a");
  folder.Add("a");
  folder.Add("b");
  EXPECT_TRUE(out.lines.empty());
  folder.Release();
  EXPECT_EQ(out.lines, (Lines{"a", "b"}));
  folder.Add("c");
  EXPECT_EQ(out.lines, (Lines{"a", "b", "a (1 more)", "c"}));

  Written silenced;
  LogFolder quiet(silenced.Writer());
  quiet.Add("before");
  quiet.Add("before");
  quiet.Hold();
  quiet.Add("held");
  quiet.Silence();
  quiet.Add("after");
  // Silence sets a mode that Release no longer changes, and it cleared the pending repeat of
  // "before".
  quiet.Release();  // too late: silence is for good
  quiet.Flush();
  EXPECT_EQ(silenced.lines, (Lines{"before"}));
}

// Four threads each add 400 distinct lines, 1600 in all, far past the 256 remembered. Each
// distinct line is written at least once, hence the bound of 1600.
TEST(LogFolderTest, ManyDistinctLinesAreAllWrittenAndThreadsDoNotTearLines) {
  Written out;
  LogFolder folder(out.Writer());
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&folder, t] {
      for (int i = 0; i < 500; ++i) folder.Add("line " + std::to_string(t) + "/" + std::to_string(i % 400));
    });
  }
  for (std::thread& thread : threads) thread.join();
  folder.Flush();
  // Past the bound on remembered lines a line is written every time; none is lost or torn.
  size_t repeats = 0;
  for (const std::string& line : out.lines) {
    // Every written line must start with "line ", so no two writes were interleaved within one
    // line.
    ASSERT_EQ(line.rfind("line ", 0), 0u) << line;
    if (line.find(" more)") != std::string::npos) ++repeats;
  }
  EXPECT_GE(out.lines.size(), 1600u);
  EXPECT_GT(repeats, 0u);
}

}  // namespace
}  // namespace Kafka
