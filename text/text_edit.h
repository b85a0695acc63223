// Editing of single byte texts: trimming, filtering, padding, quoting,
// replacing and case changes. Characters are bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace SLib {

// Without the leading and trailing bytes that are in `set` (any of the 256
// byte values). The leading walk takes the text as ending at its first NUL:
// when it reaches that NUL (or the end) the result is "".
std::string STR_Trim(std::string_view text, std::string_view set);
// STR_Trim with the set of the space and the tab; line breaks stay.
std::string STR_TrimSpaces(std::string_view text);
// The text up to its first NUL, without any byte that is in `set`.
std::string STR_RemoveChars(std::string_view text, std::string_view set);
// Cut to its first `width` bytes, or padded with spaces on the right to `width`.
// A width beyond what a std::string can hold throws as std::string does.
std::string STR_FixedWidth(std::string_view text, uint64_t width);
// "0" bytes put in front up to `width`; a text as long or longer (and any
// negative width) leaves it unchanged.
std::string STR_PadZeros(std::string_view text, int32_t width);

// "x" or 'x' (two bytes at least, same quote at both ends) loses its quotes;
// anything else is returned as is.
std::string STR_RemoveQuotes(std::string_view text);
// Enclosed in double quotes: kept when it already is, single quotes replaced.
std::string STR_AddQuotes(std::string_view text);
// Enclosed in single quotes: kept when it already is, double quotes replaced.
std::string STR_AddSingleQuotes(std::string_view text);

// Replaces the first occurrence of `search` in `text` (an empty search text is
// found at the front) and returns a copy of `text` after the change.
std::string STR_ReplaceFirst(std::string& text, std::string_view search, std::string_view replacement);
// Replaces every occurrence, left to right; the inserted replacements are not
// searched again. An empty search text changes nothing.
void STR_ReplaceAll(std::string& text, std::string_view search, std::string_view replacement);
// In place, up to the first NUL, by the C library's case mapping of the
// process's locale.
void STR_ToUpper(std::string& text);
void STR_ToLower(std::string& text);

// The text up to its first NUL with every backslash written twice.
std::string STR_DoubleBackSlashes(std::string_view text);
// The text up to its first NUL, read left to right, with each pair of
// backslashes and each pair of slashes written once ("///" gives "//").
std::string STR_RemoveDoubleSlashes(std::string_view text);

// Splits off the trailing run of digits: `rest` receives what precedes it (the
// whole text when there is no run) and the result is the run's value, or -1
// when there is no run. A run whose value exceeds 2^31 - 1 throws
// std::out_of_range, with `rest` unchanged.
int32_t STR_GetEndDigits(std::string_view text, std::string& rest);

// Kept for callers that colour console output; it has no effect.
void ConsoleColor(int32_t color);

}  // namespace SLib
