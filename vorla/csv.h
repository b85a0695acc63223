// CSV reading for vorla import: RFC 4180 records (quoted fields, doubled quotes, delimiters
// and line breaks inside quotes, CRLF or LF line ends, a leading UTF-8 byte-order mark) parsed
// by libcsv and handed to a sink one field at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Vorla {

// One field as the sink sees it. `present` separates the two kinds of empty field:
// an unquoted empty field is absent (`present` false, a null), a quoted one ("") is the empty
// text. `text` views the parser's buffer and is valid only during the call.
struct CsvField {
  std::string_view text;
  bool present;
};

// Receives the records in order. Field is called once per field, EndRecord once per record
// (blank lines are no records). Either may return false to stop the parse.
struct CsvSink {
  void* context;
  bool (*Field)(void* context, const CsvField& field);
  bool (*EndRecord)(void* context);
  // When set, called after each piece of the input with the bytes parsed so far and the total.
  void (*Progress)(void* context, size_t done, size_t total) = nullptr;
};

struct CsvResult {
  bool ok = false;
  bool stopped = false;  // a sink callback asked to stop (its own message says why)
  uint64_t records = 0;  // complete records delivered
  std::string error;     // set when the text is not valid CSV
};

// Parses `text` (a whole file's bytes) with `delimiter` between fields. Spaces are kept as
// written; a quote inside an unquoted field, text after a closing quote and an unterminated
// quoted field are errors.
CsvResult ParseCsv(std::string_view text, char delimiter, const CsvSink& sink);

// Writes `text` as one CSV field: quoted (with doubled quotes) when it is empty or holds the
// delimiter, a quote, CR or LF, or starts with a byte-order mark; as it is otherwise.
void AppendCsvField(std::string& out, std::string_view text, char delimiter);

}  // namespace Vorla
