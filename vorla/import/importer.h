// One run of vorla import (see import.h), step by step: the input opened and split into
// pieces, the columns named, the first pass, the column types, the table laid out in a file
// beside the output, the second pass, and the file renamed into place. Every step that can
// fail says why in a Failure, counted over the whole input, for RunImport to print.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fileio/file_beside.h"
#include "vorla/common/failure.h"
#include "vorla/import/first_pass.h"
#include "vorla/import/import.h"
#include "vorla/import/input_bytes.h"
#include "vorla/import/progress_bar.h"
#include "vorla/import/second_pass.h"
#include "vorla/import/table_plan.h"

namespace Vorla {

class Importer {
 public:
  // `options` must outlive the importer.
  explicit Importer(const ImportOptions& options);

  // Imports the input into the output; on failure no output file is left (an old one stays).
  Status Run();
  const InputSettings& Settings() const { return settings_; }
  // Records of the wrong width and lines that were no object, skipped.
  uint64_t Skipped() const { return scan_.skipped; }

 private:
  // How the second pass ended: its failure, and, when a value of an inferred DATETIME column
  // did not read back in the column's format, that column, to be laid out again.
  struct Written {
    Status status;
    std::optional<size_t> refusedDates;
  };

  Status Steps();
  Status OpenInput();
  void NameColumns();
  Status ScanPieces();
  Status ResolveTypes();
  Status WriteTable();
  Status WriteHead(AppCore::FileBeside& file, const MiniFrad::StoredFrame& frame) const;
  Written WritePieces(const TablePlan& plan, AppCore::FileBeside& file);
  Written WritePiece(size_t piece, PieceWriter& writer, JsonlColumns& columns,
                     AppCore::FileBeside& file) const;
  void Retype(size_t column, DateRule rule);
  void PieceDone(size_t piece, uint64_t rows);
  Failure InInput(Failure failure, size_t piece) const;

  const ImportOptions& options_;
  InputSettings settings_;
  unsigned threads_;
  InputBytes bytes_;
  std::string_view text_;
  std::vector<std::string_view> pieces_;
  std::optional<ProgressBar> progress_;
  std::vector<std::string> names_;     // CSV: the columns, from the first record
  size_t headerPiece_ = SIZE_MAX;      // CSV: the piece whose first record is the header
  std::vector<uint64_t> unitsBefore_;  // per piece: the records or lines of the pieces before it
  InputScan scan_;
  std::vector<int32_t> types_;
};

}  // namespace Vorla
