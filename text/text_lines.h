// Lists and lines of byte texts: joining, splitting, and picking, replacing
// or removing single lines of a multi-line text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace SLib {

// Every element followed by `separator` ("a", "b" give "a,b,"); with `dropLast`
// the separator after the last element is left out ("a,b"). An empty list gives "".
std::string STR_JoinList(const std::vector<std::string>& list, std::string_view separator, bool dropLast);
std::string STR_JoinList(const std::vector<std::string>& list, char separator, bool dropLast);

// The splitters and line functions below take a text as ending at its first NUL;
// nothing after that NUL is read or returned.

// Pieces between delimiters, empty ones included, except that an empty last
// piece is left out: "a,,b" gives ("a", "", "b"), "a,b," gives ("a", "b"),
// "," gives (""), "" gives ().
std::vector<std::string> STR_SplitByDelimiter(std::string_view text, char delimiter);
// STR_SplitByDelimiter at "\n", with every carriage return dropped.
std::vector<std::string> STR_SplitLines(std::string_view text);

// Lines and their ends, for the two functions below. With "\r\n" lines end at
// each such pair (a lone "\r" belongs to its line); with "\r" or "\n" at each
// such byte; with "" every byte is a line; any other line end recognises no
// line. Lines count from 0; the text after the last line end is the last line.

// Line `index` without its line end; "" when there is no such line.
std::string STR_GetTextLine(int32_t index, std::string_view text, std::string_view lineEnd);
// The text with line `index` replaced by `newLine` and every line end kept.
// An empty text gives `newLine` for index 0 and "" otherwise. With the empty
// line end, an index at or beyond the end of a non-empty text throws
// std::out_of_range. When there is no such line (a negative index, an index
// past the last line) or the line end is not recognised, the text comes back
// unchanged.
std::string STR_ReplaceTextLine(int32_t index, std::string_view text, std::string_view newLine,
                                std::string_view lineEnd);

// The text without the lines (separated by "\n") that begin with `prefix`; the
// kept lines stand as they were, each with its own "\n" when it had one, so the
// result is the text with the removed lines cut out. An empty prefix removes
// every line; a line shorter than the prefix is kept.
std::string STR_RemoveLines(std::string_view text, std::string_view prefix);

}  // namespace SLib
