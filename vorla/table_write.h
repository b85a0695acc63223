// Saving the table of vorla import. Saving is all or nothing: the file is written
// under a temporary name beside the output and renamed into place only when complete.
#pragma once

#include <string>

class MiniFrad;

namespace Vorla {

// Writes `table` as a table file at `path`. On failure `error` says why and nothing is left
// at `path` (a file that was there before stays as it was).
bool WriteTableFile(const MiniFrad& table, const std::string& name, const std::string& path,
                    std::string& error);

}  // namespace Vorla
