// Fuzzes the conversion of cell texts to numbers (MiniFrad::ConvertCharsToINT
// and ConvertCharsToFLT) with the whole input as the text, held in a heap block
// of exactly its size so that any read past the length is caught. Results are
// checked against independent readings: a digit-by-digit integer reader, and
// the C library's strtod and strtof for the texts both accept.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "table/mini_frad.h"

namespace {

constexpr size_t kMaxInput = 1 << 12;

// The value of an optional "-" and one or more decimal digits making up the
// whole text, when it lies within T.
template <typename T>
std::optional<T> ReadDecimal(std::string_view text) {
  const bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  constexpr __int128 kLimit = static_cast<__int128>(std::numeric_limits<T>::max()) + 1;
  __int128 magnitude = 0;
  for (const char ch : text) {
    if (ch < '0' || ch > '9') return std::nullopt;
    // Past the limit the exact value no longer matters: it is out of range.
    magnitude = std::min<__int128>(magnitude * 10 + (ch - '0'), kLimit + 1);
  }
  if (magnitude > (negative ? kLimit : kLimit - 1)) return std::nullopt;
  return static_cast<T>(negative ? -magnitude : magnitude);
}

template <typename T>
void CheckInteger(const char* text, size_t size) {
  const T failure = static_cast<T>(0x5A5A5A5A5A5A5A5AL);
  T out = 0;
  MiniFrad::ConvertCharsToINT<T>(&out, text, size, failure);
  FUZZ_CHECK(out == ReadDecimal<T>({text, size}).value_or(failure));
}

// A text made only of digits, ".", "e", "E" and "-": the decimal form both
// readers share (strtod also takes blanks, "+", hexadecimal and more).
bool PlainDecimal(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789.eE-") == std::string_view::npos;
}

template <typename T, typename Bits>
void CheckFloat(const char* text, size_t size, const std::string& terminated) {
  // All bits set: the null pattern, never a parse result.
  const T failure = std::bit_cast<T>(std::numeric_limits<Bits>::max());
  T out = 0;
  MiniFrad::ConvertCharsToFLT<T>(&out, text, size, failure);
  const bool accepted = std::bit_cast<Bits>(out) != std::numeric_limits<Bits>::max();

  char* end = nullptr;
  T libc;
  if constexpr (sizeof(T) == 4) {
    libc = std::strtof(terminated.c_str(), &end);
  } else {
    libc = std::strtod(terminated.c_str(), &end);
  }
  const bool libcWhole = end == terminated.c_str() + terminated.size();
  if (accepted) {
    FUZZ_CHECK(libcWhole);
    if (std::isnan(out)) {
      FUZZ_CHECK(std::isnan(libc) && std::signbit(libc) == std::signbit(out));
    } else {
      FUZZ_CHECK(std::bit_cast<Bits>(out) == std::bit_cast<Bits>(libc));
    }
  } else if (PlainDecimal(terminated)) {
    FUZZ_CHECK(!libcWhole);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  std::unique_ptr<char[]> text(new char[size]);
  if (size > 0) std::memcpy(text.get(), data, size);
  const std::string terminated(text.get(), size);

  CheckInteger<int>(text.get(), size);
  CheckInteger<long>(text.get(), size);
  CheckFloat<float, uint32_t>(text.get(), size, terminated);
  CheckFloat<double, uint64_t>(text.get(), size, terminated);
  return 0;
}
