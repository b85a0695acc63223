// vorla import's input, read piece by piece: the input is split at record ends into pieces
// that the import's threads read on their own, in any order; each piece's failure is placed
// within the piece, for the import to count on from the pieces before it.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "vorla/common/failure.h"
#include "vorla/import/input_format.h"
#include "vorla/import/input_record.h"
#include "vorla/import/jsonl_reader.h"

namespace Vorla {

// Consecutive pieces of `text`, each ending at a record end and at least `pieceBytes` long
// but for the last; together exactly `text`. `looked(offset, n)` is called as the split moves
// on, for bytes it will not look at again.
std::vector<std::string_view> SplitInput(const InputSettings& settings, std::string_view text,
                                         size_t pieceBytes,
                                         const std::function<void(size_t offset, size_t n)>& looked);

// How reading one piece went.
struct PieceRead {
  uint64_t units = 0;    // records (CSV) or lines (JSON Lines) read, for numbering later pieces
  uint64_t skipped = 0;  // JSON Lines: lines that were no object, with skipBad
  bool refused = false;  // the receiver stopped the read; `status` holds its refusal
  // The piece's failure, at its record or line counted from 1 within the piece (unless it is
  // about the input as a whole): the text's own, or the receiver's refusal of a record.
  Status status;
};

// Reads `piece` and hands each record, complete, to `receiver`. The first piece of the input
// (`first`) may start with a byte-order mark. JSON Lines: `columns` names the fields of each
// record in order; keys not in it are added when `addColumns`, else refused.
PieceRead ReadPiece(const InputSettings& settings, std::string_view piece, bool first, JsonlColumns& columns,
                    bool addColumns, RecordReceiver& receiver);

}  // namespace Vorla
