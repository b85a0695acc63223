// The table of vorla import: the read columns, their types resolved, built through the
// table library's MiniFradBuilder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "table/mini_frad.h"
#include "vorla/cell_store.h"
#include "vorla/csv_records.h"

namespace Vorla {

// Settles each column's type and, for a DATETIME column, its format and cells. An inferred
// DATETIME column of one shape whose values do not all render back as written is read by the
// ISO rule (iso_datetimes.h) when its values are all ISO 8601, else it becomes TEXT; a given
// one must hold date-times only, ISO 8601 texts with a zone converted to UTC. `firstRecord` is
// the record number of row 0, for messages.
bool ResolveTypes(std::vector<ImportColumn>& columns, const CellStore& cells, uint64_t firstRecord,
                  std::string& error);

// Builds `table`, named `name`, from the resolved columns and their cells: numbers read with
// vorla's strict number texts (infer.h), an unquoted empty field or an empty text the null of
// a number or date-time column. False with `error` set when the storage cannot be had or a
// value does not fit its column; the DATETIME cells of `columns` are released on the way.
bool BuildTable(std::vector<ImportColumn>& columns, const CellStore& cells, const std::string& name,
                uint64_t firstRecord, MiniFrad& table, std::string& error);

}  // namespace Vorla
