// Reading vorla import's input piece by piece (see input_pieces.h).
#include "vorla/import/input_pieces.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>

#include "vorla/import/csv_reader.h"

namespace Vorla {

namespace {

// Pieces ending right after a line end: a JSON text never holds a raw line break.
std::vector<std::string_view> SplitLines(std::string_view text, size_t pieceBytes) {
  std::vector<std::string_view> pieces;
  size_t from = 0;
  while (from < text.size()) {
    size_t end = text.size();
    if (text.size() - from > pieceBytes) {
      const void* lf =
          std::memchr(text.data() + from + pieceBytes - 1, '\n', text.size() - from - pieceBytes + 1);
      if (lf != nullptr) end = static_cast<size_t>(static_cast<const char*>(lf) - text.data()) + 1;
    }
    pieces.push_back(text.substr(from, end - from));
    from = end;
  }
  return pieces;
}

uint64_t LinesOf(std::string_view piece) {
  const auto ends = static_cast<uint64_t>(std::count(piece.begin(), piece.end(), '\n'));
  return ends + (!piece.empty() && piece.back() != '\n' ? 1 : 0);
}

}  // namespace

// The input is split a window at a time, each window starting at a record end, so that the
// caller can release what has been looked at: all but the window's last piece are whole
// records, the last is looked at again from the next window on.
std::vector<std::string_view> SplitInput(const InputSettings& settings, std::string_view text,
                                         size_t pieceBytes,
                                         const std::function<void(size_t offset, size_t n)>& looked) {
  pieceBytes = std::max<size_t>(pieceBytes, 1);
  std::vector<std::string_view> pieces;
  size_t window = 4 * pieceBytes;
  for (size_t from = 0; from < text.size();) {
    const std::string_view part = text.substr(from, window);
    std::vector<std::string_view> found = settings.format == InputFormat::kCsv
                                              ? SplitCsvRecords(part, pieceBytes)
                                              : SplitLines(part, pieceBytes);
    if (from + part.size() < text.size()) {
      // A record longer than the window: a larger window.
      if (found.size() < 2) {
        window *= 2;
        continue;
      }
      found.pop_back();
    }
    size_t taken = 0;
    for (const std::string_view piece : found) taken += piece.size();
    pieces.insert(pieces.end(), found.begin(), found.end());
    looked(from, taken);
    from += taken;
  }
  return pieces;
}

PieceRead ReadPiece(const InputSettings& settings, std::string_view piece, bool first, JsonlColumns& columns,
                    bool addColumns, RecordReceiver& receiver) {
  RecordCollector collector(receiver, piece);
  const bool csv = settings.format == InputFormat::kCsv;
  ReadResult parsed = csv ? ParseCsv(piece, settings.delimiter, collector.Sink(), first)
                          : ParseJsonLines(piece, columns, addColumns, settings.skipBad, collector.Sink());
  PieceRead read;
  read.units = csv ? parsed.records : LinesOf(piece);
  read.skipped = parsed.skipped;
  read.refused = parsed.stopped;
  if (parsed.stopped) {
    read.status = receiver.Refusal(parsed.stoppedAt);
  } else {
    read.status = std::move(parsed.status);
  }
  return read;
}

}  // namespace Vorla
