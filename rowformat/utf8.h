// UTF-8 checks shared by the row formats that must write valid UTF-8 (JSON strings, Avro
// strings and names).
#pragma once

#include <cstddef>
#include <string_view>

namespace RowFormat {

// Length of the valid UTF-8 sequence of two to four bytes at the start of `s`, or 0 (for an
// ASCII byte too). Rejects overlong forms, surrogates and code points above U+10FFFF.
inline size_t Utf8SequenceLength(std::string_view s) {
  const auto byte = [&s](size_t i) { return static_cast<unsigned char>(s[i]); };
  const auto cont = [&](size_t i) { return i < s.size() && (byte(i) & 0xC0) == 0x80; };
  if (s.empty()) return 0;
  const unsigned char b0 = byte(0);
  if (b0 >= 0xC2 && b0 <= 0xDF) return cont(1) ? 2 : 0;
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    if (!cont(1) || !cont(2)) return 0;
    if (b0 == 0xE0 && byte(1) < 0xA0) return 0;   // overlong
    if (b0 == 0xED && byte(1) >= 0xA0) return 0;  // surrogate
    return 3;
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return 0;
    if (b0 == 0xF0 && byte(1) < 0x90) return 0;   // overlong
    if (b0 == 0xF4 && byte(1) >= 0x90) return 0;  // above U+10FFFF
    return 4;
  }
  return 0;
}

// Whether all of `text` is valid UTF-8 (ASCII, zero bytes included, is).
bool IsValidUtf8(std::string_view text);

}  // namespace RowFormat
