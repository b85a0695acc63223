// Tables for table tests: writable copies of built tables, and checks that
// two tables, or a table's rows and a view of them, hold the same metadata
// and the same cells.
#pragma once

#include <string>

#include "table/mini_frad.h"
#include "testing/table_builder.h"

namespace testsupport {

// A writable table in memory (Backing kOwnBuffers) owning a copy of what
// `builder` lays out; adds a test failure when it does not load so.
MiniFrad OwnedTable(const TableBuilder& builder, const std::string& name = "table");

// Same header, column metadata (every ColumnFormat field), storage sizes and
// storage bytes; adds test failures naming the first difference.
void ExpectSameTable(const MiniFrad& expected, const MiniFrad& actual);

// Same columns, and row r of `view` holds the cell bytes and text of row
// first + r of `source`, for every row of `view`.
void ExpectSameRows(const MiniFrad& source, long first, const MiniFrad& view);

}  // namespace testsupport
