// Whole numbers from text for the tools' command lines and commands: the whole text must be a
// decimal number, without sign or spaces, within the bounds the caller gives.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

// The number `text` spells if it is all decimal digits and lies in [min, max]; nullopt otherwise
// (empty text, a sign, trailing characters, overflow or out of bounds).
inline std::optional<int64_t> ParseWholeNumber(std::string_view text, int64_t min, int64_t max) {
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (value < min || value > max) return std::nullopt;
  return value;
}
