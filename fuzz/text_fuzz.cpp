// Fuzzes the SLib text functions. The first bytes of the input set the
// parameters (line index, precision, decimal places, width, length of a second
// text); the rest is the text. Its first 16 eight-byte and four-byte pieces are
// also read as doubles, floats and integers for the number formatting. Besides
// memory faults, the harness stops on broken round trips between the functions.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

#include "fuzz/fuzz_check.h"
#include "text/decimal_text.h"
#include "text/nul_end.h"
#include "text/number_format.h"
#include "text/text_edit.h"
#include "text/text_lines.h"
#include "text/text_predicates.h"

namespace {

constexpr size_t kMaxInput = 1 << 14;
constexpr size_t kMaxNumbers = 16;  // pieces read per number type

// Reads fixed-size values from the front of the input; missing bytes read as zero.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  template <typename T>
  T Take() {
    T value{};
    const size_t count = std::min(sizeof(T), size_ - at_);
    if (count > 0) std::memcpy(&value, data_ + at_, count);
    at_ += count;
    return value;
  }
  std::string_view Rest() const { return {reinterpret_cast<const char*>(data_) + at_, size_ - at_}; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

void CheckPlainNumber(const std::string& text) {
  if (text.find_first_of("eni") != std::string::npos) return;  // exponent, nan, inf
  FUZZ_CHECK(SLib::STR_IsNum(text));
}

void PostProcess(std::string text, int places, int minPlaces, int maxDigits) {
  std::string copy = text;
  SLib::STR_DecimalRound(copy, places);
  copy = text;
  SLib::Impl::PrecisionTrim(copy, minPlaces, maxDigits);
  copy = text;
  SLib::STR_TrimDecimalZeros(copy);
  copy = text;
  SLib::STR_NumTrimZeros(copy, places % 2 == 0);
  copy = text;
  SLib::STR_NumCommaSep(copy);
  std::string ungrouped = copy;
  SLib::STR_ReplaceAll(ungrouped, ",", "");
  if (text.find(',') == std::string::npos) FUZZ_CHECK(ungrouped == text);
}

template <typename Float>
void FuzzFloat(Float value, int precision, int minPlaces, int maxDigits) {
  const std::string shortest = SLib::STR_FromNum(value);
  const std::string fixed = SLib::STR_FromNum(value, precision);
  const std::string trimmed = SLib::STR_FromNum(value, minPlaces, precision, maxDigits);
  CheckPlainNumber(shortest);
  CheckPlainNumber(fixed);
  CheckPlainNumber(trimmed);
  PostProcess(shortest, precision, minPlaces, maxDigits);
  PostProcess(fixed, precision, minPlaces, maxDigits);
}

template <typename Int>
void FuzzInteger(Int value) {
  const std::string text = SLib::STR_FromNum(value);
  Int back{};
  const std::from_chars_result read = std::from_chars(text.data(), text.data() + text.size(), back);
  FUZZ_CHECK(read.ec == std::errc() && read.ptr == text.data() + text.size() && back == value);
  FUZZ_CHECK(SLib::STR_IsInt(text));
}

// Reads the first pieces of `bytes` of one width as a floating-point number
// and as an integer each (and as an unsigned one where STR_FromNum has that
// width: 64 bits only).
template <typename Float, typename Int>
void FuzzPieces(std::string_view bytes, int precision, int minPlaces, int maxDigits) {
  static_assert(sizeof(Float) == sizeof(Int));
  constexpr size_t kWidth = sizeof(Int);
  for (size_t at = 0, n = 0; at + kWidth <= bytes.size() && n < kMaxNumbers; at += kWidth, ++n) {
    Float f;
    Int i;
    std::memcpy(&f, bytes.data() + at, kWidth);
    std::memcpy(&i, bytes.data() + at, kWidth);
    FuzzFloat(f, precision, minPlaces, maxDigits);
    FuzzInteger(i);
    if constexpr (std::is_same_v<Int, int64_t>) FuzzInteger(static_cast<uint64_t>(i));
  }
}

void FuzzNumbers(std::string_view bytes, int precision, int minPlaces, int maxDigits) {
  FuzzPieces<double, int64_t>(bytes, precision, minPlaces, maxDigits);
  FuzzPieces<float, int32_t>(bytes, precision, minPlaces, maxDigits);
  const std::string text(bytes);
  PostProcess(text, precision, minPlaces, maxDigits);
}

void FuzzPredicates(std::string_view text, std::string_view part) {
  bool isFloat = false;
  const bool loose = SLib::STR_IsNum(text, isFloat);
  if (SLib::STR_IsNum(text) || SLib::STR_IsInt(text)) FUZZ_CHECK(loose);
  FUZZ_CHECK(SLib::STR_MatchStart(text, text, part));
  FUZZ_CHECK(SLib::STR_StartsWith(text, part) == (text.substr(0, part.size()) == part));
  if (SLib::STR_StartsWith(text, part) || SLib::STR_EndsWith(text, part)) {
    FUZZ_CHECK(SLib::STR_Contains(text, part));
  }
  SLib::STR_IsQuoted(text);
  SLib::STR_IsAllOf(text, part.empty() ? 'a' : part[0]);
  SLib::STR_LocateMap({std::string(part), std::string(text.substr(text.size() / 2))}, text);
}

// Whether `call` throws std::out_of_range.
template <typename Call>
bool ThrowsOutOfRange(const Call& call) {
  try {
    call();
  } catch (const std::out_of_range&) {
    return true;
  }
  return false;
}

void FuzzLines(std::string_view text, int32_t index, std::string_view newLine) {
  for (std::string_view lineEnd : {"\n", "\r", "\r\n", "", "x"}) {
    // Writing a line back in its own place gives the text back.
    const std::string line = SLib::STR_GetTextLine(index, text, lineEnd);
    const std::string_view seen = SLib::Impl::UpToFirstNul(text);
    // With the empty line end an index at or beyond the end of a non-empty
    // text throws std::out_of_range, as documented: not a fault.
    if (lineEnd.empty() && !seen.empty() && index >= 0 && static_cast<size_t>(index) >= seen.size()) {
      FUZZ_CHECK(ThrowsOutOfRange([&] { SLib::STR_ReplaceTextLine(index, text, line, lineEnd); }));
      FUZZ_CHECK(ThrowsOutOfRange([&] { SLib::STR_ReplaceTextLine(index, text, newLine, lineEnd); }));
      continue;
    }
    FUZZ_CHECK(SLib::STR_ReplaceTextLine(index, text, line, lineEnd) == seen);
    SLib::STR_ReplaceTextLine(index, text, newLine, lineEnd);
  }
  SLib::STR_RemoveLines(text, newLine);
  SLib::STR_SplitLines(text);
  for (char delimiter : {',', '\n', '\0'}) {
    const std::string_view seen = SLib::Impl::UpToFirstNul(text);
    const auto pieces = SLib::STR_SplitByDelimiter(text, delimiter);
    if (delimiter != '\0' && !seen.ends_with(delimiter)) {
      FUZZ_CHECK(SLib::STR_JoinList(pieces, delimiter, true) == seen);
    }
  }
}

void FuzzEditing(std::string_view text, std::string_view part, uint8_t width) {
  FUZZ_CHECK(SLib::STR_Trim(text, part).size() <= text.size());
  SLib::STR_TrimSpaces(text);
  SLib::STR_RemoveChars(text, part);
  FUZZ_CHECK(SLib::STR_FixedWidth(text, width).size() == width);
  SLib::STR_PadZeros(text, width - 128);
  SLib::STR_RemoveQuotes(text);
  SLib::STR_AddQuotes(text);
  SLib::STR_AddSingleQuotes(text);
  std::string edited(text);
  SLib::STR_ReplaceFirst(edited, part, "<>");
  SLib::STR_ReplaceAll(edited, part, part.substr(part.size() / 2));
  SLib::STR_ToUpper(edited);
  SLib::STR_ToLower(edited);
  // Doubled backslashes are made single again; slash pairs would be too.
  const std::string undone = SLib::STR_RemoveDoubleSlashes(SLib::STR_DoubleBackSlashes(text));
  if (SLib::Impl::UpToFirstNul(text).find('/') == std::string_view::npos) {
    FUZZ_CHECK(undone == SLib::Impl::UpToFirstNul(text));
  }
  std::string rest;
  try {
    const int32_t digits = SLib::STR_GetEndDigits(text, rest);
    FUZZ_CHECK(digits >= -1 && rest.size() <= text.size() && text.starts_with(rest));
  } catch (const std::out_of_range&) {
    // Documented for a trailing run of digits beyond 32 bits, at least ten
    // digits long; `rest` is then left alone.
    const size_t before = text.find_last_not_of("0123456789");
    const size_t run = before == std::string_view::npos ? text.size() : text.size() - before - 1;
    FUZZ_CHECK(rest.empty() && run >= 10);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  Reader in(data, size);
  const int32_t index = in.Take<int32_t>();
  const int16_t precision = in.Take<int16_t>();
  const int8_t minPlaces = in.Take<int8_t>();
  const int8_t maxDigits = in.Take<int8_t>();
  const uint8_t width = in.Take<uint8_t>();
  const uint8_t split = in.Take<uint8_t>();
  const std::string_view rest = in.Rest();
  // The text and a second, shorter text (a prefix, a set of bytes, a new line).
  const std::string_view part = rest.substr(0, split % 8);
  const std::string_view text = rest.substr(part.size());

  FuzzNumbers(rest, precision, minPlaces, maxDigits);
  FuzzPredicates(text, part);
  FuzzLines(text, index, part);
  FuzzEditing(text, part, width);
  return 0;
}
