// Reading a whole text as one number: the one text-to-number conversion of the
// table library. The table's own conversions (MiniFrad::ConvertCharsToINT and
// ConvertCharsToFLT) use its default syntax; importers may widen or narrow it.
#pragma once

#include <cstdint>
#include <string_view>

namespace MF {

struct NumberSyntax {
  // One "+" may precede the number ("+-1" stays refused).
  bool leadingPlus = false;
  // A float text whose magnitude lies beyond the type, or that has nonzero
  // digits but rounds to zero, is refused; by default it reads as an infinity
  // or a zero of the text's sign. The refused texts are those std::from_chars
  // reports as out of range.
  bool refuseOutOfRange = false;
};

// True, with `out` set, when the whole of `text` is one number of T
// (int32_t, int64_t, float or double); false, `out` unchanged, otherwise.
// Integers: an optional "-" and decimal digits, within T's range (std::from_chars
// in base 10). Floats: the general decimal form with an optional exponent, or
// "inf", "infinity", "nan", "nan(...)" in any case, after an optional "-",
// correctly rounded to T (fast_float). No blanks anywhere; the empty text is
// refused. Reads nothing outside `text`.
template <typename T>
bool ReadNumber(std::string_view text, T& out, NumberSyntax syntax = {});

}  // namespace MF
