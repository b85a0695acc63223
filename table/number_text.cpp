// Number texts of floating-point cells (see number_text.h). The rounding and
// trimming work in place on a character array whose length never grows past
// its starting length (a carry digit only replaces characters cut off), so
// they serve std::string callers and stack buffers alike.
#include "table/number_text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>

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

// DecimalRoundIn for a text whose first "." is at `point`.
void DecimalRoundAt(char* text, size_t& length, int64_t point, int places) {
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

void DecimalRoundIn(char* text, size_t& length, int places) {
  const int64_t point = FindFirst(text, length, '.');
  if (point >= 0) DecimalRoundAt(text, length, point, places);
}

// PrecisionTrimIn for a text whose first "." is at `point`.
void PrecisionTrimAt(char* text, size_t& length, int64_t point, int minPlaces) {
  const int64_t p = point;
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
  DecimalRoundAt(text, length, p, static_cast<int>(cutPlaces));

  if (keepTo < static_cast<int64_t>(length)) {
    int64_t last = static_cast<int64_t>(length) - 1;
    while (last >= 0 && text[last] == '0') --last;
    length = static_cast<size_t>((last > keepTo ? last : keepTo) + 1);
    if (length > 0 && text[length - 1] == '.') --length;
  }
}

// The length of text[0, length) after PrecisionTrimAt, out of line and by
// value so that a caller can tail-call it.
[[gnu::noinline]] size_t TrimmedLength(char* text, size_t length, size_t point, int minPlaces) {
  PrecisionTrimAt(text, length, static_cast<int64_t>(point), minPlaces);
  return length;
}

void PrecisionTrimIn(char* text, size_t& length, int minPlaces) {
  const int64_t point = FindFirst(text, length, '.');
  if (point >= 0) PrecisionTrimAt(text, length, point, minPlaces);
}

// Exact powers of ten (every one up to 10^22 is a double).
constexpr double kPowersOf10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                  1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr uint64_t kIntegerPowersOf10[] = {1,
                                           10,
                                           100,
                                           1000,
                                           10000,
                                           100000,
                                           1000000,
                                           10000000,
                                           100000000,
                                           1000000000,
                                           10000000000,
                                           100000000000,
                                           1000000000000,
                                           10000000000000,
                                           100000000000000,
                                           1000000000000000,
                                           10000000000000000,
                                           100000000000000000,
                                           1000000000000000000,
                                           10000000000000000000u};

// 10^(i + kLowestDecade) as the nearest doubles. From 10^-4 to 10^22 each is
// its power or lies above it, so comparing a double with them finds its
// decimal exponent exactly there. Elsewhere a double equal to an entry below
// its power is placed one decade too high, which the shortest path tolerates.
constexpr int kLowestDecade = -8;
constexpr double kDecades[] = {1e-8, 1e-7, 1e-6, 1e-5, 1e-4, 1e-3, 1e-2, 1e-1, 1e0,  1e1,  1e2,  1e3,
                               1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                               1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22, 1e23, 1e24, 1e25, 1e26, 1e27,
                               1e28, 1e29, 1e30, 1e31, 1e32, 1e33, 1e34, 1e35, 1e36, 1e37};
constexpr double kHighestDecade = kDecades[std::size(kDecades) - 1];

// Decimal exponent of a magnitude in [kDecades[0], kHighestDecade): from its
// binary exponent e, floor(e * 1233 / 4096) is it or one less over this range
// (1233 / 4096 is just below log10 2), and one comparison settles which.
int DecadeOf(double magnitude) {
  const int binaryExponent = static_cast<int>((std::bit_cast<uint64_t>(magnitude) >> 52) & 0x7FF) - 1023;
  const int exponent = std::max((binaryExponent * 1233) >> 12, kLowestDecade);
  return magnitude >= kDecades[exponent - kLowestDecade + 1] ? exponent + 1 : exponent;
}

// Number of decimal digits of n, 0 for 0.
int DigitCount(uint64_t n) {
  const int estimate = (std::bit_width(n) * 1233) >> 12;
  return estimate + (n >= kIntegerPowersOf10[estimate] ? 1 : 0);
}

// The integer nearest to `scaled`, a product or quotient of a double and an
// exact power of ten rounded once, below 2^52. Rounding is monotonic and
// every half-way point n + 0.5 below 2^52 is a double, so the computed value
// lies on the same side of it as the exact one, or on it: its nearest integer
// is the exact answer unless its fraction is exactly one half (a tie, or too
// close to tell), where this returns false.
bool NearestInteger(double scaled, uint64_t& integer) {
  const auto whole = static_cast<int64_t>(scaled);              // truncation is floor here
  const double fraction = scaled - static_cast<double>(whole);  // exact
  if (fraction == 0.5) return false;
  integer = static_cast<uint64_t>(whole) + (fraction > 0.5 ? 1 : 0);
  return true;
}

// For 5^k, k <= 8: its inverse modulo 2^64 and the largest quotient. n is
// a multiple of 5^k exactly when n * inverse mod 2^64 <= that quotient, and
// then the product is n / 5^k.
struct PowerOf5 {
  uint64_t inverse;
  uint64_t maxQuotient;
};
constexpr auto kPowersOf5 = [] {
  std::array<PowerOf5, 9> powers{};
  uint64_t power = 1;
  for (PowerOf5& entry : powers) {
    uint64_t inverse = power;  // right in 3 low bits; each step doubles them
    for (int i = 0; i < 5; ++i) inverse *= 2 - power * inverse;
    entry = {inverse, UINT64_MAX / power};
    power *= 5;
  }
  return powers;
}();

// Removes the trailing decimal zeros of 0 < n <= 10^15 (at most 15); returns
// how many. Steps of 8, 4, 2 and 1 zeros, each taken when 2^k and 5^k divide
// what is left; the division by 10^k is then exact, a shift and a
// multiplication. Selects rather than branches, as the count varies.
[[gnu::always_inline]] inline int StripZeros(uint64_t& n) {
  int zeros = 0;
  for (const int step : {8, 4, 2, 1}) {
    const uint64_t quotient = (n >> step) * kPowersOf5[step].inverse;
    const bool divides = (n & ((uint64_t{1} << step) - 1)) == 0 && quotient <= kPowersOf5[step].maxQuotient;
    n = divides ? quotient : n;
    zeros += divides ? step : 0;
  }
  return zeros;
}

constexpr auto kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// Writes exactly `count` decimal digits of n < 10^count (leading zeros
// included) to the characters before `end`: blocks of eight as two halves
// of four, then two at a time, from the table of pairs and in 32 bits.
[[gnu::always_inline]] inline void WriteDigits(char* end, uint64_t n, int count) {
  for (; count > 8; count -= 8) {
    const uint64_t high = n / 100000000;
    const auto block = static_cast<uint32_t>(n - high * 100000000);
    const uint32_t upper = block / 10000;
    const uint32_t lower = block % 10000;
    end -= 8;
    std::memcpy(end, &kDigitPairs[2 * (upper / 100)], 2);
    std::memcpy(end + 2, &kDigitPairs[2 * (upper % 100)], 2);
    std::memcpy(end + 4, &kDigitPairs[2 * (lower / 100)], 2);
    std::memcpy(end + 6, &kDigitPairs[2 * (lower % 100)], 2);
    n = high;
  }
  auto rest = static_cast<uint32_t>(n);
  const char* const start = end - count;
  while (end - start >= 2) {
    end -= 2;
    std::memcpy(end, &kDigitPairs[2 * (rest % 100)], 2);
    rest /= 100;
  }
  if (end != start) *--end = static_cast<char>('0' + rest);
}

// Fixed notation of `magnitude` rounded to digits * 10^-scale, where digits
// is the integer nearest magnitude * 10^scale (0 <= scale <= 19; that
// product at most 10^15, or scale 0 and an integer magnitude below 2^53),
// preceded by "-" when negative. It has `wholeDigits` digits before the
// point (0 or less: "0."); trailing zeros behind the point are dropped, with
// the point when nothing is left. Returns the length, 0 when it does not
// fit, and whether a 0 or 9 place precedes the last one (what PrecisionTrim
// looks for).
struct FixedText {
  size_t length;
  size_t point;  // index of the ".", or of the end without one
  bool runBeforeLast;
};
[[gnu::always_inline]] inline FixedText WriteFixed(bool negative, double magnitude, uint64_t digits,
                                                   int scale, int wholeDigits, char* buffer,
                                                   size_t capacity) {
  // With w = floor(magnitude), magnitude * 10^scale lies in [w * 10^scale,
  // (w + 1) * 10^scale], bounds that are doubles, so digits does as well:
  // the integer part is w, or w + 1 when rounding carried into it.
  const uint64_t unit = kIntegerPowersOf10[scale];
  auto whole = static_cast<uint64_t>(static_cast<int64_t>(magnitude));
  uint64_t fraction = digits - whole * unit;
  if (fraction >= unit) {
    ++whole;
    fraction -= unit;
  }
  const int places = fraction == 0 ? 0 : scale - StripZeros(fraction);
  const int shownWhole = std::max(wholeDigits, 1);
  const size_t point = (negative ? 1 : 0) + static_cast<size_t>(shownWhole);
  const size_t length = places > 0 ? point + 1 + static_cast<size_t>(places) : point;
  if (length > capacity) return {0, 0, false};
  if (negative) buffer[0] = '-';
  WriteDigits(buffer + point, whole, shownWhole);
  if (places > 0) {
    buffer[point] = '.';
    WriteDigits(buffer + length, fraction, places);
  }
  // Read back from the pair just stored, which is cheaper than dividing.
  const bool runBeforeLast = places >= 2 && (buffer[length - 2] == '0' || buffer[length - 2] == '9');
  return {length, point, runBeforeLast};
}

// Highest precision of the fast path: v * 10^s stays below 2^52.
constexpr int kFastPrecision = 15;

// %g in fixed notation without formatting to a precision, which is slow. %g
// prints v (a float widened exactly, or a double) rounded to `precision`
// significant digits, ties to even: the integer nearest v * 10^s, times
// 10^-s, where s puts `precision` digits before the point. With 10^s exact,
// NearestInteger finds that integer. The length is 0 where this does not
// apply (that case, exponent notation, precision above kFastPrecision, zero,
// subnormal, non-finite) or the text does not fit: the caller then formats
// to the precision.
template <typename Real>
[[gnu::always_inline]] inline FixedText ScaledFixed(Real value, char* buffer, size_t capacity,
                                                    int precision) {
  if (precision < 1 || precision > kFastPrecision) return {0, 0, false};
  // Also false for zero, subnormals, infinities and NaN.
  const double magnitude = std::fabs(static_cast<double>(value));
  if (!(magnitude >= 1e-4 && magnitude < kPowersOf10[precision])) return {0, 0, false};
  const int exponent = DecadeOf(magnitude);
  const int scale = precision - 1 - exponent;  // 0 to 18
  uint64_t digits = 0;
  if (!NearestInteger(magnitude * kPowersOf10[scale], digits)) return {0, 0, false};
  // Rounding up to 10^precision adds a digit; past `precision` digits before
  // the point %g switches to exponent notation.
  const int wholeDigits = exponent + 1 + (digits == kIntegerPowersOf10[precision] ? 1 : 0);
  if (wholeDigits > precision) return {0, 0, false};
  return WriteFixed(value < 0, magnitude, digits, scale, wholeDigits, buffer, capacity);
}

// Digits of the shortest path: a decimal of at most this many significant
// digits is pinned down by the double it reads back to.
constexpr int kShortestDigits = 15;

// digits * 10^-scale (digits below 2^53, |scale| <= 22) rounded once to the
// nearest double, as reading its text would give.
double ReadBack(uint64_t digits, int scale) {
  const auto exact = static_cast<double>(digits);
  return scale >= 0 ? exact / kPowersOf10[scale] : exact * kPowersOf10[-scale];
}

// Scientific notation as std::to_chars writes it: "d.ddde+XX" or "de-XX",
// the digitCount digits of `digits` without trailing zeros, the exponent in
// [-99, 99]. Returns the length, 0 when it does not fit.
size_t WriteScientific(bool negative, uint64_t digits, int digitCount, int exponent, char* buffer,
                       size_t capacity) {
  const size_t sign = negative ? 1 : 0;
  const size_t mantissa = sign + static_cast<size_t>(digitCount) + (digitCount > 1 ? 1 : 0);
  const size_t length = mantissa + 4;
  if (length > capacity) return 0;
  if (negative) buffer[0] = '-';
  if (digitCount > 1) {
    // The digits go one place right of their spot; the first moves back
    // over the point.
    WriteDigits(buffer + mantissa, digits, digitCount);
    buffer[sign] = buffer[sign + 1];
    buffer[sign + 1] = '.';
  } else {
    buffer[sign] = static_cast<char>('0' + digits);
  }
  buffer[mantissa] = 'e';
  buffer[mantissa + 1] = exponent < 0 ? '-' : '+';
  WriteDigits(buffer + length, static_cast<uint64_t>(std::abs(exponent)), 2);
  return length;
}

// The shortest text of `value` when its shortest digits number at most
// kShortestDigits, else 0 (also for zero, subnormal, non-finite, magnitudes
// outside the decade table, and texts that do not fit).
//
// Why it is exact: the decimals that read back to a double lie in an
// interval at most one ulp wide, and its ulp is under a quarter of the
// spacing of 15-digit decimals around it (2^-52 * 10^15 < 0.23). So at most
// one decimal of 15 or fewer digits reads back to it, and if any does, the
// decimal nearest the value on that grid does. That is digits * 10^-scale; when it
// reads back to the value (ReadBack), its digits without trailing zeros are
// the shortest ones. Otherwise 16 or 17 digits are needed.
//
// Layout as std::to_chars: fixed unless scientific is shorter, which never
// happens from 10^-3 to 10^5. Fixed integers above 2^53 are returned as 0,
// since std::to_chars prints their exact binary value, not zero padding.
size_t ShortestFast(double value, char* buffer, size_t capacity) {
  // Also false for zero, subnormals, infinities and NaN.
  const double magnitude = std::fabs(value);
  if (!(magnitude >= kDecades[0] && magnitude < kHighestDecade)) return 0;
  const int decade = DecadeOf(magnitude);
  int scale = kShortestDigits - 1 - decade;  // -22 to 22
  const double scaled = scale >= 0 ? magnitude * kPowersOf10[scale] : magnitude / kPowersOf10[-scale];
  uint64_t digits = 0;
  if (!NearestInteger(scaled, digits) || ReadBack(digits, scale) != magnitude) return 0;

  const bool negative = value < 0;
  if (decade >= -3 && decade <= 4) {
    const int wholeDigits = decade + 1 + (digits == kIntegerPowersOf10[kShortestDigits] ? 1 : 0);
    return WriteFixed(negative, magnitude, digits, scale, wholeDigits, buffer, capacity).length;
  }
  uint64_t significant = digits;
  const int unpadded = scale - StripZeros(significant);
  const int digitCount = DigitCount(significant);
  const int exponent = digitCount - 1 - unpadded;  // of the first digit
  const size_t fixedLength =
      static_cast<size_t>(std::max(exponent, 0) + 1) + (unpadded > 0 ? static_cast<size_t>(unpadded) + 1 : 0);
  const size_t scientificLength = static_cast<size_t>(digitCount) + (digitCount > 1 ? 1 : 0) + 4;
  if (fixedLength > scientificLength) {
    return WriteScientific(negative, significant, digitCount, exponent, buffer, capacity);
  }
  if (scale >= 0) {
    return WriteFixed(negative, magnitude, digits, scale, exponent + 1, buffer, capacity).length;
  }
  if (magnitude >= 0x1p53) return 0;
  // An integer below 2^53, so digits * 10^-scale is its exact value.
  return WriteFixed(negative, magnitude, static_cast<uint64_t>(magnitude), 0, exponent + 1, buffer, capacity)
      .length;
}

// Fixed notation of digits * 10^-scale (scale <= 19), preceded by "-" when
// negative, without trailing zeros behind the point (nor the point when none
// is left). Returns the length, 0 when it does not fit.
size_t WriteDecimal(bool negative, uint64_t digits, int scale, char* buffer, size_t capacity) {
  const uint64_t unit = kIntegerPowersOf10[scale];
  const uint64_t whole = digits / unit;
  uint64_t fraction = digits % unit;
  int places = fraction == 0 ? 0 : scale;
  for (; places > 0 && fraction % 10 == 0; --places) fraction /= 10;
  const size_t point = (negative ? 1 : 0) + static_cast<size_t>(std::max(DigitCount(whole), 1));
  const size_t length = places > 0 ? point + 1 + static_cast<size_t>(places) : point;
  if (length > capacity) return 0;
  if (negative) buffer[0] = '-';
  WriteDigits(buffer + point, whole, static_cast<int>(point) - (negative ? 1 : 0));
  if (places > 0) {
    buffer[point] = '.';
    WriteDigits(buffer + length, fraction, places);
  }
  return length;
}

// The shortest text of `value` when its magnitude lies in [10^-2, 10^14) and
// its shortest digits number 16 or 17, as those ShortestFast cannot find;
// else 0 (also when the text does not fit).
//
// Exact in 128-bit integers. The magnitude is m * 2^-s, m in [2^52, 2^53)
// and s from 6 to 59. For n digits, T = m * 10^scale is the magnitude times
// 10^scale in units of 2^-s (below 2^113), and the nearest n-digit decimal D
// is T / 2^s rounded half to even. D reads back to the value when D * 2^s
// lies within half a gap between neighbouring doubles of T, 10^scale / 2 in
// these units; it never lies exactly half-way, which would take an odd
// multiple of 2^-(s + 1) with at most 17 digits. The gap below is as wide as
// the gap above, since m = 2^52 would make the value a power of two, a
// decimal of at most 14 digits here, which ShortestFast writes. So if any
// 16-digit decimal reads back, the nearest does, and the nearest 17-digit
// one always does: what std::to_chars writes among decimals of the fewest
// digits, in fixed notation, the shorter for all such texts in this range.
size_t ShortestExact(double value, char* buffer, size_t capacity) {
  using Uint128 = unsigned __int128;
  const double magnitude = std::fabs(value);
  if (!(magnitude >= 1e-2 && magnitude < 1e14)) return 0;
  const auto bits = std::bit_cast<uint64_t>(magnitude);
  constexpr uint64_t kHiddenBit = uint64_t{1} << 52;
  const uint64_t mantissa = (bits & (kHiddenBit - 1)) | kHiddenBit;
  if (mantissa == kHiddenBit) return 0;
  const int shift = 1075 - static_cast<int>(bits >> 52);
  const int decade = DecadeOf(magnitude);
  for (int digitCount = 16; digitCount <= 17; ++digitCount) {
    const int scale = digitCount - 1 - decade;  // 2 to 18
    const uint64_t unit = kIntegerPowersOf10[scale];
    const Uint128 exact = static_cast<Uint128>(mantissa) * unit;
    auto nearest = static_cast<uint64_t>(exact >> shift);
    const Uint128 rest = exact - (static_cast<Uint128>(nearest) << shift);
    const Uint128 half = Uint128{1} << (shift - 1);
    if (rest > half || (rest == half && (nearest & 1) != 0)) ++nearest;
    const Uint128 scaled = static_cast<Uint128>(nearest) << shift;
    if ((scaled >= exact ? scaled - exact : exact - scaled) < unit / 2) {
      return WriteDecimal(value < 0, nearest, scale, buffer, capacity);
    }
  }
  return 0;
}

// Formats to the precision where ScaledFixed does not apply.
template <typename Real>
[[gnu::noinline]] size_t GeneralToChars(Real value, char* buffer, size_t capacity, unsigned char minPlaces,
                                        unsigned char precision) {
  const auto [end, ec] =
      std::to_chars(buffer, buffer + capacity, value, std::chars_format::general, precision);
  if (ec != std::errc()) return 0;
  size_t length = static_cast<size_t>(end - buffer);
  if (FindFirst(buffer, length, 'e') < 0) PrecisionTrimIn(buffer, length, minPlaces);
  return length;
}

// The common case calls nothing; the others are tail calls.
template <typename Real>
size_t RealToChars(Real value, char* buffer, size_t capacity, unsigned char minPlaces,
                   unsigned char precision) {
  const FixedText fast = ScaledFixed(value, buffer, capacity, precision);
  if (fast.length == 0) return GeneralToChars(value, buffer, capacity, minPlaces, precision);
  // The text ends in a place 1-9 or has no point, so only a run before its
  // last place lets PrecisionTrim change it.
  if (fast.runBeforeLast) return TrimmedLength(buffer, fast.length, fast.point, minPlaces);
  return fast.length;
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

size_t IntegerToChars(int64_t value, char* out) {
  auto magnitude = static_cast<uint64_t>(value);
  char* digits = out;
  if (value < 0) {
    *digits++ = '-';
    magnitude = 0 - magnitude;  // INT64_MIN included
  }
  const int count = std::max(DigitCount(magnitude), 1);
  WriteDigits(digits + count, magnitude, count);
  return static_cast<size_t>(digits + count - out);
}

size_t ShortestDoubleToChars(double value, char* buffer, size_t capacity) {
  const size_t fast = ShortestFast(value, buffer, capacity);
  if (fast != 0) return fast;
  const size_t exact = ShortestExact(value, buffer, capacity);
  if (exact != 0) return exact;
  const auto [end, ec] = std::to_chars(buffer, buffer + capacity, value);
  return ec == std::errc() ? static_cast<size_t>(end - buffer) : 0;
}

}  // namespace MF
