// Every cell of a table as its rendered text, for tests that check what a
// table holds after an edit rather than how its bytes are laid out.
#pragma once

#include <string>
#include <vector>

#include "table/mini_frad.h"

namespace testsupport {

// Column `col` rendered with ToString, one text per row; "!" where
// ToString fails.
inline std::vector<std::string> RenderColumn(const MiniFrad& table, long col) {
  std::vector<std::string> out;
  for (long row = 0; row < table.NbRows; ++row) {
    std::string text;
    out.push_back(table.ToString(col, row, text) ? text : "!");
  }
  return out;
}

// All columns, in column order.
inline std::vector<std::vector<std::string>> RenderTable(const MiniFrad& table) {
  std::vector<std::vector<std::string>> out;
  for (long col = 0; col < table.NbCols; ++col) out.push_back(RenderColumn(table, col));
  return out;
}

}  // namespace testsupport
