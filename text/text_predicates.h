// Yes/no questions about byte texts (prefixes, suffixes, numbers, quotes) and
// the location of several texts in one. Characters are single bytes; no locale.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace SLib {

// These work over the whole length of their texts, NUL bytes included.
bool STR_StartsWith(std::string_view text, std::string_view prefix);
bool STR_EndsWith(std::string_view text, std::string_view suffix);
bool STR_Contains(std::string_view text, std::string_view part);
// At least two bytes, the first and the last being the double quote.
bool STR_IsQuoted(std::string_view text);
// Position of the first occurrence of each entry in `text`, in list order; -1
// where an entry does not occur, and also where its position does not fit 32 bits.
std::vector<int32_t> STR_LocateMap(const std::vector<std::string>& list, std::string_view text);

// The functions below judge a text by what precedes its first NUL byte.

// True when `first` and `second`, with every byte of `ignore` removed from both,
// agree over their common length (so one is a prefix of the other).
bool STR_MatchStart(std::string_view first, std::string_view second, std::string_view ignore);
// True when every character is `c`; an empty text gives true.
bool STR_IsAllOf(std::string_view text, char c);
// Decimal number: optional sign, digits, at most one point, no spaces or exponent.
// "+." and ".5" are numbers; "", ".", "+" and "-" are not.
bool STR_IsNum(std::string_view text);
// As above, except that a lone "+", "-" or "." gives true. `isFloat` is set to
// false on entry and to true once a point is met, even if the text is then refused.
bool STR_IsNum(std::string_view text, bool& isFloat);
// Optional single "+" or "-" followed by digits only; a lone sign gives true.
// Any number of digits is accepted (no range check).
bool STR_IsInt(std::string_view text);

}  // namespace SLib
