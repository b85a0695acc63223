#include "rowformat/json_string.h"

#include <gtest/gtest.h>

namespace {

TEST(AppendJsonString, EscapesAndRepairs) {
  const struct {
    std::string text;
    const char* json;
  } cases[] = {
      {"plain", "\"plain\""},
      {"", "\"\""},
      {"q\"b\\", "\"q\\\"b\\\\\""},
      {"\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
      {std::string("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\""},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\""},
      {"a\xFFz", "\"a\xEF\xBF\xBDz\""},                                              // stray byte
      {"\xC3", "\"\xEF\xBF\xBD\""},                                                  // cut sequence
      {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},                                  // overlong
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},                  // surrogate
      {"\xF4\x90\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // above U+10FFFF
  };
  for (const auto& c : cases) {
    std::string out;
    RowFormat::AppendJsonString(out, c.text);
    EXPECT_EQ(out, c.json);
  }
  // A byte to escape or check is found at any place of a longer text, whichever eight bytes it
  // is read with.
  const struct {
    char byte;
    const char* written;
  } specials[] = {{'"', "\\\""}, {'\\', "\\\\"}, {'\n', "\\n"}, {'\x01', "\\u0001"}, {'\x1f', "\\u001f"},
                  {'\x7f', "\x7f"}, {'\xFF', "\xEF\xBF\xBD"}};
  for (const auto& special : specials) {
    for (size_t at = 0; at < 19; ++at) {
      std::string text(19, 'x');
      text[at] = special.byte;
      std::string json = "\"";
      // The expected JSON is `at` x's, the byte's written form, then the other 18 - at x's;
      // positions 0 to 15 lie in the two words the scan loads first, 16 to 18 in the bytewise
      // tail.
      json.append(at, 'x').append(special.written).append(18 - at, 'x').append("\"");
      std::string out;
      RowFormat::AppendJsonString(out, text);
      EXPECT_EQ(out, json) << int{special.byte} << " at " << at;
    }
  }
}

}  // namespace
