/*
 * Tests ParseCommandLine and PathExists against real files in a temporary folder. It covers how
 * the first argument settles the interval, that the first argument is never taken as a path, that
 * a second argument replaces the default, and which paths give the usage outcome. The fixture
 * supplies an existing default path and prepends the program name, so each test lists only the
 * arguments that follow it.
 */
#include "kelvokgen/command_line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/temp_dir.h"

namespace {

// The largest uint64_t, where strtoull saturates for any longer run of digits.
constexpr uint64_t kMaxRate = 18446744073709551615ull;

// Fixture: a temporary folder with an existing table file that serves as the
// default path, unless a test says otherwise.
class CommandLineTest : public testing::Test {
 protected:
  // dir_ is declared before defaultPath_, so the folder exists by the time the file is written
  // into it.
  CommandLineTest() : defaultPath_(dir_.WriteFile("default.vorla", "x")) {}

  std::variant<App::RunInputs, App::UsageOutcome> Parse(std::vector<const char*> args) const {
    return ParseWithDefault(args, defaultPath_);
  }
  static std::variant<App::RunInputs, App::UsageOutcome> ParseWithDefault(std::vector<const char*> args,
                                                                          const std::string& defaultPath) {
    // argv[0] is the program, so the listed arguments start at argv[1], as they do in main.
    args.insert(args.begin(), "kelvokgen");
    return App::ParseCommandLine(static_cast<int>(args.size()), args.data(), defaultPath);
  }

  testsupport::TempDir dir_;
  std::string defaultPath_;
};

App::RunInputs ExpectRun(const std::variant<App::RunInputs, App::UsageOutcome>& outcome) {
  EXPECT_TRUE(std::holds_alternative<App::RunInputs>(outcome));
  // On a usage outcome the failed expectation is recorded, and a zero-rate, empty-path value lets
  // the caller's own checks still run.
  return std::holds_alternative<App::RunInputs>(outcome) ? std::get<App::RunInputs>(outcome)
                                                         : App::RunInputs{0, ""};
}

void ExpectUsage(const std::variant<App::RunInputs, App::UsageOutcome>& outcome) {
  // ASSERT returns from this helper only, so the std::get below never sees the wrong alternative.
  ASSERT_TRUE(std::holds_alternative<App::UsageOutcome>(outcome));
  const App::UsageOutcome& usage = std::get<App::UsageOutcome>(outcome);
  EXPECT_EQ(usage.text,
            "Please pass in a path to an existing .vorla file.\nUsage: ./kelvokgen [updateRate] [path]");
  EXPECT_EQ(usage.exitStatus, 1);
}

TEST_F(CommandLineTest, NoArgumentsGiveDefaults) {
  const App::RunInputs inputs = ExpectRun(Parse({}));
  EXPECT_EQ(inputs.updateRate, 100u);
  EXPECT_EQ(inputs.path, defaultPath_);
}

TEST_F(CommandLineTest, FirstArgumentSettlesTheInterval) {
  const struct {
    const char* arg;
    uint64_t rate;
  } cases[] = {
      {"5", 10},
      {"0", 10},
      {"9", 10},
      {"10", 10},
      {"11", 11},
      {"250", 250},
      {"000250", 250},
      {"+7", 10},
      {"+250", 250},
      {"+", 10},  // accepted by the integer test, converts to 0
      {"-20", 100},
      {"-0", 100},
      {"-", 100},
      {"2.5", 100},
      {"abc", 100},
      {"", 100},
      {" 20", 100},
      {"20ms", 100},
      {"18446744073709551615", kMaxRate},
      {"18446744073709551616", kMaxRate},
      {"99999999999999999999999999999999999999", kMaxRate},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arg);
    const App::RunInputs inputs = ExpectRun(Parse({c.arg}));
    // Every case yields a run; a first argument that is not an interval only leaves the default
    // rate.
    EXPECT_EQ(inputs.updateRate, c.rate);
    // The first argument is never a path.
    EXPECT_EQ(inputs.path, defaultPath_);
  }
}

TEST_F(CommandLineTest, FirstArgumentIsNeverAPath) {
  const std::string existing = dir_.WriteFile("table.vorla", "x");
  const std::string missingDefault = dir_.File("no-default.vorla");
  // Even an existing file given as the first argument is read as an interval, so the missing
  // default still gives usage.
  ExpectUsage(ParseWithDefault({existing.c_str()}, missingDefault));
  ExpectUsage(ParseWithDefault({"abc"}, missingDefault));
  ExpectUsage(ParseWithDefault({"250"}, missingDefault));
}

TEST_F(CommandLineTest, MissingDefaultPathGivesUsage) {
  // With no arguments, only the default path is checked.
  ExpectUsage(ParseWithDefault({}, dir_.File("gone")));
}

TEST_F(CommandLineTest, SecondArgumentReplacesTheDefault) {
  const std::string table = dir_.WriteFile("table.vorla", "x");
  const App::RunInputs inputs = ExpectRun(Parse({"250", table.c_str()}));
  EXPECT_EQ(inputs.updateRate, 250u);
  EXPECT_EQ(inputs.path, table);
}

TEST_F(CommandLineTest, ArgumentsAfterTheSecondAreIgnored) {
  const std::string table = dir_.WriteFile("table.vorla", "x");
  // The third and fourth arguments would fail if they were checked; that they do not shows they
  // are ignored.
  const App::RunInputs inputs = ExpectRun(Parse({"20", table.c_str(), "missing", "-x"}));
  EXPECT_EQ(inputs.updateRate, 20u);
  EXPECT_EQ(inputs.path, table);
}

TEST_F(CommandLineTest, ExistingDirectoryPasses) {
  const std::string folder = dir_.Path().string();
  // PathExists accepts directories as well as regular files.
  EXPECT_EQ(ExpectRun(Parse({"20", folder.c_str()})).path, folder);
}

// Every second argument that does not exist gives the usage outcome, even
// though the default path exists: the default is not tried then.
TEST_F(CommandLineTest, MissingSecondPathGivesUsage) {
  namespace fs = std::filesystem;
  const std::string file = dir_.WriteFile("plain", "x");
  // This link's target is absent, and exists() follows links, so the link counts as missing.
  fs::create_symlink(dir_.File("nowhere"), dir_.File("dangling"));
  // These two links point at each other, so neither ever resolves.
  fs::create_symlink(dir_.File("loop-b"), dir_.File("loop-a"));
  fs::create_symlink(dir_.File("loop-a"), dir_.File("loop-b"));
  const std::string tooLong = dir_.File(std::string(5000, 'n'));
  const std::string missing[] = {
      dir_.File("missing.vorla"), "", dir_.File("dangling"),
      // The status query fails for a reason other than absence in the next two
      // (a symbolic link loop, a name over the system's limit).
      dir_.File("loop-a"), tooLong,
      file + "/child",  // a path through a regular file
  };
  for (const std::string& path : missing) {
    SCOPED_TRACE(path.substr(0, 200));
    ExpectUsage(Parse({"20", path.c_str()}));
  }
}

TEST_F(CommandLineTest, SymbolicLinkToAFilePasses) {
  // exists() follows the link to the existing default file, and the link text itself is kept as
  // the path.
  std::filesystem::create_symlink(defaultPath_, dir_.File("link"));
  const std::string link = dir_.File("link");
  EXPECT_EQ(ExpectRun(Parse({"20", link.c_str()})).path, link);
}

TEST(PathExists, ReportsFilesAndDirectories) {
  testsupport::TempDir dir;
  EXPECT_TRUE(App::PathExists(dir.WriteFile("f", "")));
  EXPECT_TRUE(App::PathExists(dir.Path().string()));
  EXPECT_FALSE(App::PathExists(dir.File("absent")));
  // An empty path never exists.
  EXPECT_FALSE(App::PathExists(""));
}

}  // namespace
