/*
 * Checks the text predicates against tables of expected answers. One table runs every text through
 * the strict number test, the loose one with its is-float flag and the integer test side by side;
 * the others pair a text with a part, a character or an ignore set. Each row runs under
 * SCOPED_TRACE with its printed text, so a failure names its row. Rows holding a NUL are built
 * with the s suffix so the bytes after the NUL stay in the string; a plain literal would end
 * there.
 */
#include "text/text_predicates.h"

#include <gtest/gtest.h>

#include <string>

using namespace std::string_literals;

namespace {

// The expected answer of each number test for one text, so a single row shows where the strict,
// loose and integer tests part ways.
struct NumberCase {
  std::string text;
  bool isNum;
  bool isNumLoose;  // the form with the is-float flag
  // The is-float flag after the loose call: true for each text with a point before its first NUL,
  // whether accepted or not, as for "1.2.3" and "..".
  bool flagAfter;
  // Expected from the integer test; a lone sign is an integer, and so is the 32-digit row, since
  // there is no range check.
  bool isInt;
};

// One row per text: the three number tests must agree with each other on
// every row, which is where the small differences between them show.
const NumberCase kNumberCases[] = {
    {"", false, false, false, false},
    {"+", false, true, false, true},
    {"-", false, true, false, true},
    {".", false, true, true, false},
    {"+.", true, true, true, false},
    {"-.", true, true, true, false},
    {"12", true, true, false, true},
    {"007", true, true, false, true},
    {"-12", true, true, false, true},
    {"+0", true, true, false, true},
    {"1.5", true, true, true, false},
    {".5", true, true, true, false},
    {"5.", true, true, true, false},
    {"-1.5", true, true, true, false},
    {"+.5", true, true, true, false},
    {"1.2.3", false, false, true, false},
    {"..", false, false, true, false},
    {" 12", false, false, false, false},
    {"12 ", false, false, false, false},
    {"1e5", false, false, false, false},
    {"0x1F", false, false, false, false},
    {"+-1", false, false, false, false},
    {"--1", false, false, false, false},
    {"1,000", false, false, false, false},
    {"1-", false, false, false, false},
    {"\xd9", false, false, false, false},
    {"99999999999999999999999999999999", true, true, false, true},
    // Judged by what precedes the first NUL.
    {"12\0abc"s, true, true, false, true},
    {"1.5\0.5"s, true, true, true, false},
    {"\0"s
     "12",
     false, false, false, false},
    {"+\0"s
     "1",
     false, true, false, true},
};

// Runs all three tests on each row. For "+", the strict test says false while the loose and
// integer tests say true, and the flag stays false because no point is met.
TEST(TextPredicates, NumberTests) {
  for (const NumberCase& c : kNumberCases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(SLib::STR_IsNum(c.text), c.isNum);
    bool flag = !c.flagAfter;  // the call must overwrite whatever it holds
    // The loose form is called on a flag preset to the opposite of the expected value, so the
    // check after it fails if the call leaves the flag unset.
    EXPECT_EQ(SLib::STR_IsNum(c.text, flag), c.isNumLoose);
    EXPECT_EQ(flag, c.flagAfter);
    EXPECT_EQ(SLib::STR_IsInt(c.text), c.isInt);
  }
}

// One part checked as a prefix, a suffix and a contained text of the same text.
struct AffixCase {
  std::string text;
  std::string part;
  bool startsWith;
  bool endsWith;
  bool contains;
};

// The empty part is a prefix, a suffix and a part of every text, the empty text included.
TEST(TextPredicates, PrefixSuffixAndContains) {
  const AffixCase cases[] = {
      {"abc", "", true, true, true},
      {"", "", true, true, true},
      {"", "a", false, false, false},
      {"ab", "abc", false, false, false},
      {"abc", "ab", true, false, true},
      {"abc", "bc", false, true, true},
      {"abc", "abcd", false, false, false},
      {"abc", "b", false, false, true},
      {"abc", "abc", true, true, true},
      {"xabcab", "ab", false, true, true},
      // These walk the whole length: NUL bytes are ordinary characters.
      {"a\0b"s, "b", false, true, true},
      {"a\0b"s, "a\0"s, true, false, true},
      {"a\0b"s, "\0"s, false, false, true},
  };
  // The three checks run on the same pair, so a row also shows how they differ, as "xabcab" with
  // "ab", which ends with it but does not start with it.
  for (const AffixCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text) + " / " + testing::PrintToString(c.part));
    EXPECT_EQ(SLib::STR_StartsWith(c.text, c.part), c.startsWith);
    EXPECT_EQ(SLib::STR_EndsWith(c.text, c.part), c.endsWith);
    EXPECT_EQ(SLib::STR_Contains(c.text, c.part), c.contains);
  }
}

// The text ends at its first NUL, so "\0b" counts as empty and is all of 'a'. A NUL given as the
// character never matches a byte before the end, so "a" against '\0' is false.
TEST(TextPredicates, IsAllOf) {
  const struct {
    std::string text;
    char c;
    bool expected;
  } cases[] = {
      {"", 'a', true},     {"", '\0', true},           {"aaa", 'a', true},    {"aab", 'a', false},
      {"baa", 'a', false}, {"AAA", 'a', false},        {"aa\0b"s, 'a', true}, {"\0b"s, 'a', true},
      {"a", '\0', false},  {"\xff\xff", '\xff', true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text) + " / " + testing::PrintToString(c.c));
    EXPECT_EQ(SLib::STR_IsAllOf(c.text, c.c), c.expected);
  }
}

// Only the first and last bytes are tested, over the whole length, so "\"a\0\"" is quoted and a
// lone quote is not.
TEST(TextPredicates, IsQuoted) {
  const struct {
    std::string text;
    bool expected;
  } cases[] = {
      {"\"\"", true},   {"\"abc\"", true}, {"\"", false},   {"", false},        {"'abc'", false},
      {"\"abc", false}, {"abc\"", false},  {"\"a'", false}, {"\"a\0\""s, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(SLib::STR_IsQuoted(c.text), c.expected);
  }
}

// Each entry gets its first position in the text, or -1. The empty entry is found at 0 even in an
// empty text, and an entry longer than the text gives -1.
TEST(TextPredicates, LocateMapGivesFirstPositionPerEntry) {
  // In "abab", "b" first occurs at 1, "x" nowhere, "" at 0 and "ab" at 0.
  EXPECT_EQ(SLib::STR_LocateMap({"b", "x", "", "ab"}, "abab"), (std::vector<int32_t>{1, -1, 0, 0}));
  EXPECT_EQ(SLib::STR_LocateMap({"bab", "abc", "a"}, "abab"), (std::vector<int32_t>{1, -1, 0}));
  EXPECT_EQ(SLib::STR_LocateMap({}, "abab"), std::vector<int32_t>{});
  EXPECT_EQ(SLib::STR_LocateMap({"a", ""}, ""), (std::vector<int32_t>{-1, 0}));
  // The NUL entry is found at 1, since this function walks the whole length of the text.
  EXPECT_EQ(SLib::STR_LocateMap({"c", "\0"s}, "a\0c"s), (std::vector<int32_t>{2, 1}));
}

// Two texts, the bytes to drop from both, and the expected answer.
struct MatchCase {
  std::string first;
  std::string second;
  std::string ignore;
  bool expected;
};

// Ignored bytes are dropped before comparing, then only the common length counts. For "a--b"
// against "a-c", that leaves "ab" against "ac", which differ.
TEST(TextPredicates, MatchStart) {
  const MatchCase cases[] = {
      {"a-b-c", "abc", "-", true},
      {"abc", "a-b-c", "-", true},
      {"abc", "ab", "-", true},
      {"ab", "abc", "-", true},
      {"abd", "abc", "-", false},
      {"", "abc", "-", true},
      {"abc", "", "-", true},
      {"ab-", "ab", "-", true},
      {"ab-", "ab-", "-", true},
      {"--a", "a", "-", true},
      {"-", "x", "-", true},
      {"a--b", "a-c", "-", false},
      // The first text ends right after an ignored run while the second goes on:
      // still a match, as when it ends right after a compared character.
      {"ab-", "abc", "-", true},
      {"ab--", "abc-d", "-", true},
      {"a-", "b", "-", false},
      // Several ignored bytes, bytes above 127 included.
      {"a b_c", "abc", " _", true},
      {"a\xe9"
       "b",
       "ab", "\xe9", true},
      {"a\xe9"
       "b",
       "ab", "", false},
      // Empty ignore: true exactly when one is a prefix of the other.
      {"abc", "abc", "", true},
      {"ab", "abc", "", true},
      {"abc", "ab", "", true},
      {"abc", "abd", "", false},
      {"Abc", "abc", "", false},
      {"", "", "", true},
      // Each text and the ignore set end at their first NUL.
      {"ab\0x"s, "abc", "", true},
      {"abc", "abd", "\0d"s, false},
  };
  // The ignore set is traced too, since the same pair can match under one set and not under
  // another.
  for (const MatchCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.first) + " / " + testing::PrintToString(c.second) + " ignoring " +
                 testing::PrintToString(c.ignore));
    EXPECT_EQ(SLib::STR_MatchStart(c.first, c.second, c.ignore), c.expected);
  }
}

}  // namespace
