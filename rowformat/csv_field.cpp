// CSV field writing (see csv_field.h).
#include "rowformat/csv_field.h"

#include <cstdint>
#include <cstring>

#include "rowformat/byte_words.h"

namespace RowFormat {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

}  // namespace

char* WriteCsvField(char* out, std::string_view text, char delimiter) {
  // One pass over the bytes, eight at a time: this runs for every text cell of an export or a
  // stream.
  bool quote = text.empty() || text.starts_with(kUtf8Bom);
  size_t i = 0;
  for (; i + 8 <= text.size() && !quote; i += 8) {
    const uint64_t word = LoadWord(text.data() + i);
    quote = (MatchingByte(word, '"') | MatchingByte(word, '\r') | MatchingByte(word, '\n') |
             MatchingByte(word, delimiter)) != 0;
  }
  for (; i < text.size() && !quote; ++i) {
    const char c = text[i];
    quote = c == '"' || c == '\r' || c == '\n' || c == delimiter;
  }
  if (!quote) {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
  }
  *out++ = '"';
  for (const char c : text) {
    *out++ = c;
    if (c == '"') *out++ = '"';
  }
  *out++ = '"';
  return out;
}

void AppendCsvField(std::string& out, std::string_view text, char delimiter) {
  const size_t used = out.size();
  out.resize(used + CsvFieldRoom(text.size()));
  out.resize(static_cast<size_t>(WriteCsvField(out.data() + used, text, delimiter) - out.data()));
}

}  // namespace RowFormat
