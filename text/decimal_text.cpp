// Post-processing of decimal number texts: rounding, noise trimming, zero
// trimming and digit grouping.
#include "text/decimal_text.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace SLib {

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

bool IsSign(char c) {
  return c == '-' || c == '+';
}

}  // namespace

void STR_DecimalRound(std::string& text, int places) {
  const size_t point = text.find('.');
  if (point == std::string::npos) return;
  // For ("9.996", 2) the point is at 1 and keep is 4.
  const size_t keep = point + 1 + static_cast<size_t>(std::max(places, 0));  // kept length
  if (text.size() <= keep) return;
  // Round up on a dropped digit of 5 to 9, carrying through "9" characters;
  // the point and a sign are passed over.
  bool carry = text[keep] >= '5' && text[keep] <= '9';
  // Walks left from keep - 1 to index 0; the point and a sign do not stop the carry, so for
  // "9.996" all three nines become zeros and carry is still set at the end.
  for (size_t at = keep; carry && at-- > 0;) {
    char& c = text[at];
    if (c == '9') {
      c = '0';
    } else if (c >= '0' && c <= '8') {
      ++c;
      carry = false;
    }
  }
  text.resize(keep);
  if (text.back() == '.') text.pop_back();
  // A carry left over means every kept digit was 9, so a "1" goes in front of them, after any
  // sign: "0.00" becomes "10.00".
  if (carry) text.insert(!text.empty() && IsSign(text[0]) ? 1 : 0, 1, '1');
}

void STR_TrimDecimalZeros(std::string& text) {
  const size_t mantissaEnd = std::min(text.find('e'), text.size());
  const size_t point = text.find('.');
  if (point >= mantissaEnd) return;
  size_t end = text.find_last_not_of('0', mantissaEnd - 1) + 1;  // the point stops it
  if (end == point + 1) end = point;
  text.erase(end, mantissaEnd - end);
}

void STR_NumTrimZeros(std::string& text, bool keepZero) {
  const size_t leadingZeros = std::min(text.find_first_not_of('0'), text.size());
  if (leadingZeros == text.size()) {
    text.clear();
    return;
  }
  if (text.find('.') != std::string::npos) {
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
  }
  // leadingZeros was counted before the trailing zeros went, so when those zeros are now the whole
  // text they stay: "00.00" becomes "00." then "00".
  if (leadingZeros < text.size()) text.erase(0, leadingZeros);
  if (keepZero && !text.empty() && text[0] == '.') text.insert(0, 1, '0');
}

void STR_NumCommaSep(std::string& text) {
  const size_t first = !text.empty() && IsSign(text[0]) ? 1 : 0;
  size_t end = first;
  while (end < text.size() && IsDigit(text[end])) ++end;
  // Inserting from the right keeps the positions still to visit valid; at - first > 3 leaves a
  // digit before each comma: "1234567" gets one at 4, then at 1.
  for (size_t at = end; at - first > 3; at -= 3) text.insert(at - 3, 1, ',');
}

namespace Impl {

void PrecisionTrim(std::string& text, int minPlaces, int maxDigits) {
  const size_t found = text.find('.');
  if (found == std::string::npos) return;
  const int64_t point = static_cast<int64_t>(found);
  const int64_t last = static_cast<int64_t>(text.size()) - 1;
  const int64_t noise = last - point >= maxDigits ? 1 : 0;
  const int64_t runEnd = last - noise;
  if (runEnd <= point) return;
  const char digit = text[runEnd];
  if (digit != '0' && digit != '9') return;
  int64_t runStart = runEnd;
  while (text[runStart - 1] == digit) --runStart;  // the point ends the run at the latest
  const int64_t runLength = runEnd - runStart + 1;
  if (digit == '9' && runLength + noise <= 2) return;
  const int64_t placesBefore = std::min<int64_t>(runStart - 1 - point, INT_MAX);
  // For "1.9999999999999998" with (2, 15): 16 characters follow the point, so the final 8 is
  // noise, the nines run from index 2, placesBefore is 0, and rounding to 2 places gives "2.00".
  STR_DecimalRound(text, std::max(minPlaces, static_cast<int>(placesBefore)));
}

}  // namespace Impl

}  // namespace SLib
