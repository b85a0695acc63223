// vorla import (see import.h): the input split into pieces, the first pass over them
// (first_pass.h), the table laid out in a file beside the output, the second pass
// (second_pass.h), and the file renamed into place.
#include "vorla/import/import.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "fileio/file_beside.h"
#include "table/column_types.h"
#include "table/mini_frad.h"
#include "vorla/import/input_pieces.h"
#include "vorla/import/progress_bar.h"
#include "vorla/import/first_pass.h"
#include "vorla/import/second_pass.h"
#include "vorla/import/input_bytes.h"
#include "vorla/import/piece_pool.h"
#include "vorla/import/type_names.h"

namespace Vorla {

namespace {

// Inputs smaller than this are imported before a progress bar would tell anything.
constexpr size_t kProgressFrom = size_t{4} << 20;

// Up to this many pieces; see RunImport.
constexpr size_t kMostPieces = 2048;

struct Fault {
  std::string message;
  int status = 1;
};

// The CSV record that sets the columns: the header, or the first record without one.
class FirstRecord final : public RecordReceiver {
 public:
  bool Record(const InputRecord& record) override {
    for (size_t f = 0; f < record.Size(); ++f) fields.emplace_back(record.Text(f));
    found = true;
    return false;
  }
  std::vector<std::string> fields;
  bool found = false;
};

// The whole input as the import sees it.
struct Input {
  explicit Input(const ImportOptions& given) : options(given) {}
  const ImportOptions& options;
  InputSettings settings;
  std::string_view text;
  std::vector<std::string_view> pieces;
  unsigned threads = 1;
};

// What the first pass learned, merged over the pieces.
struct Scanned {
  std::vector<std::string> names;
  std::vector<ColumnScan> columns;
  JsonlColumns jsonColumns;  // JSON Lines: every key, in first-seen order
  size_t headerPiece = SIZE_MAX;
  std::vector<uint64_t> firstUnit;  // per piece: the records or lines before it
  std::vector<PiecePlace> places;
  uint64_t rows = 0;
  uint64_t skipped = 0;
};

// "record 12" or "line 12", then the fault.
std::string AtUnit(const Input& input, uint64_t unit, const std::string& fault) {
  std::string at = std::string(UnitName(input.settings.format)) + " " + std::to_string(unit);
  return fault.rfind("column '", 0) == 0 ? at + ", " + fault : at + " " + fault;
}

// CSV: names the columns from the first record, or numbers them when it is data.
void ReadColumns(const Input& input, Scanned& scanned) {
  JsonlColumns unused;
  for (size_t p = 0; p < input.pieces.size(); ++p) {
    FirstRecord first;
    ReadPiece(input.settings, input.pieces[p], p == 0, unused, false, first);
    if (!first.found) continue;
    scanned.headerPiece = input.options.header ? p : SIZE_MAX;
    for (size_t c = 0; c < first.fields.size(); ++c)
      scanned.names.push_back(input.options.header ? first.fields[c] : "Column" + std::to_string(c));
    return;
  }
  // No record, or the first is malformed: the first pass reports which.
}

bool ScanPieces(const Input& input, ImportProgress& progress, InputBytes& bytes, Scanned& scanned,
                Fault& failure) {
  const bool csv = input.settings.format == InputFormat::kCsv;
  const size_t count = input.pieces.size();
  std::vector<PieceScan> scans;
  scans.reserve(count);
  for (size_t p = 0; p < count; ++p) scans.emplace_back(input.settings, p == scanned.headerPiece, scanned.names.size());
  std::vector<PieceRead> reads(count);
  const size_t failed = ForEachPiece(count, input.threads, [&](size_t p, unsigned) {
    reads[p] = ReadPiece(input.settings, input.pieces[p], p == 0, scans[p].jsonColumns, true, scans[p]);
    bytes.Release(static_cast<size_t>(input.pieces[p].data() - input.text.data()), input.pieces[p].size());
    progress.Done(input.pieces[p].size(), scans[p].rows);
    return reads[p].ok;
  });
  uint64_t units = 0;
  scanned.firstUnit.resize(count);
  for (size_t p = 0; p < count; ++p) {
    scanned.firstUnit[p] = units;
    if (p == failed) {
      const PieceRead& read = reads[p];
      failure.message = read.stopped ? AtUnit(input, units + scans[p].records, scans[p].fault)
                        : csv         ? read.error + " in record " + std::to_string(units + read.errorAt)
                                      : "line " + std::to_string(units + read.errorAt) + ": " + read.error;
      return false;
    }
    units += reads[p].units;
  }
  // Merged in input order, so JSON Lines columns come in the order their keys first appear.
  if (csv) scanned.columns.resize(scanned.names.size());
  std::vector<std::vector<size_t>> global(count);
  scanned.places.resize(count);
  for (size_t p = 0; p < count; ++p) {
    const PieceScan& scan = scans[p];
    for (size_t c = 0; c < scan.scans.size(); ++c) {
      global[p].push_back(csv ? c : scanned.jsonColumns.Add(scan.jsonColumns.Names()[c]));
      if (global[p][c] >= scanned.columns.size()) scanned.columns.resize(global[p][c] + 1);
      scanned.columns[global[p][c]].Merge(scan.scans[c]);
    }
    scanned.places[p].firstRow = scanned.rows;
    scanned.places[p].rows = scan.rows;
    scanned.rows += scan.rows;
    scanned.skipped += scan.skipped + reads[p].skipped;
  }
  // Each piece's text bytes per column, a null cell taking one byte, also in a piece that
  // never names the column; each piece's texts follow those of the pieces before it.
  std::vector<uint64_t> heap(scanned.columns.size(), 0);
  for (size_t p = 0; p < count; ++p) {
    const PieceScan& scan = scans[p];
    PiecePlace& place = scanned.places[p];
    place.heapBytes.assign(heap.size(), scan.rows);
    for (size_t c = 0; c < scan.scans.size(); ++c)
      place.heapBytes[global[p][c]] = scan.scans[c].textBytes + (scan.rows - scan.scans[c].present);
    place.heapBefore = heap;
    for (size_t c = 0; c < heap.size(); ++c) heap[c] += place.heapBytes[c];
  }
  if (!csv) scanned.names = scanned.jsonColumns.Names();
  return true;
}

// Each column's type: given with --types, else the first pass's guess.
bool ResolveTypes(const Input& input, const Scanned& scanned, std::vector<int32_t>& types, Fault& failure) {
  if (input.options.types.empty()) {
    for (const ColumnScan& column : scanned.columns) types.push_back(column.guess.Type());
    return true;
  }
  if (ParseTypeList(input.options.types, scanned.names.size(), types, failure.message)) return true;
  failure.status = 2;
  return false;
}

// Lays the table out in `file`: its size reserved, its metadata written, and where each
// column's cells go in `plan`.
bool LayOut(const Input& input, const Scanned& scanned, const std::vector<int32_t>& types, const std::string& name,
            AppCore::FileBeside& file, TablePlan& plan, Fault& failure) {
  const size_t count = scanned.names.size();
  const bool given = !input.options.types.empty();
  MiniFrad shape;
  shape.New(name);
  shape.Set(0, scanned.names, types, {});
  if (shape.NbCols != static_cast<int64_t>(count)) {
    failure.message = "a row of these " + std::to_string(count) + " columns is too wide for a table";
    return false;
  }
  plan.rows = scanned.rows;
  plan.columns.assign(count, {});
  uint64_t heap = 0;
  for (size_t c = 0; c < count; ++c) {
    ColumnPlan& col = plan.columns[c];
    const ColumnScan& scan = scanned.columns[c];
    col.name = scanned.names[c];
    col.type = types[c];
    col.storage = column_types_lookup[col.type].StorageType;
    if (col.type == kDateTimeType) {
      const std::string format = scan.guess.Type() == kDateTimeType ? scan.guess.DateTimeFormat() : "";
      shape.ColFormat[c].Code = format;
      col.spec.Set(format);
      col.dates = given ? DateRule::kGiven : scan.guess.IsoDateTimes() ? DateRule::kIso : DateRule::kShape;
    }
    if (col.storage != st_text) continue;
    col.textLimit = static_cast<uint64_t>(column_types_lookup[col.type].Width);
    shape.ColSizes[c] = std::max<int32_t>(shape.ColSizes[c], static_cast<int32_t>(std::min(scan.longest, col.textLimit)));
    col.heapBase = heap;
    heap += scan.textBytes + (scanned.rows - scan.present);
  }
  MiniFrad::StoredFrame frame;
  if (!shape.GetStoredFrame(name, static_cast<int64_t>(scanned.rows), heap, frame)) {
    failure.message = "a table of " + std::to_string(scanned.rows) + " rows of these columns is too large";
    return false;
  }
  for (size_t c = 0; c < count; ++c) {
    plan.columns[c].cellsAt = frame.tileAt + scanned.rows * static_cast<uint64_t>(shape.ColOffsets[c]);
    plan.columns[c].heapAt = frame.mintAt + plan.columns[c].heapBase;
  }
  AppCore::FileResult written = file.Reserve(frame.size);
  if (written) written = file.WriteAt(0, frame.head.data(), frame.head.size());
  if (written) written = file.WriteAt(frame.mintAt - frame.mintHead.size(), frame.mintHead.data(), frame.mintHead.size());
  if (!written) failure.message = input.options.output + ": " + written.reason;
  return written.ok;
}

// The second pass. On failure, `refusedDates` names an inferred DATETIME column whose values
// did not all read back, or is -1.
bool WritePieces(const Input& input, const Scanned& scanned, const TablePlan& plan, ImportProgress& progress,
                 InputBytes& bytes, AppCore::FileBeside& file, int64_t& refusedDates, Fault& failure) {
  const size_t count = input.pieces.size();
  std::vector<PieceWriter> writers(input.threads, PieceWriter(plan, input.settings));
  std::vector<JsonlColumns> columns(input.threads, scanned.jsonColumns);
  std::vector<PieceRead> reads(count);
  // The fault of a failed piece, kept by the writer of its thread.
  std::vector<PieceWriter*> failedBy(count, nullptr);
  const size_t failed = ForEachPiece(count, input.threads, [&](size_t p, unsigned worker) {
    PieceWriter& writer = writers[worker];
    writer.Start(scanned.places[p], p == scanned.headerPiece);
    reads[p] = ReadPiece(input.settings, input.pieces[p], p == 0, columns[worker], false, writer);
    const bool ok = reads[p].ok && writer.Write(file);
    bytes.Release(static_cast<size_t>(input.pieces[p].data() - input.text.data()), input.pieces[p].size());
    progress.Done(input.pieces[p].size(), scanned.places[p].rows);
    if (!ok) failedBy[p] = &writer;
    return ok;
  });
  refusedDates = -1;
  if (failed == count) return true;
  const PieceRead& read = reads[failed];
  const PieceWriter& writer = *failedBy[failed];
  if (!read.ok && !read.stopped) {
    failure.message = input.options.input + ": the input changed while it was read";
    return false;
  }
  refusedDates = writer.refusedDates;
  switch (writer.faultOf) {
    case PieceWriter::Fault::kOutput:
      failure.message = input.options.output + ": " + writer.fault;
      break;
    case PieceWriter::Fault::kInput:
      failure.message = input.options.input + ": " + writer.fault;
      break;
    case PieceWriter::Fault::kRecord: {
      const uint64_t unit = input.settings.format == InputFormat::kCsv ? writer.records : read.errorAt;
      failure.message = input.options.input + ": " + AtUnit(input, scanned.firstUnit[failed] + unit, writer.fault);
      break;
    }
  }
  return false;
}

std::string DefaultName(const std::string& output) {
  return std::filesystem::path(output).stem().string();
}

}  // namespace

int RunImport(const ImportOptions& options) {
  const auto fail = [](const std::string& message, int status) {
    std::fprintf(stderr, "vorla import: %s\n", message.c_str());
    return status;
  };
  Input input(options);
  input.settings.format = options.inputFormat.value_or(FormatOfPath(options.input));
  input.settings.delimiter = options.delimiter;
  input.settings.skipBad = options.skipBad;
  input.threads = options.threads != 0 ? options.threads : std::max(1u, std::thread::hardware_concurrency());

  InputBytes bytes;
  std::string error;
  if (!bytes.Open(options.input, options.output, error)) return fail(error, 1);
  input.text = bytes.View();
  // Splitting reads the whole input; each pass maps back only the piece it is at. The first
  // pass keeps a little per piece and column until it merges, so a huge input takes larger
  // pieces rather than more of them.
  const size_t pieceBytes = std::max(options.pieceBytes, input.text.size() / kMostPieces);
  input.pieces = SplitInput(input.settings, input.text, pieceBytes,
                            [&bytes](size_t offset, size_t n) { bytes.Release(offset, n); });
  // A small input is over before a bar would tell anything.
  ImportProgress progress(options.progress && input.text.size() >= kProgressFrom, input.text.size());
  const auto stop = [&](const std::string& message, int status) {
    progress.Stop();
    return fail(message, status);
  };

  Scanned scanned;
  Fault failure;
  if (input.settings.format == InputFormat::kCsv) ReadColumns(input, scanned);
  if (!ScanPieces(input, progress, bytes, scanned, failure))
    return stop(options.input + ": " + failure.message, failure.status);
  if (scanned.names.empty()) {
    return stop(options.input + (scanned.rows == 0 ? ": no records, so no columns" : ": no keys, so no columns"), 1);
  }
  std::vector<int32_t> types;
  if (!ResolveTypes(input, scanned, types, failure)) return stop(failure.message, failure.status);

  AppCore::FileBeside file(options.output);
  if (const AppCore::FileResult created = file.Created(); !created)
    return stop(options.output + ": " + created.reason, 1);
  const std::string name = options.name.empty() ? DefaultName(options.output) : options.name;
  // An inferred DATETIME column whose values do not all read back in its format is read by
  // the ISO rule when that holds, else it is TEXT; the table is then laid out again.
  for (;;) {
    TablePlan plan;
    if (!LayOut(input, scanned, types, name, file, plan, failure)) return stop(failure.message, 1);
    progress.SecondPass();
    int64_t refused = -1;
    if (WritePieces(input, scanned, plan, progress, bytes, file, refused, failure)) break;
    if (refused < 0) return stop(failure.message, 1);
    ColumnGuess& guess = scanned.columns[static_cast<size_t>(refused)].guess;
    if (plan.columns[static_cast<size_t>(refused)].dates == DateRule::kIso) {
      types[static_cast<size_t>(refused)] = kTextType;
    } else {
      guess.RejectDateTimes();
      types[static_cast<size_t>(refused)] = guess.Type();
    }
  }
  if (const AppCore::FileResult committed = file.Commit(); !committed)
    return stop(options.output + ": " + committed.reason, 1);
  progress.Finish();
  if (scanned.skipped != 0) {
    std::fprintf(stderr, "vorla import: skipped %llu bad %s%s\n", static_cast<unsigned long long>(scanned.skipped),
                 UnitName(input.settings.format), scanned.skipped == 1 ? "" : "s");
  }
  return 0;
}

}  // namespace Vorla
