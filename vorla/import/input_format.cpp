// The formats of vorla import's input (see input_format.h).
#include "vorla/import/input_format.h"

#include <algorithm>
#include <cctype>

namespace Vorla {

namespace {

bool EndsWith(std::string_view text, std::string_view end) {
  if (text.size() < end.size()) return false;
  // Only the path's bytes are lowered, so `end` must be written in lower case; "DATA.JSONL"
  // matches ".jsonl".
  return std::equal(end.begin(), end.end(), text.end() - static_cast<std::ptrdiff_t>(end.size()),
                    [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

}  // namespace

InputFormat FormatOfPath(std::string_view path) {
  // Any other name, "-" for standard input among them, reads as CSV.
  return EndsWith(path, ".jsonl") || EndsWith(path, ".ndjson") ? InputFormat::kJsonl : InputFormat::kCsv;
}

const char* UnitName(InputFormat format) {
  return format == InputFormat::kCsv ? "record" : "line";
}

}  // namespace Vorla
