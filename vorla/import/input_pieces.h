// vorla import's input formats, read piece by piece: the input is split at record ends into
// pieces that the import's threads read on their own, in any order, while the record and line
// numbers of messages stay those of the whole input.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "vorla/import/input_record.h"
#include "vorla/import/jsonl_reader.h"

namespace Vorla {

enum class InputFormat { kCsv, kJsonl };

// JSON Lines for a name ending in .jsonl or .ndjson (any case), else CSV.
InputFormat FormatOfPath(std::string_view path);

struct InputSettings {
  InputFormat format = InputFormat::kCsv;
  char delimiter = ',';  // CSV
  bool skipBad = false;  // skip (and count) records of the wrong width and lines that are no object
};

// Consecutive pieces of `text`, each ending at a record end and at least `pieceBytes` long
// but for the last; together exactly `text`. `looked(offset, n)` is called as the split moves
// on, for bytes it will not look at again.
std::vector<std::string_view> SplitInput(const InputSettings& settings, std::string_view text, size_t pieceBytes,
                                         const std::function<void(size_t offset, size_t n)>& looked);

// The units a piece's messages count: records for CSV, lines for JSON Lines.
const char* UnitName(InputFormat format);

// How reading one piece went.
struct PieceRead {
  bool ok = true;
  bool stopped = false;  // the receiver stopped the read; its own message says why
  uint64_t units = 0;    // records (CSV) or lines (JSON Lines) read, for numbering later pieces
  uint64_t skipped = 0;  // JSON Lines: lines that were no object, with skipBad
  uint64_t errorAt = 0;  // on failure: the record or line, 1-based within the piece, also
                         // the one the receiver stopped at
  std::string error;     // on failure: what is wrong, without the record or line
};

// Reads `piece` and hands each record, complete, to `receiver`. The first piece of the input
// (`first`) may start with a byte-order mark. JSON Lines: `columns` names the fields of each
// record in order; keys not in it are added when `addColumns`, else refused.
PieceRead ReadPiece(const InputSettings& settings, std::string_view piece, bool first, JsonlColumns& columns,
                    bool addColumns, RecordReceiver& receiver);

}  // namespace Vorla
