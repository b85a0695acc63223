// The names the command line gives the values of a fixed set, and the values they stand for.
#pragma once

#include "rowformat/format.h"
#include "vorla/common/named_values.h"
#include "vorla/import/input_format.h"
#include "vorla/stream/event_time.h"

namespace Vorla {

// Row formats of export and stream. JSON rows are JSON Lines once a line end follows each, so
// both names stand for them in both commands.
inline constexpr NamedValue<RowFormat::Format> kRowFormatNames[] = {{"messages", RowFormat::Format::kMessages},
                                                                    {"json", RowFormat::Format::kJson},
                                                                    {"jsonl", RowFormat::Format::kJson},
                                                                    {"csv", RowFormat::Format::kCsv}};

// Units of an integer epoch time column.
inline constexpr NamedValue<EpochUnit> kEpochUnitNames[] = {{"s", EpochUnit::kSeconds},
                                                            {"ms", EpochUnit::kMillis},
                                                            {"us", EpochUnit::kMicros},
                                                            {"ns", EpochUnit::kNanos}};

// Formats of an import's input.
inline constexpr NamedValue<InputFormat> kInputFormatNames[] = {{"csv", InputFormat::kCsv},
                                                                {"jsonl", InputFormat::kJsonl}};

}  // namespace Vorla
