// How vorla import reads its input: CSV or JSON Lines, the CSV delimiter, and whether bad
// records are skipped.
#pragma once

#include <string_view>

namespace Vorla {

enum class InputFormat { kCsv, kJsonl };

// JSON Lines for a name ending in .jsonl or .ndjson (any case), else CSV.
InputFormat FormatOfPath(std::string_view path);

// The units the messages about an input count: records for CSV, lines for JSON Lines.
const char* UnitName(InputFormat format);

struct InputSettings {
  InputFormat format = InputFormat::kCsv;
  char delimiter = ',';  // CSV
  bool skipBad = false;  // skip (and count) records of the wrong width and lines that are no object
};

}  // namespace Vorla
