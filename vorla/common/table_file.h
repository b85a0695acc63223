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

// Sets `column` to the first column of `table` called `name`, which the option `option` (as the
// command line gave it) names. Bad usage when there is no such column; `column` is then unchanged.
Status FindColumn(const MiniFrad& table, std::string_view name, const std::string& option, long& column);

}  // namespace Vorla
