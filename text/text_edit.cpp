// Editing of single byte texts: trimming, filtering, padding, quoting,
// replacing and case changes.
#include "text/text_edit.h"

#include <array>
#include <cctype>
#include <charconv>
#include <stdexcept>

#include "text/nul_end.h"

namespace SLib {

namespace {

using ByteSet = std::array<bool, 256>;

// A 256-entry table indexed by byte value; the cast to unsigned char puts bytes above 0x7f at 128
// to 255 instead of a negative index, and a NUL in `members` marks entry 0.
ByteSet MakeSet(std::string_view members) {
  ByteSet set{};
  for (char c : members) set[static_cast<unsigned char>(c)] = true;
  return set;
}

bool In(const ByteSet& set, char c) {
  return set[static_cast<unsigned char>(c)];
}

bool EnclosedIn(std::string_view text, char quote) {
  return text.size() >= 2 && text.front() == quote && text.back() == quote;
}

// Encloses `text` in `wanted` quotes, swapping `other` quotes when they enclose it.
std::string Enclose(std::string_view text, char wanted, char other) {
  // The wanted quote is checked first, so "''" stays as it is for single quotes; a lone quote byte
  // is not enclosed, so it gets wrapped.
  if (EnclosedIn(text, wanted)) return std::string(text);
  if (EnclosedIn(text, other)) text = text.substr(1, text.size() - 2);
  std::string out;
  out.reserve(text.size() + 2);
  out += wanted;
  out += text;
  out += wanted;
  return out;
}

template <typename Map>
void MapBytes(std::string& text, Map map) {
  // Only bytes before the first NUL are mapped; each goes to `map` as unsigned char, the range
  // std::toupper and std::tolower accept.
  const size_t end = Impl::UpToFirstNul(text).size();
  for (size_t i = 0; i < end; ++i) text[i] = static_cast<char>(map(static_cast<unsigned char>(text[i])));
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

std::string STR_Trim(std::string_view text, std::string_view set) {
  const ByteSet members = MakeSet(set);
  size_t first = 0;
  while (first < text.size() && text[first] != '\0' && In(members, text[first])) ++first;
  // The leading walk treats a NUL as the end, so "xx\0ab" with set "x" gives "" though "ab"
  // follows.
  if (first == text.size() || text[first] == '\0') return "";
  // text[first] is not in the set, so the trailing walk, which goes by length, stops at first + 1
  // at the latest; "ab\0xx" with "x" stops at the NUL and keeps it.
  size_t end = text.size();
  while (end > first && In(members, text[end - 1])) --end;
  return std::string(text.substr(first, end - first));
}

std::string STR_TrimSpaces(std::string_view text) {
  return STR_Trim(text, " \t");
}

std::string STR_RemoveChars(std::string_view text, std::string_view set) {
  const ByteSet members = MakeSet(set);
  std::string out;
  for (char c : Impl::UpToFirstNul(text)) {
    if (!In(members, c)) out += c;
  }
  return out;
}

std::string STR_FixedWidth(std::string_view text, uint64_t width) {
  std::string out(text.substr(0, width));
  out.resize(width, ' ');
  return out;
}

std::string STR_PadZeros(std::string_view text, int32_t width) {
  // The width > 0 test comes before the cast, so a negative width never becomes a huge size; "42"
  // with width 5 gets 3 zeros.
  std::string out;
  if (width > 0 && text.size() < static_cast<size_t>(width))
    out.assign(static_cast<size_t>(width) - text.size(), '0');
  out += text;
  return out;
}

std::string STR_RemoveQuotes(std::string_view text) {
  if (EnclosedIn(text, '"') || EnclosedIn(text, '\'')) text = text.substr(1, text.size() - 2);
  return std::string(text);
}

std::string STR_AddQuotes(std::string_view text) {
  return Enclose(text, '"', '\'');
}

std::string STR_AddSingleQuotes(std::string_view text) {
  return Enclose(text, '\'', '"');
}

std::string STR_ReplaceFirst(std::string& text, std::string_view search, std::string_view replacement) {
  const size_t at = text.find(search);
  if (at != std::string::npos) text.replace(at, search.size(), replacement);
  return text;
}

void STR_ReplaceAll(std::string& text, std::string_view search, std::string_view replacement) {
  // An empty search with an empty replacement would otherwise be found at the same place forever.
  if (search.empty()) return;
  // Searching resumes past the inserted text: "aaa", "a" to "aa" matches at 0, 2 and 4, giving six
  // bytes.
  for (size_t at = text.find(search); at != std::string::npos;
       at = text.find(search, at + replacement.size())) {
    text.replace(at, search.size(), replacement);
  }
}

void STR_ToUpper(std::string& text) {
  MapBytes(text, [](unsigned char c) { return std::toupper(c); });
}

void STR_ToLower(std::string& text) {
  MapBytes(text, [](unsigned char c) { return std::tolower(c); });
}

std::string STR_DoubleBackSlashes(std::string_view text) {
  std::string out;
  for (char c : Impl::UpToFirstNul(text)) {
    out += c;
    if (c == '\\') out += c;
  }
  return out;
}

std::string STR_RemoveDoubleSlashes(std::string_view text) {
  text = Impl::UpToFirstNul(text);
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    const bool slash = text[i] == '\\' || text[i] == '/';
    // The next byte is skipped only when it equals this one, so "\\/" stays; "///" keeps bytes 0
    // and 2.
    if (slash && i + 1 < text.size() && text[i + 1] == text[i]) ++i;
  }
  return out;
}

int32_t STR_GetEndDigits(std::string_view text, std::string& rest) {
  size_t start = text.size();
  while (start > 0 && IsDigit(text[start - 1])) --start;
  // -1 stays when no digit ends the text; a sign is not part of the run, so "x-5" gives 5 and rest
  // "x-".
  int32_t value = -1;
  if (start < text.size()) {
    const std::from_chars_result read =
        std::from_chars(text.data() + start, text.data() + text.size(), value);
    // A run of digits only fails to convert by being too large.
    if (read.ec != std::errc())
      throw std::out_of_range("STR_GetEndDigits: " + std::string(text.substr(start)) +
                              " does not fit a 32-bit signed integer");
  }
  // rest is assigned only after the conversion could throw, so an overflow leaves it unchanged.
  rest.assign(text.substr(0, start));
  return value;
}

void ConsoleColor(int32_t /*color*/) {}

}  // namespace SLib
