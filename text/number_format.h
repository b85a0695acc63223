// Numbers written as decimal text. Doubles and floats go through the standard
// library's locale-independent conversions and then have the noise of binary
// floating point trimmed: 0.1 + 0.2 is written "0.30", not "0.30000000000000004".
#pragma once

#include <cstdint>
#include <string>

namespace SLib {

// Plain decimal text, "-" for negatives.
std::string STR_FromNum(int32_t value);
std::string STR_FromNum(int64_t value);
std::string STR_FromNum(uint64_t value);

// Exactly `precision` decimals (a negative precision counts as 6), as printf
// "%.Nf" writes it. When that text would exceed 128 characters for a double
// (32 for a float), the shortest text is used instead; its mantissa is written
// with the precision when that is at most 14 (5 for a float):
// 1e200 with precision 2 gives "1.00e+200", with precision 15 "1e+200".
std::string STR_FromNum(double value, int precision);
std::string STR_FromNum(float value, int precision);
// The text above, then noise-trimmed (Impl::PrecisionTrim) unless it is in
// exponent notation: 0.5 with (2, 4, 15) gives "0.50".
std::string STR_FromNum(double value, int minPlaces, int precision, int maxDigits);
std::string STR_FromNum(float value, int minPlaces, int precision, int maxDigits);
// The shortest text that reads back as the same value, noise-trimmed to at
// least the process-wide minimum of decimal places (maximum digits 15 for a
// double, 6 for a float) unless it is in exponent notation. Infinities and NaN
// give "inf", "-inf", "nan", "-nan".
std::string STR_FromNum(double value);
std::string STR_FromNum(float value);
std::string STR_FromNumO(double value);

// The process-wide minimum of decimal places kept by the shortest forms above;
// 2 at start. Safe to call from any thread; formatting in other threads picks
// up the new value from their next call.
void STR_ChangeMinDecimalPlaces(int minPlaces);
void STR_ResetMinDecimalPlaces();

}  // namespace SLib
