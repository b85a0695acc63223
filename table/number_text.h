// Number texts of floating-point cells: locale-independent formatting with a
// significant-digit precision, and the decimal rounding and trimming that
// shorten texts such as 1234.56999999 to 1234.57.
#pragma once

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
// PrecisionTrim unless it is in exponent notation. `out` is the work buffer:
// its capacity is reused, so a caller that keeps it allocates only once.
// On a formatting failure `out` is "NULL".
void FloatToString(float value, std::string& out, unsigned char minPlaces, unsigned char precision);
void DoubleToString(double value, std::string& out, unsigned char minPlaces, unsigned char precision);

}  // namespace MF
