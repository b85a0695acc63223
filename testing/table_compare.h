// Checks that two tables, or a table's rows and a view of them, hold the
// same metadata and the same cells, for table writer round-trip tests.
#pragma once

#include "table/mini_frad.h"

namespace testsupport {

// Same header, column metadata (every ColumnFormat field), storage sizes and
// storage bytes; adds test failures naming the first difference.
void ExpectSameTable(const MiniFrad& expected, const MiniFrad& actual);

// Same columns, and row r of `view` holds the cell bytes and text of row
// first + r of `source`, for every row of `view`.
void ExpectSameRows(const MiniFrad& source, long first, const MiniFrad& view);

}  // namespace testsupport
