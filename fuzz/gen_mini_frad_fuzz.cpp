// Arbitrary bytes as a grid of texts: the first byte gives the column count
// (1 to 8), the next bytes the type codes (taken modulo 21), the rest are rows
// split at '\n' and cells split at '\t'. The table built by GenMiniFrad must
// render every cell and pass Validate; appending its last row again with
// AddRow must give a row that renders the same.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "table/mini_frad.h"

namespace {

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t at = text.find(separator); at != std::string::npos; at = text.find(separator, start)) {
    parts.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  parts.push_back(text.substr(start));
  return parts;
}

std::vector<std::string> RenderRow(const MiniFrad& table, long row) {
  std::vector<std::string> cells(static_cast<size_t>(table.NbCols));
  for (long col = 0; col < table.NbCols; ++col) table.ToString(col, row, cells[col]);
  return cells;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t cols = 1 + data[0] % 8;
  if (size < 1 + cols) return 0;
  std::vector<int32_t> types;
  for (size_t i = 0; i < cols; ++i) types.push_back(data[1 + i] % 21);
  const std::string body(reinterpret_cast<const char*>(data) + 1 + cols, size - 1 - cols);
  std::vector<std::vector<std::string>> rows;
  for (const std::string& line : Split(body, '\n')) rows.push_back(Split(line, '\t'));

  MiniFrad table = MiniFrad::GenMiniFrad("fuzz", types, rows, {});
  if (!table.Loaded || table.NbRows != static_cast<int64_t>(rows.size())) abort();
  for (long row = 0; row < table.NbRows; ++row) RenderRow(table, row);
  // Only classless columns give rows of no bytes, which Validate refuses.
  if (table.RowSize > 0 && !table.Validate(true)) abort();

  const long last = static_cast<long>(table.NbRows) - 1;
  if (!table.AddRow(rows.back())) abort();
  if (table.RowSize > 0 && !table.Validate(true)) abort();
  if (RenderRow(table, last + 1) != RenderRow(table, last)) abort();
  return 0;
}
