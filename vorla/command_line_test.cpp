// The command line read into each subcommand's options: names of a fixed set read into their
// values, the delimiter's spellings, and kcat's short options.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "vorla/import_command.h"
#include "vorla/stream_command.h"

namespace Vorla {
namespace {

// Parses `args` (after the program name) into a fresh app holding both subcommands. False when
// the command line is refused.
class CommandLineTest : public testing::Test {
 protected:
  bool Parse(std::vector<std::string> args) {
    CLI::App app;
    AddImportCommand(app, import_);
    AddStreamCommand(app, stream_);
    // Without the reversal CLI11 would read "in.csv" or "t.vorla" first and the subcommand name
    // last.
    std::reverse(args.begin(), args.end());  // CLI11 takes the arguments last first
    try {
      // CLI11's --help request is itself a ParseError, so a command line asking for help also
      // makes Parse return false.
      app.parse(args);
    } catch (const CLI::ParseError&) {
      return false;
    }
    return true;
  }
  bool Import(const std::vector<std::string>& options) {
    // The two positional arguments, input then output, are always supplied, so each test varies
    // only the options after them.
    std::vector<std::string> args{"import", "in.csv", "out.vorla"};
    args.insert(args.end(), options.begin(), options.end());
    return Parse(args);
  }
  bool Stream(const std::vector<std::string>& options) {
    std::vector<std::string> args{"stream", "t.vorla"};
    args.insert(args.end(), options.begin(), options.end());
    return Parse(args);
  }

  // Every Parse writes into these same two members and nothing resets them between calls, so a
  // value a test does not give again keeps what an earlier parse set.
  ImportOptions import_;
  StreamOptions stream_;
};

// Both "json" and "jsonl" select kJson; names match exactly, so "JSON" and the empty name are
// refused.
TEST_F(CommandLineTest, FormatNamesReadIntoTheirEncoders) {
  const struct {
    const char* name;
    RowFormat::Format format;
  } cases[] = {{"messages", RowFormat::Format::kMessages},
               {"json", RowFormat::Format::kJson},
               {"jsonl", RowFormat::Format::kJson},
               {"csv", RowFormat::Format::kCsv}};
  for (const auto& c : cases) {
    ASSERT_TRUE(Stream({"--format", c.name})) << c.name;
    EXPECT_EQ(stream_.format, c.format) << c.name;
  }
  for (const char* wrong : {"xml", "JSON", ""}) EXPECT_FALSE(Stream({"--format", wrong})) << wrong;
}

TEST_F(CommandLineTest, TimeUnitsAreTheFourNames) {
  const struct {
    const char* name;
    EpochUnit unit;
  } cases[] = {{"s", EpochUnit::kSeconds}, {"ms", EpochUnit::kMillis}, {"us", EpochUnit::kMicros}, {"ns", EpochUnit::kNanos}};
  for (const auto& c : cases) {
    ASSERT_TRUE(Stream({"--time-unit", c.name})) << c.name;
    EXPECT_EQ(stream_.timeUnit, c.unit) << c.name;
  }
  // The match is exact with no trimming or case folding, so "S" and "ns " with a trailing space
  // are refused like unknown words.
  for (const char* wrong : {"S", "sec", "msec", "m", "ns "}) EXPECT_FALSE(Stream({"--time-unit", wrong})) << wrong;
}

TEST_F(CommandLineTest, AnInputFormatIsTakenFromTheNameUnlessGiven) {
  ASSERT_TRUE(Import({}));
  // With no --input-format the option stays unset rather than taking a default, leaving the choice
  // to whatever reads the file name.
  EXPECT_FALSE(import_.inputFormat.has_value());
  ASSERT_TRUE(Import({"--input-format", "jsonl"}));
  EXPECT_EQ(import_.inputFormat, InputFormat::kJsonl);
  EXPECT_FALSE(Import({"--input-format", "xml"}));
}

TEST_F(CommandLineTest, DelimitersAreOneCharacterOrATab) {
  const struct {
    const char* given;
    char delimiter;
  } accepted[] = {{";", ';'}, {"\t", '\t'}, {"\\t", '\t'}, {"tab", '\t'}, {"|", '|'}};
  for (const auto& c : accepted) {
    ASSERT_TRUE(Import({"--delimiter", c.given})) << c.given;
    EXPECT_EQ(import_.delimiter, c.delimiter) << c.given;
  }
  // Refused: the empty string, more than one character, the quote character, line breaks, and
  // "TAB", since the word is matched case-sensitively.
  for (const char* refused : {"", ";;", "\"", "\n", "\r", "TAB"}) {
    EXPECT_FALSE(Import({"--delimiter", refused})) << refused;
  }
}

TEST_F(CommandLineTest, KcatsShortOptionsAreTheLongOnes) {
  ASSERT_TRUE(Stream({"-b", "h1:9092,h2:9092", "-t", "events", "-p", "3", "-c", "20"}));
  EXPECT_EQ(stream_.connect.brokers, "h1:9092,h2:9092");
  EXPECT_EQ(stream_.topic, "events");
  EXPECT_EQ(stream_.partition, 3);
  // count is unsigned, hence the 20u.
  EXPECT_EQ(stream_.count, 20u);
}

// -X and -z are kept in the order given, -z as compression.type, so that the later one wins.
TEST_F(CommandLineTest, SettingsAndCompressionKeepTheirOrder) {
  // "-Xacks=all" shows that -X also takes its value joined to the flag; -F sets only configPath
  // and adds nothing to properties.
  ASSERT_TRUE(Stream({"-X", "linger.ms=5", "-z", "gzip", "-F", "v.conf", "-X", "compression.type=lz4",
                      "--compression", "zstd", "-Xacks=all"}));
  EXPECT_EQ(stream_.connect.properties,
            (std::vector<std::string>{"linger.ms=5", "compression.type=gzip", "compression.type=lz4",
                                      "compression.type=zstd", "acks=all"}));
  EXPECT_EQ(stream_.connect.configPath, "v.conf");
  // brokers stays unset when no -b or --brokers is given, so other sources can supply it.
  EXPECT_FALSE(stream_.connect.brokers.has_value());
  for (const char* codec : {"none", "gzip", "snappy", "lz4", "zstd"}) {
    // The reset is needed because properties is a list that would keep the previous codec's entry
    // and fail the single-element comparison.
    stream_ = {};
    ASSERT_TRUE(Stream({"-z", codec})) << codec;
    EXPECT_EQ(stream_.connect.properties, std::vector<std::string>{std::string("compression.type=") + codec});
  }
  for (const char* wrong : {"brotli", "GZIP", ""}) EXPECT_FALSE(Stream({"-z", wrong})) << wrong;
}

}  // namespace
}  // namespace Vorla
