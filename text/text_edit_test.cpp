/*
 * Table-driven gtest cases for the text editing functions: each test walks an array of inputs and
 * expected results, and SCOPED_TRACE names the failing input through Show. Many inputs are "s"
 * literals so that they can hold a NUL; these check which functions stop at the first NUL
 * (removing, case changes, slashes, the leading side of trimming) and which work by length (fixed
 * width, the trailing side of trimming, end digits).
 */
#include "text/text_edit.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>

using namespace std::string_literals;

namespace {

// PrintToString escapes NUL and high bytes, so a trace shows exactly which bytes failed.
std::string Show(const std::string& text) {
  return testing::PrintToString(text);
}

struct SetCase {
  std::string text;
  std::string set;
  std::string expected;
};

// "\xff" and "a\xff" are two literals because "\xffa" would read as one hex escape, 'a' being a
// hex digit.
TEST(TextEdit, Trim) {
  const SetCase cases[] = {
      {"xxaxbxx", "x", "axb"},
      {"xxx", "x", ""},
      {"", "x", ""},
      {"abc", "", "abc"},
      {"-_a_-", "_-", "a"},
      {"\xff"
       "a\xff",
       "\xff", "a"},
      // The leading walk stops at the first NUL and counts it as the end...
      {"xx\0ab"s, "x", ""},
      {"\0ab"s, "x", ""},
      // ...while the trailing side works by length.
      {"ab\0xx"s, "x", "ab\0"s},
      {"ab\0xx"s, "x\0"s, "ab"},
  };
  for (const SetCase& c : cases) {
    SCOPED_TRACE(Show(c.text) + " / " + Show(c.set));
    EXPECT_EQ(SLib::STR_Trim(c.text, c.set), c.expected);
  }
}

TEST(TextEdit, TrimSpacesKeepsLineBreaks) {
  EXPECT_EQ(SLib::STR_TrimSpaces("\t a b \n"), "a b \n");
  EXPECT_EQ(SLib::STR_TrimSpaces("\na\t"), "\na");
  EXPECT_EQ(SLib::STR_TrimSpaces(" \t \t"), "");
  EXPECT_EQ(SLib::STR_TrimSpaces("a  b"), "a  b");
}

TEST(TextEdit, RemoveChars) {
  const SetCase cases[] = {
      {"a-b_c-", "-_", "abc"},    {"abc", "", "abc"},  {"aaa", "a", ""},
      {"\xe9t\xe9", "\xe9", "t"}, {"a\0b"s, "x", "a"},
  };
  for (const SetCase& c : cases) {
    SCOPED_TRACE(Show(c.text) + " / " + Show(c.set));
    EXPECT_EQ(SLib::STR_RemoveChars(c.text, c.set), c.expected);
  }
}

// "a\0b" with width 4 keeps the NUL and pads after it, since the width counts bytes by length.
TEST(TextEdit, FixedWidth) {
  const struct {
    std::string text;
    uint64_t width;
    std::string expected;
  } cases[] = {
      {"abc", 5, "abc  "}, {"abc", 2, "ab"}, {"abc", 3, "abc"},      {"", 0, ""},
      {"", 2, "  "},       {"abc", 0, ""},   {"a\0b"s, 4, "a\0b "s},  // by length: the NUL is kept
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Show(c.text) + " / " + std::to_string(c.width));
    EXPECT_EQ(SLib::STR_FixedWidth(c.text, c.width), c.expected);
  }
}

// The width -5 case checks that a negative width leaves the text alone instead of becoming a huge
// size.
TEST(TextEdit, PadZeros) {
  const struct {
    std::string text;
    int32_t width;
    std::string expected;
  } cases[] = {
      {"42", 5, "00042"}, {"42", 1, "42"}, {"42", 2, "42"},  {"42", 3, "042"},
      {"", 3, "000"},     {"42", 0, "42"}, {"42", -5, "42"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + " / " + std::to_string(c.width));
    EXPECT_EQ(SLib::STR_PadZeros(c.text, c.width), c.expected);
  }
}

// Every input goes through all three quote functions; the mismatched ones, such as 'a", are not
// enclosed, so both adders wrap the whole text.
TEST(TextEdit, Quotes) {
  const struct {
    std::string text;
    std::string removed;
    std::string doubleQuoted;
    std::string singleQuoted;
  } cases[] = {
      {"\"a\"", "a", "\"a\"", "'a'"},
      {"'a'", "a", "\"a\"", "'a'"},
      {"'a\"", "'a\"", "\"'a\"\"", "''a\"'"},
      {"\"a'", "\"a'", "\"\"a'\"", "'\"a''"},
      {"a", "a", "\"a\"", "'a'"},
      {"", "", "\"\"", "''"},
      {"\"", "\"", "\"\"\"", "'\"'"},
      {"'", "'", "\"'\"", "'''"},
      {"\"\"", "", "\"\"", "''"},
      {"''", "", "\"\"", "''"},
      {"\"ab", "\"ab", "\"\"ab\"", "'\"ab'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SLib::STR_RemoveQuotes(c.text), c.removed);
    EXPECT_EQ(SLib::STR_AddQuotes(c.text), c.doubleQuoted);
    EXPECT_EQ(SLib::STR_AddSingleQuotes(c.text), c.singleQuoted);
  }
}

struct ReplaceCase {
  std::string text;
  std::string search;
  std::string replacement;
  std::string expected;
};

// Both the returned value and the changed argument are compared; "aaa" with "aa" shows that only
// the first match changes.
TEST(TextEdit, ReplaceFirstChangesTheArgumentAndReturnsACopy) {
  const ReplaceCase cases[] = {
      {"abab", "b", "X", "aXab"}, {"abc", "x", "Y", "abc"}, {"abc", "", "<", "<abc"},
      {"", "", "x", "x"},         {"aaa", "aa", "b", "ba"}, {"a\0b"s, "\0"s, "-", "a-b"},
  };
  for (const ReplaceCase& c : cases) {
    SCOPED_TRACE(Show(c.text) + " / " + Show(c.search) + " -> " + Show(c.replacement));
    std::string text = c.text;
    EXPECT_EQ(SLib::STR_ReplaceFirst(text, c.search, c.replacement), c.expected);
    EXPECT_EQ(text, c.expected);
  }
}

// "aaaa", "aa" to "a": a match at 0 gives "aaa", the next search from 1 gives "aa", the one from 2
// finds nothing. "abab", "ab" to "ba": 0 gives "baab", the search from 2 gives "baba".
TEST(TextEdit, ReplaceAll) {
  const ReplaceCase cases[] = {
      {"aaa", "a", "aa", "aaaaaa"},  // inserted text is not searched again
      {"abcabc", "bc", "", "aa"},      {"abc", "", "x", "abc"}, {"aaaa", "aa", "a", "aa"},
      {"x.y.z", ".", "::", "x::y::z"}, {"abc", "abc", "", ""},  {"", "a", "b", ""},
      {"abab", "ab", "ba", "baba"},
  };
  for (const ReplaceCase& c : cases) {
    SCOPED_TRACE(Show(c.text) + " / " + Show(c.search) + " -> " + Show(c.replacement));
    std::string text = c.text;
    SLib::STR_ReplaceAll(text, c.search, c.replacement);
    EXPECT_EQ(text, c.expected);
  }
}

// The bytes after the NUL keep their case, which shows the mapping ends there.
TEST(TextEdit, CaseChangesStopAtFirstNul) {
  std::string upper = "aBc1-z\xe9\0xy"s;
  SLib::STR_ToUpper(upper);
  EXPECT_EQ(upper, "ABC1-Z\xe9\0xy"s);
  std::string lower = "AbC1-Z\xc9\0XY"s;
  SLib::STR_ToLower(lower);
  EXPECT_EQ(lower, "abc1-z\xc9\0XY"s);
}

// The last input is a, a backslash, a NUL and two backslashes; both functions see only "a" and one
// backslash.
TEST(TextEdit, Slashes) {
  const struct {
    std::string text;
    std::string doubled;
    std::string singled;
  } cases[] = {
      {"a\\b", "a\\\\b", "a\\b"},     {"a\\\\b", "a\\\\\\\\b", "a\\b"}, {"\\\\\\", "\\\\\\\\\\\\", "\\\\"},
      {"///", "///", "//"},           {"////", "////", "//"},           {"a//b", "a//b", "a/b"},
      {"\\/", "\\\\/", "\\/"},        {"/\\\\/", "/\\\\\\\\/", "/\\/"}, {"", "", ""},
      {"a\\\0\\\\"s, "a\\\\", "a\\"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Show(c.text));
    EXPECT_EQ(SLib::STR_DoubleBackSlashes(c.text), c.doubled);
    EXPECT_EQ(SLib::STR_RemoveDoubleSlashes(c.text), c.singled);
  }
}

// rest starts as "previous" to show that it is overwritten; "a\0" followed by "12" gives 12 and
// keeps the NUL in rest, since the backward walk goes by length.
TEST(TextEdit, GetEndDigits) {
  const struct {
    std::string text;
    int32_t value;
    std::string rest;
  } cases[] = {
      {"item42", 42, "item"},
      {"007", 7, ""},
      {"a1b", -1, "a1b"},
      {"", -1, ""},
      {"x-5", 5, "x-"},
      {"2147483647", std::numeric_limits<int32_t>::max(), ""},
      {"id00000000000000000042", 42, "id"},
      {"a\0"s
       "12",
       12, "a\0"s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Show(c.text));
    std::string rest = "previous";
    EXPECT_EQ(SLib::STR_GetEndDigits(c.text, rest), c.value);
    EXPECT_EQ(rest, c.rest);
  }
  // A run too large for 32 bits throws, and `rest` is left alone.
  for (const std::string text : {"x2147483648", "99999999999999999999", "a00000000002147483648"}) {
    SCOPED_TRACE(text);
    std::string rest = "previous";
    EXPECT_THROW(SLib::STR_GetEndDigits(text, rest), std::out_of_range);
    EXPECT_EQ(rest, "previous");
  }
}

}  // namespace
