// Per-column format record of a table: the format code (for a date-time
// column, the date-time format text), formula, theme, reference and display
// name. A plain value; an empty one has every field empty.
#pragma once

#include <string>
#include <vector>

#include "bytestream/byte_stream.h"

struct ColumnFormat {
  std::string Code;
  std::string Formula;
  std::vector<int> Theme;
  std::string Reference;
  std::string DisplayName;

  // ---- Serialization (table/column_format_serialize.cpp) ----
  // A new writable stream (sm_records) holding the five fields as the records
  // "Code", "Formula", "Theme" (int32 vector), "Reference", "DisplayName".
  ByteStream ToByteStream() const;
};
