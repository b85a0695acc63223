// Post-processing of decimal number texts: rounding to a number of places,
// trimming the noise of binary floating point, dropping zeros, grouping digits.
// All of them change the text in place; the point is "." and no locale applies.
#pragma once

#include <string>

namespace SLib {

// Keeps `places` characters after the first "." (a negative count keeps none),
// rounding half up on the first dropped digit; a bare trailing point goes.
// ("9.996", 2) gives "10.00", ("0.5", 0) gives "1"; a text without a point, or
// with no more than `places` characters after it, is left as it is.
void STR_DecimalRound(std::string& text, int places);
// Drops trailing zeros after the point, then a bare point; an exponent part
// ("e" to the end) is kept: "1.50e+10" gives "1.5e+10", "100" stays.
void STR_TrimDecimalZeros(std::string& text);
// Drops trailing zeros after a point, a bare point, and the leading zeros
// unless they are all that remains; a text of zeros only becomes "". With
// `keepZero` a result starting with "." gets a "0" in front.
// "000.500" gives ".5", or "0.5" with keepZero.
void STR_NumTrimZeros(std::string& text, bool keepZero);
// Puts "," between groups of three digits of the integer part, after an
// optional sign: "-1234567.891" gives "-1,234,567.891".
void STR_NumCommaSep(std::string& text);

namespace Impl {

// Removes the noise of a shortest or fixed conversion. The last character
// counts as noise when there are `maxDigits` or more characters after the
// point. When the text (noise aside) ends with a run of "0" characters, or a
// run of "9" characters longer than two (noise included), it is rounded just
// before the run, keeping at least `minPlaces` decimals:
// "0.30000000000000004" gives "0.30" with (2, 15).
// Meant for plain notation: callers keep texts with an exponent away from it.
void PrecisionTrim(std::string& text, int minPlaces, int maxDigits);

}  // namespace Impl

}  // namespace SLib
