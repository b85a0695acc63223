// Number texts of floating-point cells (see number_text.h).
#include "table/number_text.h"

#include <charconv>
#include <cstdint>

namespace MF {

void DecimalRound(std::string& text, int places) {
  const size_t point = text.find('.');
  if (point == std::string::npos) return;
  // k is the index of the last character kept; it may be -1 for negative places.
  const int64_t k = static_cast<int64_t>(point) + places;
  if (static_cast<uint64_t>(k + 1) >= text.size()) return;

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
  text.resize(k + 1);
  if (!text.empty() && text.back() == '.') text.pop_back();
  if (carry) text.insert(!text.empty() && text[0] == '-' ? 1 : 0, 1, '1');
}

void PrecisionTrim(std::string& text, int minPlaces) {
  const size_t found = text.find('.');
  if (found == std::string::npos) return;
  const int64_t p = static_cast<int32_t>(found);
  const int64_t n = static_cast<int64_t>(text.size());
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
  DecimalRound(text, static_cast<int>(cutPlaces));

  if (keepTo < static_cast<int64_t>(text.size())) {
    const size_t z = text.find_last_not_of('0');
    const int64_t last = z == std::string::npos ? -1 : static_cast<int64_t>(z);
    text.resize((last > keepTo ? last : keepTo) + 1);
    if (!text.empty() && text.back() == '.') text.pop_back();
  }
}

namespace {

template <typename Real, size_t kBufferSize>
void RealToString(Real value, std::string& out, unsigned char minPlaces, unsigned char precision) {
  if (out.size() < kBufferSize) out.resize(kBufferSize);
  const auto [end, ec] =
      std::to_chars(out.data(), out.data() + out.size(), value, std::chars_format::general, precision);
  if (ec != std::errc()) {
    out = "NULL";
    return;
  }
  out.resize(end - out.data());
  if (out.find('e') == std::string::npos) PrecisionTrim(out, minPlaces);
}

}  // namespace

void FloatToString(float value, std::string& out, unsigned char minPlaces, unsigned char precision) {
  RealToString<float, 32>(value, out, minPlaces, precision);
}

void DoubleToString(double value, std::string& out, unsigned char minPlaces, unsigned char precision) {
  RealToString<double, 64>(value, out, minPlaces, precision);
}

}  // namespace MF
