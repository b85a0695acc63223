// Writing vorla's data to its standard output, where a failed write (a full disk, a closed file)
// must end the subcommand with a failure rather than pass unseen.
#pragma once

#include <cstdio>
#include <string_view>

namespace Vorla {

// Writes `bytes` to `out` and flushes it. False when any of it was not written.
bool WriteAndFlush(std::FILE* out, std::string_view bytes);

}  // namespace Vorla
