// Byte scanning for the CSV reader: finding the bytes that end an unquoted field and the
// parity of a run's quotes, many bytes at a time (SSE2 where the target has it).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Vorla {

// Finds, from a position on, the next byte that matters to the tokenizer outside quotes: the
// delimiter, a quote, CR or LF. It keeps the matches of one 64-byte block as a bit mask, so
// each of a run of short fields costs one bit scan rather than a loop over its bytes.
class CsvFieldEnds {
 public:
  CsvFieldEnds(std::string_view text, char delimiter) : text_(text), delimiter_(delimiter) { Load(0); }

  // The position of the first such byte at or after `from`, or the text's size if none.
  size_t Next(size_t from) {
    for (;;) {
      if (from >= block_ && from - block_ < kBlock) {
        const uint64_t later = mask_ >> (from - block_);
        if (later != 0) return from + static_cast<size_t>(std::countr_zero(later));
        from = block_ + kBlock;
      }
      if (from >= text_.size()) return text_.size();
      Load(from);
    }
  }

 private:
  static constexpr size_t kBlock = 64;

  // Makes the block start at `at`; past the text's end the mask has no bits.
  void Load(size_t at) {
    block_ = at;
    const size_t left = at < text_.size() ? text_.size() - at : 0;
    if (left >= kBlock) {
      mask_ = BlockMask(text_.data() + at);
      return;
    }
    char tail[kBlock] = {};
    if (left > 0) std::memcpy(tail, text_.data() + at, left);
    mask_ = BlockMask(tail) & ((uint64_t{1} << left) - 1);
  }

  // Bit i is set when p[i] is the delimiter, a quote, CR or LF.
  uint64_t BlockMask(const char* p) const {
    uint64_t mask = 0;
#if defined(__SSE2__)
    const __m128i delimiter = _mm_set1_epi8(delimiter_);
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    for (size_t i = 0; i < kBlock; i += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, delimiter), _mm_cmpeq_epi8(bytes, quote)),
                                        _mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)));
      mask |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(hits))} << i;
    }
#else
    for (size_t i = 0; i < kBlock; ++i) {
      const char c = p[i];
      if (c == delimiter_ || c == '"' || c == '\r' || c == '\n') mask |= uint64_t{1} << i;
    }
#endif
    return mask;
  }

  std::string_view text_;
  char delimiter_;
  size_t block_ = 0;
  uint64_t mask_ = 0;
};

// Whether [begin, end) holds an odd number of quotes.
inline bool OddQuoteCount(const char* begin, const char* end) {
  unsigned odd = 0;
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  for (; end - begin >= 16; begin += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin));
    odd ^= static_cast<unsigned>(std::popcount(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, quote)))));
  }
#endif
  for (; begin != end; ++begin) odd ^= *begin == '"' ? 1u : 0u;
  return (odd & 1u) != 0;
}

}  // namespace Vorla
