/*
 * Table-driven gtest cases for joining, splitting and line functions. Each test loops over an
 * array of inputs with SCOPED_TRACE, shown through Show so that line ends and NULs are visible.
 * Inputs written as "s" literals hold a NUL to check that nothing after it is read; the
 * ReplaceTextLine test ends with a second table of indexes that must throw.
 */
#include "text/text_lines.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

using Texts = std::vector<std::string>;

// PrintToString escapes "\r", "\n" and NUL, so the traced text shows every line end.
std::string Show(const std::string& text) {
  return testing::PrintToString(text);
}

// The char overload is also checked, with each one-byte separator, against the same expected text.
TEST(TextLines, JoinListBothSeparatorForms) {
  const struct {
    Texts list;
    std::string separator;
    bool dropLast;
    std::string expected;
  } cases[] = {
      {{"a", "b"}, ",", false, "a,b,"},
      {{"a", "b"}, ",", true, "a,b"},
      {{"a"}, ",", true, "a"},
      {{}, ",", false, ""},
      {{}, ",", true, ""},
      {{"", ""}, ",", true, ","},
      {{"a", "b"}, ", ", true, "a, b"},
      {{"a", "b"}, "", true, "ab"},
      {{"a", "b"}, "\n", false, "a\nb\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.list) + " / " + Show(c.separator) + " / " +
                 (c.dropLast ? "drop" : "keep"));
    EXPECT_EQ(SLib::STR_JoinList(c.list, c.separator, c.dropLast), c.expected);
    if (c.separator.size() == 1) {
      EXPECT_EQ(SLib::STR_JoinList(c.list, c.separator[0], c.dropLast), c.expected);
    }
  }
}

// "a\r,b" keeps the carriage return, which only STR_SplitLines drops; "," gives one empty piece
// because only the empty last piece is left out.
TEST(TextLines, SplitByDelimiter) {
  const struct {
    std::string text;
    Texts pieces;
  } cases[] = {
      {"a,,b", {"a", "", "b"}},
      {"a,b,", {"a", "b"}},
      {",", {""}},
      {",,", {"", ""}},
      {"", {}},
      {"abc", {"abc"}},
      {",a", {"", "a"}},
      {"a\r,b", {"a\r", "b"}},
      {"a,b\0,c"s, {"a", "b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Show(c.text));
    EXPECT_EQ(SLib::STR_SplitByDelimiter(c.text, ','), c.pieces);
  }
}

// "\r" gives no line: the carriage return is dropped, and the empty last piece is left out.
TEST(TextLines, SplitLinesDropsCarriageReturns) {
  const struct {
    std::string text;
    Texts lines;
  } cases[] = {
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb", {"a", "b"}},
      {"a\n\nb\n", {"a", "", "b"}},
      {"a\rb\n", {"ab"}},
      {"\r\n", {""}},
      {"\r", {}},
      {"", {}},
      {"a\nb\0\nc"s, {"a", "b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Show(c.text));
    EXPECT_EQ(SLib::STR_SplitLines(c.text), c.lines);
  }
}

TEST(TextLines, GetTextLine) {
  const struct {
    int32_t index;
    std::string text;
    std::string lineEnd;
    std::string expected;
  } cases[] = {
      {0, "a\r\nb\r\nc", "\r\n", "a"},
      {1, "a\r\nb\r\nc", "\r\n", "b"},
      {2, "a\r\nb\r\nc", "\r\n", "c"},
      {3, "a\r\nb\r\nc", "\r\n", ""},
      {0, "a\rb\r\nc", "\r\n", "a\rb"},  // a lone carriage return belongs to the line
      {1, "a\rb\r\nc", "\r\n", "c"},
      {1, "a\rb\r\nc", "\r", "b"},
      {2, "a\rb\r\nc", "\r", "\nc"},
      {2, "a\nb\n", "\n", ""},  // the empty last line
      {1, "a\n\nb", "\n", ""},
      {2, "a\n\nb", "\n", "b"},
      {0, "", "\n", ""},
      {-1, "a\nb", "\n", ""},
      {1, "a\nb", "\t", ""},  // line end not recognised
      {1, "a\nb", "ab", ""},
      {1, "abc", "", "b"},  // empty line end: one byte per line
      {3, "abc", "", ""},
      {-1, "abc", "", ""},
      {0, "", "", ""},
      {1, "a\nb\0\nc"s, "\n", "b"},
      {2, "a\nb\0\nc"s, "\n", ""},
      {3, "ab\0c"s, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.index) + " in " + Show(c.text) + " at " + Show(c.lineEnd));
    EXPECT_EQ(SLib::STR_GetTextLine(c.index, c.text, c.lineEnd), c.expected);
  }
}

TEST(TextLines, ReplaceTextLine) {
  const struct {
    int32_t index;
    std::string text;
    std::string newLine;
    std::string lineEnd;
    std::string expected;
  } cases[] = {
      {1, "a\nb\nc", "X", "\n", "a\nX\nc"},
      {5, "a\nb\nc", "X", "\n", "a\nb\nc"},
      {-1, "a\nb\nc", "X", "\n", "a\nb\nc"},
      {0, "a\nb\nc", "", "\n", "\nb\nc"},
      {2, "a\nb\n", "X", "\n", "a\nb\nX"},  // the empty last line is a line
      {3, "a\nb\n", "X", "\n", "a\nb\n"},
      {1, "a\r\nb\r\nc", "XY", "\r\n", "a\r\nXY\r\nc"},
      {0, "a\rb\r\nc", "X", "\r\n", "X\r\nc"},
      {1, "a\rb\rc", "X", "\r", "a\rX\rc"},
      {1, "a\nb", "X", "ab", "a\nb"},  // line end not recognised
      {0, "", "X", "\n", "X"},
      {1, "", "X", "\n", ""},
      {0, "", "X", "", "X"},
      {0, "", "X", "zz", "X"},
      {1, "abc", "XY", "", "aXYc"},  // empty line end: one byte per line
      {2, "abc", "", "", "ab"},
      {-1, "abc", "X", "", "abc"},
      // The text ends at its first NUL.
      {1, "a\nb\0\nc"s, "X", "\n", "a\nX"},
      {2, "a\nb\0\nc"s, "X", "\n", "a\nb"},
      {0, "\0a"s, "X", "\n", "X"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.index) + " in " + Show(c.text) + " at " + Show(c.lineEnd));
    EXPECT_EQ(SLib::STR_ReplaceTextLine(c.index, c.text, c.newLine, c.lineEnd), c.expected);
  }
  // With the empty line end, an index at or beyond the end of the text (which
  // ends at its first NUL) throws.
  const struct {
    int32_t index;
    std::string text;
  } beyond[] = {{3, "abc"}, {100, "abc"}, {2, "ab\0cd"s}};
  // "ab\0cd" counts as two bytes, so index 2 is already beyond it.
  for (const auto& c : beyond) {
    SCOPED_TRACE(std::to_string(c.index) + " in " + Show(c.text));
    EXPECT_THROW(SLib::STR_ReplaceTextLine(c.index, c.text, "X", ""), std::out_of_range);
  }
}

// A removed last line takes no line end from the one before it, so "a\n#b" gives "a\n"; "\r"
// before the "\n" stays with its kept line.
TEST(TextLines, RemoveLines) {
  const struct {
    std::string text;
    std::string prefix;
    std::string expected;
  } cases[] = {
      {"a\n#b\nc", "#", "a\nc"},
      {"#a\nb", "#", "b"},
      {"a\n#b", "#", "a\n"},
      {"a\n#b\n", "#", "a\n"},
      {"a\nb", "#", "a\nb"},
      {"#\n#x\n", "#x", "#\n"},  // shorter than the prefix: kept
      {"\n\n", "#", "\n\n"},
      {"a\r\n#b\r\n", "#", "a\r\n"},
      {"//a\n// b\n/c", "//", "/c"},
      {"", "#", ""},
      {"a\nb\n", "", ""},  // every line begins with the empty prefix
      {"a\n#b\0\nc"s, "#", "a\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Show(c.text) + " / " + Show(c.prefix));
    EXPECT_EQ(SLib::STR_RemoveLines(c.text, c.prefix), c.expected);
  }
}

}  // namespace
