// JSON Lines reading for vorla import: one JSON object per line, parsed by simdjson and handed
// to a field sink as the CSV reader's records are, one field per column in the order the keys
// were first seen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "vorla/import/field_sink.h"

namespace Vorla {

// The column names in first-seen order, with a hash index from name to position.
class JsonlColumns {
 public:
  static constexpr size_t npos = SIZE_MAX;

  // The position of `key`, or npos when it is not a column.
  size_t Find(std::string_view key) const;
  // The position of `key`, appended as the last column when it is new.
  size_t Add(std::string_view key);
  // Drops the columns from position `count` on (those of a line that turned out bad).
  void Truncate(size_t count);
  const std::vector<std::string>& Names() const { return names_; }
  size_t Size() const { return names_.size(); }

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
  };
  std::vector<std::string> names_;
  std::unordered_map<std::string, size_t, Hash, std::equal_to<>> index_;
};

// Parses `text`, lines ended by LF or CRLF (a last line without one counts). Lines of only
// spaces, tabs and CR are blank: no records, but counted for line numbers. Every other line
// must hold one JSON object, which becomes one record: columns.Size() Field calls in column
// order, then EndRecord. The whole line is checked before its first Field call.
//
// Keys: a key not in `columns` is appended when `addColumns` is set (the records from there on
// have one more field; a bad line adds none); otherwise it is a failure, never skipped. When a
// key repeats within one object its last value wins.
//
// Field texts: a string is its unescaped UTF-8 text; a number its text as written ("1.50",
// "-0", "1e5"); true and false are "1" and "0"; an object or array is its JSON text as written.
// These are present. null and a missing key are absent (present false, empty text). The text
// is valid during the call only.
//
// A line that is not one JSON object (invalid JSON or UTF-8, another top-level value, text
// after the object) is a failure at its line, or with `skipBad` it is counted in `skipped` and
// passed over. On a failure the records before the bad line have been delivered. Lines are
// counted from 1 at the start of the text, blank ones included.
//
// sink.Progress, when set, is called after about every MiB of lines and after the last line.
//
// Reads no byte outside `text` (lines near its end are copied to add simdjson's padding), so
// `text` may view a read-only mapping.
ReadResult ParseJsonLines(std::string_view text, JsonlColumns& columns, bool addColumns, bool skipBad,
                          const FieldSink& sink);

}  // namespace Vorla
