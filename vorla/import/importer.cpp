// One run of vorla import (see importer.h).
#include "vorla/import/importer.h"

#include <algorithm>
#include <filesystem>
#include <thread>
#include <utility>

#include "vorla/import/piece_pool.h"
#include "vorla/import/type_names.h"

namespace Vorla {

namespace {

// Inputs smaller than this are imported before a progress bar would tell anything.
constexpr size_t kProgressFrom = size_t{4} << 20;

// Up to this many pieces; see OpenInput.
constexpr size_t kMostPieces = 2048;

}  // namespace

Importer::Importer(const ImportOptions& options)
    : options_(options),
      threads_(options.threads != 0 ? options.threads : std::max(1u, std::thread::hardware_concurrency())) {
  settings_.format = options.inputFormat.value_or(FormatOfPath(options.input));
  settings_.delimiter = options.delimiter;
  settings_.skipBad = options.skipBad;
}

Status Importer::Run() {
  Status done = Steps();
  if (progress_) {
    if (done) {
      progress_->Finish();
    } else {
      progress_->Stop();
    }
  }
  return done;
}

Status Importer::Steps() {
  if (Status opened = OpenInput(); !opened) return opened;
  if (settings_.format == InputFormat::kCsv) NameColumns();
  if (Status scanned = ScanPieces(); !scanned) return scanned;
  if (scan_.names.empty())
    return Failure(options_.input, scan_.rows == 0 ? "no records, so no columns" : "no keys, so no columns");
  if (Status typed = ResolveTypes(); !typed) return typed;
  return WriteTable();
}

Status Importer::OpenInput() {
  if (Status opened = bytes_.Open(options_.input, options_.output); !opened) return opened;
  text_ = bytes_.View();
  // Splitting reads the whole input; each pass maps back only the piece it is at. The first
  // pass keeps a little per piece and column until it merges, so a huge input takes larger
  // pieces rather than more of them.
  const size_t pieceBytes = std::max(options_.pieceBytes, text_.size() / kMostPieces);
  pieces_ = SplitInput(settings_, text_, pieceBytes,
                       [this](size_t offset, size_t n) { bytes_.Release(offset, n); });
  // A small input is over before a bar would tell anything.
  progress_.emplace(options_.progress && text_.size() >= kProgressFrom, text_.size());
  return {};
}

// CSV: names the columns from the first record, or numbers them when it is data.
void Importer::NameColumns() {
  const FirstRecord first = ReadFirstRecord(settings_, pieces_);
  if (first.piece == SIZE_MAX) return;
  headerPiece_ = options_.header ? first.piece : SIZE_MAX;
  for (size_t c = 0; c < first.fields.size(); ++c)
    names_.push_back(options_.header ? first.fields[c] : "Column" + std::to_string(c));
}

Status Importer::ScanPieces() {
  const size_t count = pieces_.size();
  std::vector<PieceScan> scans;
  scans.reserve(count);
  for (size_t p = 0; p < count; ++p) scans.emplace_back(settings_, p == headerPiece_, names_.size());
  std::vector<PieceRead> reads(count);
  const PiecesDone done = ForEachPiece(count, threads_, [&](size_t p, unsigned) {
    reads[p] = ReadPiece(settings_, pieces_[p], p == 0, scans[p].jsonColumns, true, scans[p]);
    PieceDone(p, scans[p].rows);
    return reads[p].status.Ok();
  });
  if (done.thrown) return FailureOfException(done.thrown);
  const size_t failed = done.firstFailed;
  // Records and lines count on over the pieces; those before the first failed one were read whole.
  unitsBefore_.assign(count, 0);
  for (size_t p = 1; p < count; ++p) unitsBefore_[p] = unitsBefore_[p - 1] + reads[p - 1].units;
  if (failed < count) return InInput(std::move(reads[failed].status.Error()), failed);
  scan_ = MergeScans(settings_.format, std::move(names_), scans, reads);
  return {};
}

// Each column's type: given with --types, else the first pass's guess.
Status Importer::ResolveTypes() {
  if (!options_.types.empty()) return ParseTypeList(options_.types, scan_.names.size(), types_);
  for (const ColumnScan& column : scan_.columns) types_.push_back(column.guess.Type());
  return {};
}

Status Importer::WriteTable() {
  AppCore::FileBeside file(options_.output);
  if (const AppCore::FileResult created = file.Created(); !created)
    return Failure(options_.output, created.reason);
  const std::string name =
      options_.name.empty() ? std::filesystem::path(options_.output).stem().string() : options_.name;
  for (;;) {
    TableLayout layout;
    if (Status laid = LayOutTable(name, scan_, types_, !options_.types.empty(), layout); !laid) return laid;
    if (Status head = WriteHead(file, layout.frame); !head) return head;
    progress_->SecondPass();
    Written written = WritePieces(layout.plan, file);
    if (!written.refusedDates) {
      if (!written.status) return written.status;
      break;
    }
    Retype(*written.refusedDates, layout.plan.columns[*written.refusedDates].dates);
  }
  if (const AppCore::FileResult committed = file.Commit(); !committed)
    return Failure(options_.output, committed.reason);
  return {};
}

// Makes the file the table's size and writes the bytes before its cells and its text heap.
Status Importer::WriteHead(AppCore::FileBeside& file, const MiniFrad::StoredFrame& frame) const {
  AppCore::FileResult written = file.Reserve(frame.size);
  if (written) written = file.WriteAt(0, frame.head.data(), frame.head.size());
  if (written)
    written =
        file.WriteAt(frame.mintAt - frame.mintHead.size(), frame.mintHead.data(), frame.mintHead.size());
  if (!written) return Failure(options_.output, written.reason);
  return {};
}

Importer::Written Importer::WritePieces(const TablePlan& plan, AppCore::FileBeside& file) {
  const size_t count = pieces_.size();
  std::vector<PieceWriter> writers(threads_, PieceWriter(plan, settings_));
  std::vector<JsonlColumns> columns(threads_, scan_.jsonColumns);
  std::vector<Written> written(count);
  const PiecesDone done = ForEachPiece(count, threads_, [&](size_t p, unsigned worker) {
    written[p] = WritePiece(p, writers[worker], columns[worker], file);
    PieceDone(p, scan_.places[p].rows);
    return written[p].status.Ok();
  });
  if (done.thrown) return {FailureOfException(done.thrown), {}};
  if (done.firstFailed == count) return {};
  return std::move(written[done.firstFailed]);
}

Importer::Written Importer::WritePiece(size_t p, PieceWriter& writer, JsonlColumns& columns,
                                       AppCore::FileBeside& file) const {
  writer.Start(scan_.places[p], p == headerPiece_);
  PieceRead read = ReadPiece(settings_, pieces_[p], p == 0, columns, false, writer);
  // The first pass read the same text to its end.
  if (!read.status && !read.refused) return {InInput(Failure("", kInputChanged), p), {}};
  if (!read.status) return {InInput(std::move(read.status.Error()), p), writer.RefusedDates()};
  if (!writer.HeldWhatWasCounted()) return {InInput(Failure("", kInputChanged), p), {}};
  if (const AppCore::FileResult stored = writer.Write(file); !stored)
    return {Failure(options_.output, stored.reason), {}};
  return {};
}

// An inferred DATETIME column whose values do not all read back in its format is read by the
// ISO rule when that holds, else it is TEXT.
void Importer::Retype(size_t column, DateRule rule) {
  if (rule == DateRule::kIso) {
    types_[column] = kTextType;
    return;
  }
  ColumnGuess& guess = scan_.columns[column].guess;
  guess.RejectDateTimes();
  types_[column] = guess.Type();
}

// A piece has been read: its pages may leave memory, and the bar moves on.
void Importer::PieceDone(size_t piece, uint64_t rows) {
  bytes_.Release(static_cast<size_t>(pieces_[piece].data() - text_.data()), pieces_[piece].size());
  progress_->Done(pieces_[piece].size(), rows);
}

// A failure met in a piece, about the input, its record or line counted over the whole input.
Failure Importer::InInput(Failure failure, size_t piece) const {
  failure.what = options_.input;
  if (failure.where.unit != Place::Unit::kNone) failure.where.number += unitsBefore_[piece];
  return failure;
}

}  // namespace Vorla
