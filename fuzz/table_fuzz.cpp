// Arbitrary bytes loaded as a table file, by reference and by copy; every cell
// of a table that loads is then rendered in every way and every row encoded.
// Any read outside cTile or cMint is a fault for the sanitizers to catch.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/loaded_tables.h"
#include "rowformat/message_encoder.h"
#include "table/mini_frad.h"

namespace {

// A loaded table has at most one row per input byte and one column per eight,
// so its cells are bounded; very wide and long ones are skipped for speed.
constexpr long kMaxCells = 1 << 20;

void Exercise(MiniFrad& table) {
  if (table.NbRows * table.NbCols > kMaxCells) return;
  std::string text, message;
  AppCore::CharBuffer bytes;
  std::vector<std::string> column(static_cast<size_t>(table.NbRows));
  for (long col = 0; col < table.NbCols; ++col) {
    table.ToStringVector(column, col, 0, nullptr);
    column.resize(static_cast<size_t>(table.NbRows));
    for (long row = 0; row < table.NbRows; ++row) {
      double d;
      long i;
      unsigned short length;
      table.ToString(col, row, text);
      table.ToDouble(col, row, d, true);
      table.ToInt64(col, row, i, true);
      table.ToBuffer(col, row, bytes);
      table.ValueIsNull(col, row);
      table.GetCMintPtr(row, col, length);
    }
    table.GetCMintRange(static_cast<unsigned long>(col));
  }
  const RowFormat::MessageEncoder encoder(table);
  for (long row = 0; row < table.NbRows; ++row) encoder.Encode(row, message);
  table.GetSize(0, table.NbRows - 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::ForEachLoadedTable(data, size, Exercise);
  return 0;
}
