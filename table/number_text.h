// Number texts of floating-point cells: locale-independent formatting with a
// significant-digit precision or the shortest round-trip digits, and the
// decimal rounding and trimming that shorten texts such as 1234.56999999 to
// 1234.57.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace MF {

// Rounds a decimal text in place after `places` digits behind its first ".".
// A text without "." or with nothing beyond that digit is left unchanged; a
// carry out of the first digit inserts "1" (after a leading "-").
void DecimalRound(std::string& text, int places);

// Shortens runs of 0 or 9 digits that end a decimal text, keeping at least
// `minPlaces` digits behind the "." and dropping trailing zeros and a bare ".".
void PrecisionTrim(std::string& text, int minPlaces);

// Formats `value` as %g with `precision` significant digits, then trims it with
// PrecisionTrim unless it is in exponent notation. `out` is the work buffer,
// grown to at least kFloatTextBuffer (kDoubleTextBuffer) characters: its
// capacity is reused, so a caller that keeps it allocates only once. When the
// text does not fit the buffer `out` is "NULL".
inline constexpr size_t kFloatTextBuffer = 32;
inline constexpr size_t kDoubleTextBuffer = 64;
void FloatToString(float value, std::string& out, unsigned char minPlaces, unsigned char precision);
void DoubleToString(double value, std::string& out, unsigned char minPlaces, unsigned char precision);

// The same texts written to `buffer` of `capacity` characters; returns the
// length, 0 when the text does not fit.
size_t FloatToChars(float value, char* buffer, size_t capacity, unsigned char minPlaces,
                    unsigned char precision);
size_t DoubleToChars(double value, char* buffer, size_t capacity, unsigned char minPlaces,
                     unsigned char precision);

// The decimal text of `value` exactly as std::to_chars writes it, at `out`
// (room for 20 characters); returns its length. Faster than the standard
// library for long numbers: eight digits at a time in 32-bit arithmetic.
size_t IntegerToChars(int64_t value, char* out);

// The shortest text that reads back to `value`, exactly as the plain
// std::to_chars(buffer, buffer + capacity, value) writes it: fixed notation
// unless scientific ("1e-05", "1.5e+20") is shorter, "inf", "nan", "-0".
// Returns the length, 0 when the text does not fit (nothing is written past
// `capacity`). Faster than the standard library for values whose shortest
// digits number at most 15, and for those of 16 or 17 digits from 10^-2 to
// 10^14; others are handed to it.
size_t ShortestDoubleToChars(double value, char* buffer, size_t capacity);

}  // namespace MF
