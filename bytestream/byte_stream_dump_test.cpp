// Tests of the diagnostic dump: the value texts of a record and the lines
// LogInfo, LogRecords and LogRecord print, captured from standard output.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "bytestream/byte_stream.h"
#include "testing/capture.h"
#include "testing/loaded_stream.h"
#include "testing/owned_record.h"
#include "testing/stream_bytes.h"
#include "testing/vector_bytes.h"

using namespace testsupport;
using namespace std::string_literals;

namespace {

// Two one-byte records, dumped as "a (dt_int8) --> 1" and "b (dt_int8) --> 2".
const std::string kA = RecordBytes(dt_int8, "a", "\x01");
const std::string kB = RecordBytes(dt_int8, "b", "\x02");

// Builds a stream from the given record bytes through LoadedStream and returns only what
// LogRecords writes to standard output while it runs.
std::string Dump(const std::vector<std::string>& records, int indent, bool compact) {
  LoadedStream s(records);
  return testsupport::CaptureOutput([&] { s->LogRecords(indent, compact); }).out;
}

using Text = std::function<std::string(const ByteStreamBuffer&)>;

// Returns a formatter that calls VectorValueToString with element type T; the expected texts below
// assume T matches the record's code, e.g. float for dt_float_vector.
template <typename T>
Text VectorText() {
  return [](const ByteStreamBuffer& b) { return b.VectorValueToString<T>(); };
}

// The indent is captured by value, so the returned formatter still holds it after this function
// returns.
template <typename T>
Text Vector2DText(int indent) {
  return [indent](const ByteStreamBuffer& b) { return b.Vector2DValueToString<T>(indent); };
}

// The text `text` makes of an owned record of `type` holding `value`.
struct TextCase {
  // Type code given to OwnedRecord; ExpectTexts also uses it to index ByteStreamDataStrings for
  // the failure message.
  uint8_t type;
  // Value bytes of the record, placed after its key.
  std::string value;
  Text text;
  std::string expected;
};

// The record is a temporary that lives only until the end of the comparison, so a formatter must
// return its text rather than keep a view into the record.
void ExpectTexts(std::span<const TextCase> cases) {
  for (const TextCase& c : cases) {
    EXPECT_EQ(c.text(OwnedRecord(c.type, c.value)), c.expected) << ByteStreamDataStrings[c.type];
  }
}

}  // namespace

// Elements sit between "{ " and " }", separated by ", "; floats get six decimals; an empty vector
// gives "{  }", with two spaces. The last three cases yield "{}" rather than partial text: a value
// that holds fewer bytes than it declares, an item table that runs past its data, and dt_last,
// which is no valid code.
TEST(ValueTextTest, VectorValueToString) {
  const TextCase cases[] = {
      {dt_float_vector, ScalarVectorBytes<float>({1.5f, 2}), VectorText<float>(), "{ 1.500000, 2.000000 }"},
      {dt_int8_vector, Fixed64(0), VectorText<signed char>(), "{  }"},
      {dt_int8_vector, ScalarVectorBytes<signed char>({-5, 65}), VectorText<signed char>(), "{ -5, 65 }"},
      {dt_uint8_vector, ScalarVectorBytes<unsigned char>({200}), VectorText<unsigned char>(), "{ 200 }"},
      {dt_int16_vector, ScalarVectorBytes<short>({-300, 0}), VectorText<short>(), "{ -300, 0 }"},
      {dt_uint16_vector, ScalarVectorBytes<unsigned short>({65535}), VectorText<unsigned short>(),
       "{ 65535 }"},
      {dt_int32_vector, ScalarVectorBytes<int>({INT_MIN}), VectorText<int>(), "{ -2147483648 }"},
      {dt_uint32_vector, ScalarVectorBytes<unsigned>({4000000000u}), VectorText<unsigned>(),
       "{ 4000000000 }"},
      {dt_int64_vector, ScalarVectorBytes<long>({LONG_MIN}), VectorText<long>(), "{ -9223372036854775808 }"},
      {dt_uint64_vector, ScalarVectorBytes<unsigned long>({ULONG_MAX}), VectorText<unsigned long>(),
       "{ 18446744073709551615 }"},
      {dt_double_vector, ScalarVectorBytes<double>({-0.5, 1e20}), VectorText<double>(),
       "{ -0.500000, 100000000000000000000.000000 }"},
      // Texts are quoted, nothing inside is escaped.
      {dt_string_vector, ItemTableBytes({"a", "", "b\"c"}), VectorText<std::string>(),
       "{ \"a\", \"\", \"b\"c\" }"},
      {dt_string_vector, ItemTableBytes({}), VectorText<std::string>(), "{  }"},
      // A value its decoder refuses, and a record that is not well-formed.
      {dt_int32_vector, Fixed64(2) + ScalarBytes<int>(1), VectorText<int>(), "{}"},
      {dt_string_vector, Fixed64(1) + Fixed64(0) + Fixed64(9) + "a", VectorText<std::string>(), "{}"},
      {dt_last, ScalarVectorBytes<int>({1}), VectorText<int>(), "{}"},
  };
  // The array converts to the span that ExpectTexts takes.
  ExpectTexts(cases);
}

// The string text is the value's bytes between quotes, unchanged; a code other than dt_string, or
// a record built with false, gives the empty string.
TEST(ValueTextTest, ValueToStringQuotesTheBytes) {
  EXPECT_EQ(OwnedRecord(dt_string, "abc").ValueToString<std::string>(), "\"abc\"");
  EXPECT_EQ(OwnedRecord(dt_string, "").ValueToString<std::string>(), "\"\"");
  // The s suffix keeps the embedded NUL in both strings; a plain literal would end at it.
  EXPECT_EQ(OwnedRecord(dt_string, "a\"\0b"s).ValueToString<std::string>(), "\"a\"\0b\""s);
  EXPECT_EQ(OwnedRecord(dt_last, "abc").ValueToString<std::string>(), "");
  EXPECT_EQ(ByteStreamBuffer(false).ValueToString<std::string>(), "");
}

// The outer braces sit at the given indent and each row sits on its own line at indent + 4, so
// indent 4 gives "    { " and "        { 1, 2 }". A negative indent (-3) lays out like 0, an empty
// outer table gives "{ \n}", and refused input gives "{}".
TEST(ValueTextTest, Vector2DValueToString) {
  const TextCase cases[] = {
      {dt_int16_vector2D, Rows2DBytes<short>({{1, 2}, {}}), Vector2DText<short>(4),
       "    { \n        { 1, 2 }\n        {  }\n    }"},
      {dt_int16_vector2D, Fixed64(0), Vector2DText<short>(0), "{ \n}"},
      {dt_string_vector2D, TextRows2DBytes({{"x", ""}}), Vector2DText<std::string>(1),
       " { \n     { \"x\", \"\" }\n }"},
      {dt_float_vector2D, Rows2DBytes<float>({{0.25f}}), Vector2DText<float>(-3), "{ \n    { 0.250000 }\n}"},
      {dt_uint8_vector2D, Rows2DBytes<unsigned char>({{255, 0}}), Vector2DText<unsigned char>(0),
       "{ \n    { 255, 0 }\n}"},
      {dt_int32_vector2D, Fixed64(1) + Fixed64(2) + ScalarBytes<int>(1), Vector2DText<int>(0), "{}"},
      {dt_last, Rows2DBytes<int>({{1}}), Vector2DText<int>(0), "{}"},
  };
  ExpectTexts(cases);
}

// In every expectation here, Entry Size is 9 bytes more than key plus value: "n" with 4 value
// bytes gives 1 + 4 + 9 = 14, and "name" with 3 gives 16.
TEST(ByteStreamDumpTest, CompactAndDetailedLines) {
  const std::vector<std::string> records = {RecordBytes(dt_int32, "n", ScalarBytes<int>(7)),
                                            RecordBytes(dt_string, "name", "abc")};
  EXPECT_EQ(Dump(records, 0, true), "n (dt_int32) --> 7\nname (dt_string) --> \"abc\"\n");
  // Detailed form at indent 2: the summary line starts at 2 spaces and the value line at 2 + 4 =
  // 6.
  EXPECT_EQ(Dump({records[0]}, 2, false),
            "  Type: dt_int32, Key: n, Values Size: 4, Entry Size 14\n      7\n");
  EXPECT_EQ(Dump({records[1]}, 0, false),
            "Type: dt_string, Key: name, Values Size: 3, Entry Size 16\n    \"abc\"\n");
}

// Integers print as numbers, so "A" in a dt_int8 record gives 65. A value shorter than its code's
// width fills only the bytes it has: one byte 7 in a dt_int32 gives 7, and an empty dt_int64 gives
// 0.
TEST(ByteStreamDumpTest, ScalarValueOfEveryCode) {
  const struct {
    uint8_t type;
    std::string value;
    const char* text;
  } cases[] = {
      {dt_int8, ScalarBytes<signed char>(-3), "-3"},
      {dt_int8, "A", "65"},  // a number, not a character
      {dt_uint8, ScalarBytes<unsigned char>(200), "200"},
      {dt_int16, ScalarBytes<short>(-300), "-300"},
      {dt_uint16, ScalarBytes<unsigned short>(65535), "65535"},
      {dt_int32, ScalarBytes<int>(INT_MIN), "-2147483648"},
      {dt_uint32, ScalarBytes<unsigned>(4000000000u), "4000000000"},
      {dt_int64, ScalarBytes<long>(-5000000000), "-5000000000"},
      {dt_uint64, ScalarBytes<unsigned long>(ULONG_MAX), "18446744073709551615"},
      {dt_float, ScalarBytes<float>(1.5f), "1.500000"},
      {dt_double, ScalarBytes<double>(-2.25), "-2.250000"},
      // A value shorter than its code's width gives the bytes it has.
      {dt_int32, "\x07", "7"},
      {dt_int64, "", "0"},
  };
  // Each case is a single record with key "k", dumped in compact form.
  for (const auto& c : cases) {
    EXPECT_EQ(Dump({RecordBytes(c.type, "k", c.value)}, 0, true),
              std::string("k (") + ByteStreamDataStrings[c.type] + ") --> " + c.text + "\n");
  }
}

TEST(ByteStreamDumpTest, BufferAndVectorValues) {
  const std::string buffer = RecordBytes(dt_buffer, "key", "0123456789");
  // The buffer text starts with its own space, so the compact form shows two spaces after "-->",
  // and the detailed form shows 0 + 4 + 1 = 5 spaces before "[".
  EXPECT_EQ(Dump({buffer}, 0, true), "key (dt_buffer) -->  [Buffer of Size 10]\n");
  EXPECT_EQ(Dump({buffer}, 0, false),
            "Type: dt_buffer, Key: key, Values Size: 10, Entry Size 22\n     [Buffer of Size 10]\n");

  const std::string floats = RecordBytes(dt_float_vector, "f", ScalarVectorBytes<float>({1.5f, 2}));
  EXPECT_EQ(Dump({floats}, 0, true), "f (dt_float_vector) --> { 1.500000, 2.000000 }\n");
  // At indent 1, the detailed value line starts at 1 + 4 = 5 spaces.
  EXPECT_EQ(Dump({floats}, 1, false),
            " Type: dt_float_vector, Key: f, Values Size: 16, Entry Size 26\n     { 1.500000, 2.000000 }\n");
  EXPECT_EQ(Dump({RecordBytes(dt_int8_vector, "e", Fixed64(0))}, 0, true), "e (dt_int8_vector) --> {  }\n");
}

// A 2-D value is laid out at indent + 4 by its formatter; the detailed form
// puts the record's indentation in front of its first line only.
TEST(ByteStreamDumpTest, TwoDimensionalValues) {
  const std::string m = RecordBytes(dt_int16_vector2D, "m", Rows2DBytes<short>({{1, 2}, {}}));
  // The 2-D formatter is given indent + 4 = 4, so its text begins with four spaces right after
  // "--> ".
  EXPECT_EQ(Dump({m}, 0, true), "m (dt_int16_vector2D) -->     { \n        { 1, 2 }\n        {  }\n    }\n");
  // DumpRecord passes 6 to the formatter and adds no extra 4 spaces for 2-D codes. The first line
  // therefore gets 2 + 6 = 8 spaces, the rows 10, and the closing brace only 6.
  EXPECT_EQ(Dump({m}, 2, false),
            "  Type: dt_int16_vector2D, Key: m, Values Size: 28, Entry Size 38\n"
            "        { \n"
            "          { 1, 2 }\n"
            "          {  }\n"
            "      }\n");
}

// A nested stream ends the compact line after "--> "; its records follow at indent + 4, and the
// outer stream then continues at its own indent.
TEST(ByteStreamDumpTest, NestedStreamsAreIndentedFourMore) {
  const std::string nested = RecordBytes(dt_stream, "s", StreamBytes({kA}));
  EXPECT_EQ(Dump({nested, kB}, 0, true), "s (dt_stream) --> \n    a (dt_int8) --> 1\nb (dt_int8) --> 2\n");
  EXPECT_EQ(Dump({nested}, 0, false),
            "Type: dt_stream, Key: s, Values Size: 35, Entry Size 45\n"
            "    Type: dt_int8, Key: a, Values Size: 1, Entry Size 11\n"
            "        1\n");

  // The third, empty item still prints its separator, because an item of length 0 is not loaded,
  // so nothing is printed below it.
  const std::string list =
      RecordBytes(dt_stream_vector, "v", ItemTableBytes({StreamBytes({kA}), StreamBytes({kB}), ""}));
  EXPECT_EQ(Dump({list}, 0, true),
            "v (dt_stream_vector) --> \n"
            "    ------------ [0] ------------\n"
            "    a (dt_int8) --> 1\n"
            "    ------------ [1] ------------\n"
            "    b (dt_int8) --> 2\n"
            "    ------------ [2] ------------\n");
  // At indent 2, the separators and the nested records both move to 2 + 4 = 6 spaces.
  EXPECT_EQ(Dump({list}, 2, true),
            "  v (dt_stream_vector) --> \n"
            "      ------------ [0] ------------\n"
            "      a (dt_int8) --> 1\n"
            "      ------------ [1] ------------\n"
            "      b (dt_int8) --> 2\n"
            "      ------------ [2] ------------\n");
}

// An empty dt_stream value prints nothing below its line, a cut stream shows the records before
// the fault, and an item table that fails to parse prints no separators at all.
TEST(ByteStreamDumpTest, MalformedNestedStreams) {
  std::string cut = StreamBytes({kA, kB});
  cut.pop_back();  // the second record runs past the stream
  const struct {
    std::string record;
    std::string expected;
  } cases[] = {
      {RecordBytes(dt_stream, "s", ""), "s (dt_stream) --> \n"},
      {RecordBytes(dt_stream, "s", cut), "s (dt_stream) --> \n    a (dt_int8) --> 1\n"},
      {RecordBytes(dt_stream_vector, "v", Fixed64(2) + Fixed64(0)), "v (dt_stream_vector) --> \n"},
      {RecordBytes(dt_stream_vector, "v", ItemTableBytes({cut})),
       "v (dt_stream_vector) --> \n    ------------ [0] ------------\n    a (dt_int8) --> 1\n"},
  };
  // The trailing kB shows that the dump goes on with the next record after each malformed one.
  for (const auto& c : cases) EXPECT_EQ(Dump({c.record, kB}, 0, true), c.expected + "b (dt_int8) --> 2\n");
}

// Records whose code has no value text end their line, so the next record
// starts on its own.
TEST(ByteStreamDumpTest, CodesWithoutValueText) {
  const std::string next = RecordBytes(dt_int8, "n", "\x01");
  // For these codes ValueText returns false, so the compact line ends right after "--> " and the
  // detailed form prints only the summary line.
  for (uint8_t type :
       {dt_none, dt_vec2, dt_mat4_vector, dt_vec3_vector2D, dt_buffer_vector, dt_table, dt_json}) {
    const std::string record = RecordBytes(type, "j", ItemTableBytes({"x"}));
    const std::string name = ByteStreamDataStrings[type];
    EXPECT_EQ(Dump({record, next}, 0, true), "j (" + name + ") --> \nn (dt_int8) --> 1\n");
    EXPECT_EQ(Dump({record, next}, 0, false),
              "Type: " + name + ", Key: j, Values Size: 25, Entry Size 35\n" +
                  "Type: dt_int8, Key: n, Values Size: 1, Entry Size 11\n    1\n");
  }
}

// Each record shows its own nested stream, also when a later record has the
// same key, and LogRecord prints a record that is not in the stream at all.
TEST(ByteStreamDumpTest, NestedContentComesFromTheRecordItself) {
  // Both records share key "s", yet each shows its own content, because DumpNested reads the
  // record's own bytes and does not look the key up in the stream.
  const std::string first = RecordBytes(dt_stream, "s", StreamBytes({kA}));
  const std::string second = RecordBytes(dt_stream, "s", StreamBytes({kB}));
  EXPECT_EQ(Dump({first, second}, 0, true),
            "s (dt_stream) --> \n    a (dt_int8) --> 1\ns (dt_stream) --> \n    b (dt_int8) --> 2\n");

  ByteStream empty(false);
  // The expected output shows that OwnedRecord gives its record the key "k".
  const ByteStreamBuffer outside = OwnedRecord(dt_stream, StreamBytes({RecordBytes(dt_int8, "c", "\x03")}));
  // LogRecord prints the record it is given, even from a stream that holds no records.
  EXPECT_EQ(testsupport::CaptureOutput([&] { empty.LogRecord(outside, 0, true); }).out,
            "k (dt_stream) --> \n    c (dt_int8) --> 3\n");
}

// A file can nest a stream level in a few dozen bytes; the dump stops
// descending after 64 levels instead of running out of stack.
TEST(ByteStreamDumpTest, DeepNestingIsCut) {
  std::string stream = StreamBytes({RecordBytes(dt_int8, "x", "\x01")});
  // Each pass wraps the previous stream as the single dt_stream record of a new stream, 200 levels
  // in all.
  for (int level = 0; level < 200; ++level) stream = StreamBytes({RecordBytes(dt_stream, "s", stream)});
  ByteStream s(true);
  // Loading accepts the full depth; only the dump stops descending.
  ASSERT_TRUE(s.LoadStream(stream.data(), stream.size()));
  const std::string out = testsupport::CaptureOutput([&] { s.LogRecords(0, true); }).out;
  // The top record and 64 nested levels, one line each.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 65);
  // The 65th record is printed at depth 64, at indent 64 * 4 = 256, and its own content is cut; "s
  // (dt_stream) --> \n" is 19 characters long.
  EXPECT_EQ(out.substr(out.size() - 256 - 19), std::string(256, ' ') + "s (dt_stream) --> \n");
}

TEST(ByteStreamDumpTest, LogInfoAndUnusableRecords) {
  LoadedStream s({RecordBytes(dt_int32, "n", ScalarBytes<int>(7)), RecordBytes(dt_buffer, "a\0b"s, "xy")});
  ByteStreamBuffer broken("bad", dt_int8, 1);
  // Code 60 makes DecodeRecordHeader refuse this record, so both dumps skip it silently.
  broken.Data[0] = static_cast<char>(60);  // no such type code
  s->Records.push_back(std::move(broken));
  // A record with no block at all is skipped in the same way.
  s->Records.emplace_back(false);  // no block at all
  // Only the two decodable records print, and the key "a\0b" is written whole, including its NUL
  // byte.
  EXPECT_EQ(testsupport::CaptureOutput([&] { s->LogInfo(); }).out,
            "Type: dt_int32, Key: n, Values Size: 4, Entry Size 14\n" +
                "Type: dt_buffer, Key: a\0b, Values Size: 2, Entry Size 14\n"s);
  EXPECT_EQ(testsupport::CaptureOutput([&] { s->LogRecords(0, true); }).out,
            "n (dt_int32) --> 7\n" + "a\0b (dt_buffer) -->  [Buffer of Size 2]\n"s);
}
