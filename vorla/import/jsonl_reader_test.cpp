/*
 * Tests for JsonlColumns and ParseJsonLines. Each parse goes through Parse, which copies the text
 * into an exact-size heap buffer and collects what the sink receives into a Collected. Each test
 * then compares the collected rows, column names, counts and failure places with what it expects.
 * The stop settings in Collected let the sink refuse one field or one record, so a test can check
 * that the parse halts there.
 */
#include "vorla/import/jsonl_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Records = std::vector<std::vector<std::string>>;
using Names = std::vector<std::string>;

// Records as parsed; an absent (null) field shows as "<null>".
struct Collected {
  // Starts with one open row: Field pushes into the last row, EndRecord opens the next one, and
  // Parse pops the row left open at the end, whether it is empty or holds fields of a refused
  // record.
  Records records{{}};
  size_t stopAfterRecords = SIZE_MAX;  // EndRecord refuses the record that reaches this count
  size_t stopAtField = SIZE_MAX;       // Field refuses its call with this 0-based number
  // Counts every Field call, the refused one included, so a stop at field 5 leaves 6 calls.
  size_t fieldCalls = 0;
  // The arguments of the latest Progress call; after a full parse both equal the text size.
  size_t lastDone = 0;
  size_t lastTotal = 0;
};

// The failure of a read, as a message; empty when it went well.
std::string Why(const Vorla::ReadResult& result) {
  // A status that tests true means success, so a good read gives an empty message.
  return result.status ? "" : result.status.Error().Message();
}

// Parses a copy of `text` in a heap buffer of exactly its size, so that the sanitizer build
// catches any read past the end of the text.
Vorla::ReadResult Parse(std::string_view text, Collected& out, Vorla::JsonlColumns& columns,
                         bool addColumns = true, bool skipBad = false) {
  // No spare bytes follow the copy, so any padding the parser needs must come from its own copies.
  // make_unique of size 0 still works for the empty-text case.
  const auto exact = std::make_unique<char[]>(text.size());
  std::memcpy(exact.get(), text.data(), text.size());
  const Vorla::FieldSink sink{
      &out,
      [](void* c, const Vorla::InputField& f) {
        auto* collected = static_cast<Collected*>(c);
        // The post-increment compares this call's 0-based number before counting it.
        if (collected->fieldCalls++ == collected->stopAtField) return false;
        // The text is copied because it is valid only during the call. An absent field becomes
        // "<null>", which keeps it apart from a present empty string.
        collected->records.back().push_back(f.present ? std::string(f.text) : "<null>");
        return true;
      },
      [](void* c) {
        auto* collected = static_cast<Collected*>(c);
        collected->records.emplace_back();
        // Compares the finished-record count after opening the next row. With stopAfterRecords 2,
        // the first EndRecord gives 1 < 2 and accepts, and the second gives 2 < 2 and refuses.
        return collected->records.size() - 1 < collected->stopAfterRecords;
      },
      [](void* c, size_t done, size_t total) {
        auto* collected = static_cast<Collected*>(c);
        collected->lastDone = done;
        collected->lastTotal = total;
      }};
  const Vorla::ReadResult result =
      Vorla::ParseJsonLines({exact.get(), text.size()}, columns, addColumns, skipBad, sink);
  // Drops the open row that follows the last accepted record.
  out.records.pop_back();
  return result;
}

// Add on a known key returns its old position and Find never appends, so "b" stays at 0 after the
// second Add.
TEST(JsonlColumns, KeepsFirstSeenOrder) {
  Vorla::JsonlColumns columns;
  EXPECT_EQ(columns.Find("b"), Vorla::JsonlColumns::npos);
  EXPECT_EQ(columns.Add("b"), 0u);
  EXPECT_EQ(columns.Add("a"), 1u);
  EXPECT_EQ(columns.Add("b"), 0u);
  EXPECT_EQ(columns.Find("a"), 1u);
  EXPECT_EQ(columns.Find(""), Vorla::JsonlColumns::npos);
  EXPECT_EQ(columns.Names(), (Names{"b", "a"}));
}

// Every case starts with empty columns and adds keys. A record has only the columns known when its
// line was read, so earlier rows can be shorter.
TEST(ParseJsonLines, ReadsOneRecordPerObject) {
  const struct {
    const char* name;
    std::string text;
    Names columns;
    Records records;
  } cases[] = {
      {"strings unescaped",
       R"({"s":"a\"b\\c\u00e9\n\t", "u":"été"})",
       {"s", "u"},
       {{"a\"b\\c\xC3\xA9\n\t", "\xC3\xA9t\xC3\xA9"}}},
      {"empty string is present, null is not", R"({"s":"","n":null})", {"s", "n"}, {{"", "<null>"}}},
      {"numbers as written",
       R"({"a":1.50,"b":-0,"c":1e5,"d":123456789012345678901234567890,"e":-1.5E-3 ,"f":0})",
       {"a", "b", "c", "d", "e", "f"},
       {{"1.50", "-0", "1e5", "123456789012345678901234567890", "-1.5E-3", "0"}}},
      {"booleans", R"({"t":true,"f":false})", {"t", "f"}, {{"1", "0"}}},
      {"nested values as written",
       R"({"o":{"x": [1, {"y":null}] } , "a":[ ],"e":{},"last":[1,"]"]   })",
       {"o", "a", "e", "last"},
       {{R"({"x": [1, {"y":null}] })", "[ ]", "{}", R"([1,"]"])"}}},
      {"missing keys and null are absent",
       "{\"a\":1,\"b\":null}\n{\"b\":2}\n{}",
       {"a", "b"},
       {{"1", "<null>"}, {"<null>", "2"}, {"<null>", "<null>"}}},
      {"columns grow in first-seen order",
       "{\"a\":1}\n{\"b\":2,\"a\":3}\n{\"c\":4}\n{\"c\":5,\"b\":6,\"a\":7}",
       {"a", "b", "c"},
       {{"1"}, {"3", "2"}, {"<null>", "<null>", "4"}, {"7", "6", "5"}}},
      {"repeated key: the last value wins", R"({"a":1,"b":2,"a":"x"})", {"a", "b"}, {{"x", "2"}}},
      {"repeated key ending in null", R"({"a":1,"a":null})", {"a"}, {{"<null>"}}},
      {"keys are unescaped", R"({"ab":1,"a\u0062":2,"\n":3})", {"ab", "\n"}, {{"2", "3"}}},
      {"spaces around", " \t{ \"a\" : 1 } \t", {"a"}, {{"1"}}},
      {"crlf and blank lines", "\r\n{\"a\":1}\r\n  \r\n\t\n{\"a\":2}\r\n", {"a"}, {{"1"}, {"2"}}},
      {"byte-order mark", "\xEF\xBB\xBF{\"a\":1}\n", {"a"}, {{"1"}}},
      {"number at the very end", "{\"a\":\"x\"}\n{\"a\":12}", {"a"}, {{"x"}, {"12"}}},
      {"nothing", "", {}, {}},
      {"only blank lines", "\n \r\n\t", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Collected got;
    Vorla::JsonlColumns columns;
    const Vorla::ReadResult result = Parse(c.text, got, columns);
    EXPECT_TRUE(result.Ok()) << Why(result);
    EXPECT_EQ(columns.Names(), c.columns);
    EXPECT_EQ(got.records, c.records);
    // result.records counts the records delivered, one per non-blank line here.
    EXPECT_EQ(result.records, c.records.size());
    EXPECT_EQ(result.skipped, 0u);
  }
}

// Every bad line sits on line 3, after a good line and a blank one and before a good line.
TEST(ParseJsonLines, BadLineFailsWithItsNumberOrIsSkipped) {
  const struct {
    const char* name;
    std::string line;
    const char* error;  // the start of the message
  } cases[] = {
      {"not JSON", "{\"a\":}", "invalid JSON: "},
      {"unterminated object", "{\"a\":0", "invalid JSON: "},
      {"trailing comma", "{\"a\":0,}", "invalid JSON: "},
      {"missing colon", "{\"a\" 0}", "invalid JSON: "},
      {"unterminated string", "{\"a\":\"x}", "invalid JSON: "},
      {"bad escape", R"({"a":"\q"})", "invalid JSON: "},
      {"raw control character in a string", "{\"a\":\"x\ty\"}", "invalid JSON: "},
      {"invalid utf-8", "{\"a\":\"\xFF\"}", "invalid JSON: "},
      {"leading zero", "{\"a\":01}", "invalid JSON: "},
      {"bare minus", "{\"a\":-}", "invalid JSON: "},
      {"no fraction digits", "{\"a\":1.}", "invalid JSON: "},
      {"no exponent digits", "{\"a\":1e+}", "invalid JSON: "},
      {"letters after a number", "{\"a\":12x}", "invalid JSON: "},
      {"bad literal", "{\"a\":tru}", "invalid JSON: "},
      {"null with more letters", "{\"a\":nullx}", "invalid JSON: "},
      {"short null", "{\"a\":nul}", "invalid JSON: "},
      {"bare word", "{\"a\":x}", "invalid JSON: "},
      {"bad nested number", "{\"a\":[1,01]}", "invalid JSON: "},
      {"bad nested escape", R"({"a":[{"b":"\x"}]})", "invalid JSON: "},
      {"bad nested key", R"({"a":{"\x":1}})", "invalid JSON: "},
      {"bad nested literal", "{\"a\":{\"b\":[nul]}}", "invalid JSON: "},
      {"mismatched brackets", "{\"a\":[1,2}", "invalid JSON: "},
      {"nested trailing comma", "{\"a\":[1,]}", "invalid JSON: "},
      {"too deep", "{\"a\":" + std::string(600, '[') + std::string(600, ']') + "}", "invalid JSON: "},
      {"array", "[1,2]", "not a JSON object"},
      {"number", "42", "not a JSON object"},
      {"string", "\"x\"", "not a JSON object"},
      {"null", "null", "not a JSON object"},
      // simdjson checks first that an object line ends in '}'.
      {"word after the object", "{\"a\":1} x", "invalid JSON: "},
      {"object after the object", "{\"a\":1} {}", "text after the JSON object"},
      {"two objects", "{\"a\":1}{\"a\":2}", "text after the JSON object"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = "{\"a\":0}\r\n \r\n" + c.line + "\n{\"a\":2}";
    Collected got;
    Vorla::JsonlColumns columns;
    const Vorla::ReadResult failed = Parse(text, got, columns);
    // A bad line fails the status but is not a sink stop.
    ASSERT_FALSE(failed.status);
    EXPECT_FALSE(failed.stopped);
    EXPECT_EQ(failed.status.Error().where.unit, Vorla::Place::Unit::kLine);
    EXPECT_EQ(failed.status.Error().where.number, 3u);
    EXPECT_TRUE(failed.status.Error().why.starts_with(c.error)) << Why(failed);
    EXPECT_EQ(failed.records, 1u);
    EXPECT_EQ(got.records, (Records{{"0"}}));

    Collected kept;
    // Reuses the columns from the failing parse, which already hold "a", so no column changes
    // between the two runs.
    const Vorla::ReadResult skipped = Parse(text, kept, columns, true, true);
    EXPECT_TRUE(skipped.Ok()) << Why(skipped);
    EXPECT_EQ(skipped.skipped, 1u);
    EXPECT_EQ(skipped.records, 2u);
    EXPECT_EQ(kept.records, (Records{{"0"}, {"2"}}));
  }
}

TEST(ParseJsonLines, SkippedLineAddsNoColumns) {
  Collected got;
  Vorla::JsonlColumns columns;
  const Vorla::ReadResult result = Parse("{\"a\":1}\n{\"b\":1,\"c\":[}\n{\"a\":2,\"d\":3}\n{\"b\":4}", got, columns, true, true);
  ASSERT_TRUE(result.Ok()) << Why(result);
  EXPECT_EQ(result.skipped, 1u);
  EXPECT_EQ(columns.Names(), (Names{"a", "d", "b"}));
  EXPECT_EQ(got.records, (Records{{"1"}, {"2", "3"}, {"<null>", "<null>", "4"}}));
}

// An unknown key with fixed columns is a failure, not bad data, so skipBad does not pass over it.
TEST(ParseJsonLines, UnknownKeyFailsWhenColumnsAreFixedEvenWhenSkipping) {
  for (const bool skipBad : {false, true}) {
    SCOPED_TRACE(skipBad);
    Vorla::JsonlColumns columns;
    columns.Add("a");
    Collected got;
    const Vorla::ReadResult result =
        Parse("{\"a\":1}\n\n{\"a\":2,\"b\":3,\"c\":4}\n", got, columns, false, skipBad);
    EXPECT_EQ(Why(result), "line 3: key 'b' not seen before");
    EXPECT_EQ(got.records, (Records{{"1"}}));
    EXPECT_EQ(columns.Names(), (Names{"a"}));
  }
}

// The line holds an unknown key and an invalid number. Because the whole line is checked first, it
// is skipped as bad data instead of failing on the key.
TEST(ParseJsonLines, BadLineWithAnUnknownKeyIsBadData) {
  Vorla::JsonlColumns columns;
  columns.Add("a");
  Collected got;
  const Vorla::ReadResult result = Parse("{\"b\":1,\"a\":01}\n{\"a\":2}", got, columns, false, true);
  EXPECT_TRUE(result.Ok()) << Why(result);
  EXPECT_EQ(result.skipped, 1u);
  EXPECT_EQ(got.records, (Records{{"2"}}));
}

// Fixed columns keep their given order b, a, and a missing key still takes its place as an absent
// field.
TEST(ParseJsonLines, FixedColumnsGiveEveryRecordAllFields) {
  Vorla::JsonlColumns columns;
  columns.Add("b");
  columns.Add("a");
  Collected got;
  ASSERT_TRUE(Parse("{\"a\":1}\n{\"b\":2,\"a\":3}", got, columns, false).Ok());
  EXPECT_EQ(got.records, (Records{{"<null>", "1"}, {"2", "3"}}));
}

TEST(ParseJsonLines, SinkStopsTheParse) {
  std::string text;
  // 1000 lines, so each stop comes well before the end of the text.
  for (int i = 0; i < 1000; ++i) text += "{\"a\":1,\"b\":2}\n";
  const struct {
    const char* name;
    size_t stopAfterRecords;
    size_t stopAtField;
    uint64_t records;  // accepted records
  } cases[] = {
      {"at the end of a record", 2, SIZE_MAX, 1},
      {"at a field", SIZE_MAX, 5, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Collected got;
    got.stopAfterRecords = c.stopAfterRecords;
    got.stopAtField = c.stopAtField;
    Vorla::JsonlColumns columns;
    const Vorla::ReadResult result = Parse(text, got, columns);
    // After a sink stop the status stays good while Ok() is false. stopped tells the two cases
    // apart.
    EXPECT_FALSE(result.Ok());
    EXPECT_TRUE(result.stopped);
    EXPECT_TRUE(result.status);
    EXPECT_EQ(result.records, c.records);
    // Accepted records make 2 calls each, plus 2 more: the fields of the refused record, or the
    // accepted field 4 and the refused field 5.
    EXPECT_EQ(got.fieldCalls, 2 * c.records + 2);
    // The line of the record the sink stopped at.
    EXPECT_EQ(result.stoppedAt.unit, Vorla::Place::Unit::kLine);
    EXPECT_EQ(result.stoppedAt.number, c.records + 1);
  }
}

TEST(ParseJsonLines, LongLinesInPlaceAndAtTheEnd) {
  // 5 MiB strings make the first line long and keep the short last line near the end of the text.
  // That last line is read from a copy, so its value must still come out whole.
  const std::string big(5 << 20, 'x');
  const std::string text = "{\"a\":\"" + big + "\",\"b\":[\"" + big + "\"]}\n{\"b\":1,\"a\":\"" + big + "y\"}";
  Collected got;
  Vorla::JsonlColumns columns;
  const Vorla::ReadResult result = Parse(text, got, columns);
  ASSERT_TRUE(result.Ok()) << Why(result);
  ASSERT_EQ(got.records.size(), 2u);
  EXPECT_EQ(got.records[0][0], big);
  EXPECT_EQ(got.records[0][1], "[\"" + big + "\"]");
  EXPECT_EQ(got.records[1][0], big + "y");
  EXPECT_EQ(got.records[1][1], "1");
  // The last Progress call reports the whole text as done.
  EXPECT_EQ(got.lastDone, text.size());
  EXPECT_EQ(got.lastTotal, text.size());
}

}  // namespace
