// Number texts of floating-point cells (see number_text.h). The rounding and
// trimming work in place on a character array whose length never grows past
// its starting length (a carry digit only replaces characters cut off), so
// they serve std::string callers and stack buffers alike.
#include "table/number_text.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace MF {

namespace {

// Index of the first `c` in text[0, length), or -1. The texts are short, so
// a plain loop beats a library call.
int64_t FindFirst(const char* text, size_t length, char c) {
  for (size_t i = 0; i < length; ++i) {
    if (text[i] == c) return static_cast<int64_t>(i);
  }
  return -1;
}

void DecimalRoundIn(char* text, size_t& length, int places) {
  const int64_t point = FindFirst(text, length, '.');
  if (point < 0) return;
  // k is the index of the last character kept; it may be -1 for negative places.
  const int64_t k = point + places;
  if (static_cast<uint64_t>(k + 1) >= length) return;

  bool carry = false;
  if (static_cast<unsigned char>(text[k + 1]) > '4') {
    carry = true;
    for (int64_t i = k; i >= 0; --i) {
      char& c = text[i];
      if (c == '9') {
        c = '0';
      } else if (c >= '0' && c <= '8') {
        ++c;
        carry = false;
        break;
      }
    }
  }
  length = static_cast<size_t>(k + 1);
  if (length > 0 && text[length - 1] == '.') --length;
  if (carry) {
    const size_t at = length > 0 && text[0] == '-' ? 1 : 0;
    std::memmove(text + at + 1, text + at, length - at);
    text[at] = '1';
    ++length;
  }
}

void PrecisionTrimIn(char* text, size_t& length, int minPlaces) {
  const int64_t found = FindFirst(text, length, '.');
  if (found < 0) return;
  const int64_t p = static_cast<int32_t>(found);
  const auto n = static_cast<int64_t>(length);
  // Nothing to do when the text ends in a digit 1-9 without a run of 0 or 9
  // before it: no cut below, and no trailing zero or point to drop.
  const char lastChar = text[n - 1];
  if (lastChar >= '1' && lastChar <= '9' && !(n - 2 > p && (text[n - 2] == '0' || text[n - 2] == '9')))
    return;
  const int64_t keepTo = p + minPlaces;
  int64_t cutPlaces = n - 1;
  auto isRunDigit = [&](int64_t i) { return text[i] == '0' || text[i] == '9'; };
  if (n - 2 > p && isRunDigit(n - 2)) {
    int64_t j = n - 3;
    while (j > p && isRunDigit(j)) --j;
    cutPlaces = j > keepTo ? j : keepTo;
  }
  // The run's index is passed as a place count: the cut falls at p + j, so a
  // run shorter than the digits before it leaves the text as it is.
  DecimalRoundIn(text, length, static_cast<int>(cutPlaces));

  if (keepTo < static_cast<int64_t>(length)) {
    int64_t last = static_cast<int64_t>(length) - 1;
    while (last >= 0 && text[last] == '0') --last;
    length = static_cast<size_t>((last > keepTo ? last : keepTo) + 1);
    if (length > 0 && text[length - 1] == '.') --length;
  }
}

// Exact powers of ten (every one up to 10^22 is a double).
constexpr double kPowersOf10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                  1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
// 10^(i - 4) as the nearest doubles; comparing a double with them finds its
// decimal exponent exactly, since each lies on the correct side of its power.
constexpr double kDecades[] = {1e-4, 1e-3, 1e-2, 1e-1, 1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,
                               1e7,  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17};

// Highest precision of the fast path: v * 10^s stays below 2^52.
constexpr int kFastPrecision = 15;

// %g in fixed notation without formatting to a precision, which is slow. %g
// prints v (a float widened exactly, or a double) rounded to `precision`
// significant digits, ties to even: the integer nearest v * 10^s, times
// 10^-s, where s puts `precision` digits before the point. With 10^s exact
// the product is rounded once, and rounding is monotonic: as every half-way
// point n + 0.5 below 2^52 is a double, the computed product lies on the same
// side of it as the exact one, or on it. So its nearest integer is the exact
// answer unless its fraction is exactly one half (a tie, or too close to
// tell). Returns 0 where this does not apply (that case, exponent notation,
// precision above kFastPrecision, zero, subnormal, non-finite): the caller
// then formats to the precision.
template <typename Real>
size_t ScaledFixed(Real value, char* buffer, size_t capacity, int precision) {
  if (!std::isnormal(value) || precision < 1 || precision > kFastPrecision) return 0;
  const double magnitude = std::fabs(static_cast<double>(value));
  if (magnitude < 1e-4 || magnitude >= kPowersOf10[precision]) return 0;
  // Decimal exponent X: from the binary exponent e, floor(e * 1233 / 4096) is
  // X or X - 1 over this range (1233 / 4096 is just below log10 2).
  const int binaryExponent = static_cast<int>((std::bit_cast<uint64_t>(magnitude) >> 52) & 0x7FF) - 1023;
  int exponent = std::max((binaryExponent * 1233) >> 12, -4);
  if (magnitude >= kDecades[exponent + 5]) ++exponent;
  const int scale = precision - 1 - exponent;  // 0 to 18
  const double scaled = magnitude * kPowersOf10[scale];
  const double whole = std::floor(scaled);
  const double fraction = scaled - whole;  // exact
  if (fraction == 0.5) return 0;
  const auto integer = static_cast<int64_t>(whole) + (fraction > 0.5 ? 1 : 0);

  // D = digits * 10^-places, without trailing zeros behind the point.
  char digits[24];
  int count = static_cast<int>(std::to_chars(digits, digits + sizeof digits, integer).ptr - digits);
  int places = scale;
  while (places > 0 && digits[count - 1] == '0') {
    --count;
    --places;
  }
  if (count - places > precision) return 0;  // rounded up to 10^precision: exponent notation

  char text[48];
  char* out = text;
  if (value < 0) *out++ = '-';
  int next = 0;
  if (count > places) {
    while (next < count - places) *out++ = digits[next++];
    if (places > 0) *out++ = '.';
  } else {
    *out++ = '0';
    *out++ = '.';
    for (int i = count; i < places; ++i) *out++ = '0';
  }
  while (next < count) *out++ = digits[next++];
  const auto length = static_cast<size_t>(out - text);
  if (length > capacity) return 0;
  std::memcpy(buffer, text, length);
  return length;
}

template <typename Real>
size_t RealToChars(Real value, char* buffer, size_t capacity, unsigned char minPlaces,
                   unsigned char precision) {
  size_t length = ScaledFixed(value, buffer, capacity, precision);
  if (length != 0) {
    PrecisionTrimIn(buffer, length, minPlaces);  // fixed notation by construction
    return length;
  }
  const auto [end, ec] =
      std::to_chars(buffer, buffer + capacity, value, std::chars_format::general, precision);
  if (ec != std::errc()) return 0;
  length = static_cast<size_t>(end - buffer);
  if (FindFirst(buffer, length, 'e') < 0) PrecisionTrimIn(buffer, length, minPlaces);
  return length;
}

// `out` is the work buffer, at least `minBuffer` characters long.
template <typename Real>
void RealToString(Real value, std::string& out, size_t minBuffer, unsigned char minPlaces,
                  unsigned char precision) {
  if (out.size() < minBuffer) out.resize(minBuffer);
  const size_t length = RealToChars(value, out.data(), out.size(), minPlaces, precision);
  if (length == 0) {
    out = "NULL";
  } else {
    out.resize(length);
  }
}

}  // namespace

void DecimalRound(std::string& text, int places) {
  size_t length = text.size();
  DecimalRoundIn(text.data(), length, places);
  text.resize(length);
}

void PrecisionTrim(std::string& text, int minPlaces) {
  size_t length = text.size();
  PrecisionTrimIn(text.data(), length, minPlaces);
  text.resize(length);
}

size_t FloatToChars(float value, char* buffer, size_t capacity, unsigned char minPlaces,
                    unsigned char precision) {
  return RealToChars(value, buffer, capacity, minPlaces, precision);
}

size_t DoubleToChars(double value, char* buffer, size_t capacity, unsigned char minPlaces,
                     unsigned char precision) {
  return RealToChars(value, buffer, capacity, minPlaces, precision);
}

void FloatToString(float value, std::string& out, unsigned char minPlaces, unsigned char precision) {
  RealToString(value, out, kFloatTextBuffer, minPlaces, precision);
}

void DoubleToString(double value, std::string& out, unsigned char minPlaces, unsigned char precision) {
  RealToString(value, out, kDoubleTextBuffer, minPlaces, precision);
}

}  // namespace MF
