// CSV fields as vorla writes them (export, stream --format csv): RFC 4180, quoted only where a
// reader needs the quotes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace RowFormat {

// Writes `text` as one CSV field: quoted (with doubled quotes) when it is empty or holds the
// delimiter, a quote, CR or LF, or starts with a byte-order mark; as it is otherwise.
void AppendCsvField(std::string& out, std::string_view text, char delimiter);

// The same written at `out`, which has room for CsvFieldRoom(text.size()) bytes; returns the
// end of what was written.
char* WriteCsvField(char* out, std::string_view text, char delimiter);
// The most bytes the field of a text of `size` bytes takes: quotes, and every quote doubled.
constexpr size_t CsvFieldRoom(size_t size) { return 2 * size + 2; }

}  // namespace RowFormat
