// AppCore::Tools collation tables: sort weights for the bytes of code page 850
// text, so that comparing two texts weight by weight orders them alphabetically.
#pragma once

#include <array>
#include <cstdint>

namespace AppCore::Tools {

// Indexed by a byte, each entry is its sort weight. The order runs: controls
// 00 to 1F (weighing themselves), then blanks, punctuation and symbols, then
// digits (each followed by its fraction and superscript forms), then letters
// (each base letter upper then lower, then its accented forms).

// Every byte has its own weight: a permutation of 0 to 255.
extern const std::array<uint8_t, 256> ascii_map_with_case;
// The same order with upper and lower case and a few variants (superscript
// digits, the hooked f) merged into one weight: 197 weights, 0 to 196.
extern const std::array<uint8_t, 256> ascii_map_no_case;

}  // namespace AppCore::Tools
