/*
 * Tests ParseCsv and AppendCsvField through a sink that collects each record as a vector of
 * strings, showing an absent field as "<null>". Table cases cover RFC 4180 quoting, line ends, the
 * byte-order mark, kept spaces and blank lines. Other tests check another delimiter and that
 * malformed quoting fails with the record number but not `stopped`. They also check that a sink
 * returning false stops a large parse early, and that AppendCsvField quotes only when it must.
 */
#include "vorla/csv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records as parsed; an absent (null) field shows as "<null>".
struct Collected {
  // Starts with one empty record for the first fields. Each EndRecord opens the next, so after the
  // parse the trailing, always empty, record is removed.
  std::vector<std::vector<std::string>> records{{}};
  // The number of completed records after which EndRecord returns false; SIZE_MAX never stops.
  size_t stopAfterRecords = SIZE_MAX;
};

Vorla::CsvResult Parse(std::string_view text, Collected& out, char delimiter = ',') {
  const Vorla::CsvSink sink{
      &out,
      [](void* c, const Vorla::CsvField& f) {
        static_cast<Collected*>(c)->records.back().push_back(f.present ? std::string(f.text) : "<null>");
        return true;
      },
      [](void* c) {
        auto* collected = static_cast<Collected*>(c);
        collected->records.emplace_back();
        // Completed records are size minus one. With stopAfterRecords 2, the first call gives 1 <
        // 2 (go on) and the second gives 2 < 2 (stop).
        return collected->records.size() - 1 < collected->stopAfterRecords;
      }};
  const Vorla::CsvResult result = Vorla::ParseCsv(text, delimiter, sink);
  // Drops the open record left by the last EndRecord, or by the initial state when no record
  // completed.
  out.records.pop_back();
  return result;
}

using Records = std::vector<std::vector<std::string>>;

TEST(ParseCsv, ReadsRfc4180Records) {
  const struct {
    const char* name;
    std::string text;
    Records records;
  } cases[] = {
      {"plain", "a,b\n1,2\n", {{"a", "b"}, {"1", "2"}}},
      {"no final line end", "a,b\n1,2", {{"a", "b"}, {"1", "2"}}},
      {"crlf", "a,b\r\n1,2\r\n", {{"a", "b"}, {"1", "2"}}},
      {"quoted delimiter", "\"x,y\",z\n", {{"x,y", "z"}}},
      {"doubled quotes", "\"say \"\"hi\"\"\",z\n", {{"say \"hi\"", "z"}}},
      {"line breaks inside quotes", "\"l1\nl2\r\nl3\",z\n", {{"l1\nl2\r\nl3", "z"}}},
      {"byte-order mark", "\xEF\xBB\xBFid,v\n1,2\n", {{"id", "v"}, {"1", "2"}}},
      {"spaces kept", " a , b \n", {{" a ", " b "}}},
      {"empty unquoted is null, quoted is empty",
       "a,,\"\"\n,x,\n",
       {{"a", "<null>", ""}, {"<null>", "x", "<null>"}}},
      {"blank lines are no records", "a\n\n\nb\n", {{"a"}, {"b"}}},
      {"utf-8 and bytes kept", "\xC3\xA9t\xC3\xA9,\x01\n", {{"\xC3\xA9t\xC3\xA9", "\x01"}}},
      {"nothing", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Collected got;
    const Vorla::CsvResult result = Parse(c.text, got);
    EXPECT_TRUE(result.ok) << result.error;
    EXPECT_EQ(got.records, c.records);
    // result.records counts only records whose EndRecord returned true, so it matches the
    // collected count.
    EXPECT_EQ(result.records, c.records.size());
  }
}

TEST(ParseCsv, OtherDelimiter) {
  Collected got;
  ASSERT_TRUE(Parse("a;\"b;c\";d,e\n", got, ';').ok);
  EXPECT_EQ(got.records, (Records{{"a", "b;c", "d,e"}}));
}

TEST(ParseCsv, MalformedQuotingFailsWithTheRecordNumber) {
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"quote inside an unquoted field", "a,b\nx\"y,z\n"},
      {"text after the closing quote", "a,b\n\"x\"y,z\n"},
      {"unterminated quote", "a,b\n\"open,z\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Collected got;
    const Vorla::CsvResult result = Parse(c.text, got);
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.stopped);
    // Each bad line is the second record, and one record completed before it, so the message names
    // record 2.
    EXPECT_NE(result.error.find("record 2"), std::string::npos) << result.error;
  }
}

TEST(ParseCsv, SinkStopsTheParse) {
  std::string text;
  // 200000 lines of 6 bytes are 1,200,000 bytes, more than one 1 MiB piece. Stopping inside the
  // first piece therefore leaves records unparsed.
  for (int i = 0; i < 200000; ++i) text += "1,2,3\n";
  Collected got;
  got.stopAfterRecords = 2;
  const Vorla::CsvResult result = Parse(text, got);
  EXPECT_FALSE(result.ok);
  EXPECT_TRUE(result.stopped);
  // Stops within the first piece handed to the parser, well before the end.
  EXPECT_LT(got.records.size(), 200000u);
}

// Quotes inside a quoted field are doubled. Leading and trailing spaces alone do not force
// quoting.
TEST(AppendCsvField, QuotesOnlyWhenNeeded) {
  const struct {
    std::string text;
    const char* written;
  } cases[] = {
      {"plain", "plain"},       {"", "\"\""},
      {"a,b", "\"a,b\""},       {"say \"x\"", "\"say \"\"x\"\"\""},
      {"l1\nl2", "\"l1\nl2\""}, {"cr\r", "\"cr\r\""},
      {" padded ", " padded "}, {"\xEF\xBB\xBFx", "\"\xEF\xBB\xBFx\""},
      {"\"", "\"\"\"\""},         {"\"\"x\"", "\"\"\"\"\"x\"\"\""},
  };
  for (const auto& c : cases) {
    std::string out = "<";
    Vorla::AppendCsvField(out, c.text, ',');
    EXPECT_EQ(out, std::string("<") + c.written);
  }
  // The delimiter argument decides which byte forces quoting, so ';' quotes "a;b".
  std::string out;
  Vorla::AppendCsvField(out, "a;b", ';');
  EXPECT_EQ(out, "\"a;b\"");
}

}  // namespace
