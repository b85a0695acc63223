// CSV reading for vorla import: RFC 4180 records (quoted fields, doubled quotes, delimiters
// and line breaks inside quotes, CRLF, LF or CR line ends, a leading UTF-8 byte-order mark)
// handed to a sink one field at a time, and the split of a text into pieces of whole records
// that can be parsed apart. (Fields are written by rowformat/csv_field.h.)
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "vorla/import/field_sink.h"

namespace Vorla {

// Parses `text` (a whole file's bytes, or one piece of SplitCsvRecords) with `delimiter`
// between fields. Spaces are kept as written and bytes are passed on as they are. CR, LF and
// CRLF each end a record; blank lines are no records. An unquoted empty field is a null, a
// quoted one ("") the empty text. A quote inside an unquoted field, text after a closing quote
// and an unterminated quoted field are failures at their record (counted from 1 within
// `text`); a delimiter that is a quote, CR or LF is refused. A leading UTF-8 byte-order mark is
// skipped when `skipByteOrderMark` is set (only a file's first piece may carry one); otherwise
// it is part of the first field.
ReadResult ParseCsv(std::string_view text, char delimiter, const FieldSink& sink, bool skipByteOrderMark = true);

// Splits `text` into consecutive pieces that concatenate back to it: each piece ends right
// after a record's LF (the last at the end of the text) and is at least `pieceBytes` long
// except the last. An empty text gives no pieces. An LF ends a record when an even number of
// quotes precedes it, which holds for well-formed CSV since quoted fields open and close
// with a quote and a doubled quote adds two. Records ended by a lone CR are kept together in
// one piece.
//
// Malformed quoting can throw the parity off, and from there on pieces may split records.
// Parsing the pieces in order still reports the same first error, at the same record counted
// over the pieces before it, as parsing the whole text: up to the first malformed byte the
// parity agrees with the parser's state, so every piece boundary before that byte is a true
// record end, and the piece holding the byte is parsed from a record's start through that
// byte alike. So a caller that parses pieces apart keeps the results of the pieces before
// the first failing one and discards the later ones.
std::vector<std::string_view> SplitCsvRecords(std::string_view text, size_t pieceBytes);

}  // namespace Vorla
