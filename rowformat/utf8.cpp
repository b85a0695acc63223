// UTF-8 checks (see utf8.h).
#include "rowformat/utf8.h"

#include "rowformat/byte_words.h"

namespace RowFormat {

bool IsValidUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    // ASCII runs, the common case, are passed over eight bytes at a time.
    while (i + 8 <= text.size() && MatchingHigh(LoadWord(text.data() + i)) == 0) i += 8;
    if (i == text.size()) break;
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    const size_t n = Utf8SequenceLength(text.substr(i));
    if (n == 0) return false;
    i += n;
  }
  return true;
}

}  // namespace RowFormat
