// Strict JSON text pieces for vorla export: strings with every escape JSON requires.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace RowFormat {

// Appends `text` as a JSON string: quotes, backslashes and control bytes escaped (\n, \t, ...,
// \u00XX), valid UTF-8 copied as it is, and each byte that is not part of a valid UTF-8
// sequence replaced by U+FFFD, so that the result is always valid UTF-8 JSON.
void AppendJsonString(std::string& out, std::string_view text);

// The same written at `out`, which has room for JsonStringRoom(text.size()) bytes; returns the
// end of what was written.
char* WriteJsonString(char* out, std::string_view text);
// The most bytes the JSON string of a text of `size` bytes takes: each byte may become \u00XX.
constexpr size_t JsonStringRoom(size_t size) { return 6 * size + 2; }

}  // namespace RowFormat
