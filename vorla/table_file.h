// A table file opened for reading by the vorla subcommands: the read-only mapped stream and
// the table whose cells stay in it.
#pragma once

#include <string>

#include "bytestream/byte_stream.h"
#include "table/mini_frad.h"

namespace Vorla {

// The table borrows its cells from `stream`: keep the object where it is (no copies, no moves)
// while the table is used.
struct TableFile {
  ByteStream stream{true};
  MiniFrad table;
};

// Opens the table file at `path` into `out`. On failure `error` says why ("PATH: ...") and
// `out` holds no table.
bool OpenTableFile(const std::string& path, TableFile& out, std::string& error);

}  // namespace Vorla
