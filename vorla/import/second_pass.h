// The second pass of vorla import over one piece of the input: every cell converted to its
// column's type and written at its final place in the table file. The pieces' rows and text
// bytes, counted by the first pass, tell each piece where its cells go, so pieces are written
// in any order, by any thread, each to its own bytes of the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fileio/file_beside.h"
#include "vorla/import/first_pass.h"
#include "vorla/import/table_plan.h"

namespace Vorla {

// Why a piece that does not hold what the first pass counted failed: the input changed
// between the passes.
inline constexpr const char* kInputChanged = "the input changed while it was read";

// The receiver of the second pass; one per thread, reused from piece to piece.
class PieceWriter final : public RecordReceiver {
 public:
  PieceWriter(const TablePlan& plan, const InputSettings& settings) : plan_(plan), settings_(settings) {}

  // Readies the writer for a piece; `header`: its first record is the header, no row.
  void Start(const PiecePlace& place, bool header);
  // Converts the record's cells; refuses a cell its column's type cannot take.
  bool Record(const InputRecord& record) override;
  // After the piece was read: whether it held the rows and texts the first pass counted.
  bool HeldWhatWasCounted() const;
  // Writes the piece's cells into `file`.
  AppCore::FileResult Write(AppCore::FileBeside& file) const;
  // After a refusal: the inferred DATETIME column of a value that did not read back in the
  // column's format, when that was why, for the import to lay the column out again.
  std::optional<size_t> RefusedDates() const { return refusedDates_; }

 private:
  template <typename T>
  void Append(size_t column, T value);
  bool WriteCell(size_t column, const InputRecord& record);
  bool WriteText(size_t column, const InputRecord& record);
  bool WriteDateTime(size_t column, const InputRecord& record);
  bool RefuseValue(size_t column, const InputRecord& record, const std::string& what);

  const TablePlan& plan_;
  const InputSettings& settings_;
  const PiecePlace* place_ = nullptr;
  bool header_ = false;
  uint64_t rows_ = 0;
  std::optional<size_t> refusedDates_;
  // Per column: fixed cells, or a text column's offsets; its lengths; its heap bytes.
  std::vector<std::string> cells_;
  std::vector<std::string> lengths_;
  std::vector<std::string> heap_;
};

}  // namespace Vorla
