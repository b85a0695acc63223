// The table's text-to-number conversion (see text_to_number.h). Nothing else
// in this file calls fast_float, so each ReadNumber keeps the parser inlined
// instead of sharing an out-of-line copy with a second caller.
#include "table/text_to_number.h"

#include <charconv>
#include <cmath>
#include <system_error>
#include <type_traits>

#include <fast_float/fast_float.h>

namespace MF {

namespace {

std::string_view WithoutPlus(std::string_view text) {
  if (text.size() > 1 && text[0] == '+' && text[1] != '-') text.remove_prefix(1);
  return text;
}

// For a float text fast_float read as an infinity or a zero: true when the
// text spells a magnitude outside the type rather than "inf" or a zero.
bool OutOfRange(std::string_view text, bool infinite) {
  const size_t first = !text.empty() && text[0] == '-' ? 1 : 0;
  if (infinite) return text[first] != 'i' && text[first] != 'I';
  // A zero read from nonzero digits before the exponent is an underflow.
  for (size_t i = first; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
    if (text[i] >= '1' && text[i] <= '9') return true;
  }
  return false;
}

}  // namespace

template <typename T>
bool ReadNumber(std::string_view text, T& out, NumberSyntax syntax) {
  if (syntax.leadingPlus) text = WithoutPlus(text);
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  T value{};
  if constexpr (std::is_integral_v<T>) {
    // std::from_chars takes no "+", no blanks and no base prefix, and fails on
    // a value beyond T instead of wrapping.
    const std::from_chars_result read = std::from_chars(text.data(), end, value, 10);
    if (read.ec != std::errc() || read.ptr != end) return false;
  } else {
    // Releases of fast_float from 4.0 on flag magnitudes beyond T as out of
    // range while storing the infinity or zero; older ones report success.
    // Either way the value is taken here and the range judged below.
    const fast_float::from_chars_result read = fast_float::from_chars(text.data(), end, value);
    const bool parsed = read.ec == std::errc() || read.ec == std::errc::result_out_of_range;
    if (!parsed || read.ptr != end) return false;
    if (syntax.refuseOutOfRange && (std::isinf(value) || value == 0) && OutOfRange(text, std::isinf(value)))
      return false;
  }
  out = value;
  return true;
}

template bool ReadNumber<int32_t>(std::string_view, int32_t&, NumberSyntax);
template bool ReadNumber<int64_t>(std::string_view, int64_t&, NumberSyntax);
template bool ReadNumber<float>(std::string_view, float&, NumberSyntax);
template bool ReadNumber<double>(std::string_view, double&, NumberSyntax);

}  // namespace MF
