// JSON string writing (see json.h).
#include "rowformat/json_string.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "rowformat/byte_words.h"
#include "rowformat/utf8.h"

namespace RowFormat {

namespace {

// The bytes a JSON string holds as they are: printable ASCII other than '"' and '\\'.
constexpr std::array<bool, 256> MakePlainBytes() {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x80; ++c) plain[c] = c != '"' && c != '\\';
  return plain;
}
constexpr std::array<bool, 256> kPlain = MakePlainBytes();

}  // namespace

char* WriteJsonString(char* out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  *out++ = '"';
  for (size_t i = 0; i < text.size();) {
    // Runs of bytes that need nothing are copied in one piece; they are looked for eight bytes
    // at a time, then byte by byte.
    size_t end = i;
    for (; end + 8 <= text.size(); end += 8) {
      const uint64_t word = LoadWord(text.data() + end);
      if ((MatchingBelow(word, 0x20) | MatchingHigh(word) | MatchingByte(word, '"') | MatchingByte(word, '\\')) != 0)
        break;
    }
    while (end < text.size() && kPlain[static_cast<unsigned char>(text[end])]) ++end;
    std::memcpy(out, text.data() + i, end - i);
    out += end - i;
    if (end == text.size()) break;
    i = end;
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      const size_t n = Utf8SequenceLength(text.substr(i));
      if (n == 0) {
        std::memcpy(out, "\xEF\xBF\xBD", 3);  // U+FFFD
        out += 3;
        ++i;
      } else {
        std::memcpy(out, text.data() + i, n);
        out += n;
        i += n;
      }
      continue;
    }
    *out++ = '\\';
    switch (c) {
      case '"':
        *out++ = '"';
        break;
      case '\\':
        *out++ = '\\';
        break;
      case '\b':
        *out++ = 'b';
        break;
      case '\f':
        *out++ = 'f';
        break;
      case '\n':
        *out++ = 'n';
        break;
      case '\r':
        *out++ = 'r';
        break;
      case '\t':
        *out++ = 't';
        break;
      default:
        std::memcpy(out, "u00", 3);
        out[3] = kHex[c >> 4];
        out[4] = kHex[c & 15];
        out += 5;
    }
    ++i;
  }
  *out++ = '"';
  return out;
}

void AppendJsonString(std::string& out, std::string_view text) {
  const size_t used = out.size();
  out.resize(used + JsonStringRoom(text.size()));
  out.resize(static_cast<size_t>(WriteJsonString(out.data() + used, text) - out.data()));
}

}  // namespace RowFormat
