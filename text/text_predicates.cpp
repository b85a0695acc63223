// Text predicates of SLib: plain searches over the whole text, and the number
// and prefix tests that stop at the first NUL byte.
#include "text/text_predicates.h"

#include <array>
#include <limits>

#include "text/nul_end.h"

namespace SLib {

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The walk shared by both STR_IsNum forms. With `loneLeadOk` a text made of a
// single sign or point is accepted. `sawPoint` turns true when the point is
// counted and keeps that value whatever follows.
bool WalkDecimal(std::string_view text, bool loneLeadOk, bool& sawPoint) {
  text = Impl::UpToFirstNul(text);
  if (text.empty()) return false;
  const char lead = text[0];
  if (lead == '+' || lead == '-') {
    if (text.size() == 1) return loneLeadOk;
  } else if (lead == '.') {
    sawPoint = true;
    if (text.size() == 1) return loneLeadOk;
  } else if (!IsDigit(lead)) {
    return false;
  }
  for (char c : text.substr(1)) {
    if (IsDigit(c)) continue;
    if (c != '.' || sawPoint) return false;
    sawPoint = true;
  }
  return true;
}

}  // namespace

bool STR_StartsWith(std::string_view text, std::string_view prefix) {
  return text.starts_with(prefix);
}

bool STR_EndsWith(std::string_view text, std::string_view suffix) {
  return text.ends_with(suffix);
}

bool STR_Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

bool STR_IsQuoted(std::string_view text) {
  return text.size() >= 2 && text.front() == '"' && text.back() == '"';
}

std::vector<int32_t> STR_LocateMap(const std::vector<std::string>& list, std::string_view text) {
  std::vector<int32_t> positions;
  positions.reserve(list.size());
  for (const std::string& entry : list) {
    const size_t at = text.find(entry);
    const bool fits = at <= static_cast<size_t>(std::numeric_limits<int32_t>::max());
    positions.push_back(fits ? static_cast<int32_t>(at) : -1);
  }
  return positions;
}

bool STR_MatchStart(std::string_view first, std::string_view second, std::string_view ignore) {
  first = Impl::UpToFirstNul(first);
  second = Impl::UpToFirstNul(second);
  std::array<bool, 256> ignored{};
  for (char c : Impl::UpToFirstNul(ignore)) ignored[static_cast<unsigned char>(c)] = true;
  auto skip = [&ignored](std::string_view t, size_t at) {
    while (at < t.size() && ignored[static_cast<unsigned char>(t[at])]) ++at;
    return at;
  };
  size_t i = 0;
  size_t j = 0;
  for (;;) {
    i = skip(first, i);
    j = skip(second, j);
    // Either text used up: they agreed over their common length.
    if (i == first.size() || j == second.size()) return true;
    if (first[i] != second[j]) return false;
    ++i;
    ++j;
  }
}

bool STR_IsAllOf(std::string_view text, char c) {
  return Impl::UpToFirstNul(text).find_first_not_of(c) == std::string_view::npos;
}

bool STR_IsNum(std::string_view text) {
  bool sawPoint = false;
  return WalkDecimal(text, false, sawPoint);
}

bool STR_IsNum(std::string_view text, bool& isFloat) {
  isFloat = false;
  return WalkDecimal(text, true, isFloat);
}

bool STR_IsInt(std::string_view text) {
  text = Impl::UpToFirstNul(text);
  if (text.empty()) return false;
  if (text[0] == '+' || text[0] == '-') text.remove_prefix(1);
  for (char c : text) {
    if (!IsDigit(c)) return false;
  }
  return true;
}

}  // namespace SLib
