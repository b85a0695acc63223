// A table file opened for reading by the vorla subcommands: the read-only mapped stream and the
// table whose cells stay in it. Opening prints nothing: a failure says why.
#pragma once

#include <string>
#include <string_view>

#include "bytestream/byte_stream.h"
#include "table/mini_frad.h"
#include "vorla/common/failure.h"

namespace Vorla {

// The table borrows its cells from `stream`: keep the object where it is (no copies, no moves)
// while the table is used.
struct TableFile {
  ByteStream stream{true};
  MiniFrad table;
};

// Opens the table file at `path` into `out`. On failure (what: the path) `out` holds no table.
Status OpenTableFile(const std::string& path, TableFile& out);

// The first column of `table` called `name`, or -1 when there is none.
long FindColumn(const MiniFrad& table, std::string_view name);

}  // namespace Vorla
