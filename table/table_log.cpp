// Human-readable descriptions of a MiniFrad for logs: the header with the
// derived column layout (LogInfo), and a framed dump of the first rows
// (LogRows). Both return the text and print nothing.
#include "table/table_log.h"

#include <algorithm>
#include <vector>

#include "table/cell_bytes.h"
#include "table/mini_frad.h"

namespace {

constexpr uint64_t kDumpWidth = 80;
constexpr char kNullText[] = "NULL";
constexpr char kErrorText[] = "ERROR";

// "Name: t, NbCols: 2, NbRows: 3, cTileSize: 36, cMintSize: 5" and a line break.
void AppendSummary(const MiniFrad& table, std::string& out) {
  out += "Name: ";
  out += table.Name;
  out += ", NbCols: " + std::to_string(table.NbCols);
  out += ", NbRows: " + std::to_string(table.NbRows);
  out += ", cTileSize: " + std::to_string(table.cTileSize);
  out += ", cMintSize: " + std::to_string(table.cMintSize);
  out += '\n';
}

// "  Key: { 1, 2, 3 }" and a line break; "  Key: {  }" when empty.
void AppendValues(const char* key, const std::vector<int32_t>& values, std::string& out) {
  out += "  ";
  out += key;
  out += ": { ";
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ", ";
    out += std::to_string(values[i]);
  }
  out += " }\n";
}

// True when ToString can read every cell of the table: the column lists hold
// NbCols entries, every type is in the catalogue, the layout is the one
// SyncMetadata derives from the types, and cTile holds NbRows rows of it. A
// loaded or created table always qualifies; one whose fields were changed by
// hand may not, and is then described without its rows.
bool CellsReadable(const MiniFrad& table) {
  if (table.NbCols < 0 || table.NbRows < 0 || table.cTile == nullptr) return false;
  const auto cols = static_cast<size_t>(table.NbCols);
  if (table.ColNames.size() < cols || table.ColTypes.size() < cols || table.ColOffsets.size() < cols ||
      table.ColStride.size() < cols || table.DateTimeSpecs.size() < cols) {
    return false;
  }
  int64_t rowSize = 0;
  for (size_t c = 0; c < cols; ++c) {
    if (!IsKnownColumnType(table.ColTypes[c])) return false;
    const ColumnTypes& type = column_types_lookup[table.ColTypes[c]];
    const int32_t stride =
        type.StorageType == st_text ? MiniFrad::TextStride.first + MiniFrad::TextStride.second : type.Width;
    if (table.ColOffsets[c] != rowSize || table.ColStride[c] != stride) return false;
    rowSize += stride;
  }
  uint64_t bytes = 0;
  return !__builtin_mul_overflow(static_cast<uint64_t>(table.NbRows), static_cast<uint64_t>(rowSize),
                                 &bytes) &&
         bytes <= table.cTileSize;
}

}  // namespace

namespace MF {

std::string Divider(uint64_t width, char c) {
  return std::string(width, c);
}

std::string HeaderDivider(const std::string& title, uint64_t width, char c) {
  const uint64_t length = title.size();
  uint64_t left = 1;
  uint64_t right = 1;
  if (length + 4 < width) {
    const uint64_t fill = width - length - 2;
    left = fill / 2;
    right = fill - left;
  }
  std::string line(left, c);
  line += ' ';
  line += title;
  line += ' ';
  line.append(right, c);
  return line;
}

}  // namespace MF

std::string MiniFrad::LogInfo() const {
  std::string out;
  AppendSummary(*this, out);
  AppendValues("ColTypes", ColTypes, out);
  AppendValues("ColOffsets", ColOffsets, out);
  AppendValues("ColSizes", ColSizes, out);
  AppendValues("ColStride", ColStride, out);
  return out;
}

// Layout of the dump:
//   ------------------------------- title --------------------------------
//   Name: t, NbCols: 2, NbRows: 3, cTileSize: 42, cMintSize: 5
//   id, label                  column names
//   INT, TEXT                  type names
//   1, [0,3]"abc"              one line per row; [offset,length] with details
//   ...                        when rows were left out
//   --------------------------------------------------------------------------
// A table without rows or columns ends after the summary line.
std::string MiniFrad::LogRows(int32_t maxRows, const std::string& title, bool details) const {
  std::string out = MF::HeaderDivider(title, kDumpWidth, '-');
  out += '\n';
  AppendSummary(*this, out);
  if (NbCols == 0 || NbRows == 0 || !CellsReadable(*this)) return out;

  for (long c = 0; c < NbCols; ++c) {
    if (c > 0) out += ", ";
    out += ColNames[c];
  }
  out += '\n';
  for (long c = 0; c < NbCols; ++c) {
    if (c > 0) out += ", ";
    out += column_types_lookup[ColTypes[c]].TypeName;
  }
  out += '\n';

  const long shown = maxRows < 0 ? NbRows : std::min<long>(NbRows, maxRows);
  std::string cell;
  for (long r = 0; r < shown; ++r) {
    // The first column shows its text as rendered, without quotes or markers.
    cell.clear();
    ToString(0, r, cell);
    out += cell;
    for (long k = 1; k < NbCols; ++k) {
      out += ", ";
      const bool rendered = ToString(k, r, cell);
      const bool text = StorageOf(k) == st_text;
      if (details && text) {
        out += '[' + std::to_string(LoadCell<uint64_t>(GetCTilePtr(r, k, 0))) + ',' +
               std::to_string(LoadCell<uint16_t>(GetCTilePtr(r, k, 1))) + ']';
      }
      if (!rendered) {
        out += kErrorText;
      } else if (text && cell != kNullText) {
        out += '"' + cell + '"';
      } else {
        out += cell;
      }
    }
    out += '\n';
  }
  if (shown < NbRows) out += "...\n";
  out += MF::Divider(kDumpWidth, '-');
  out += '\n';
  return out;
}
