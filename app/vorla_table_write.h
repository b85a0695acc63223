// Making and saving the table of vorla import. Saving is all or nothing: the file is written
// under a temporary name beside the output and renamed into place only when complete.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class MiniFrad;

namespace Vorla {

// Starts `table` as an empty in-memory table named `name` with `rows` rows and the given
// columns; the cells are sized but not written.
void StartTable(MiniFrad& table, const std::string& name, long rows, std::vector<std::string> names,
                std::vector<int32_t> types, std::vector<int32_t> sizes);

// Writes `table` as a table file at `path`. On failure `error` says why and nothing is left
// at `path` (a file that was there before stays as it was).
bool WriteTableFile(const MiniFrad& table, const std::string& name, const std::string& path,
                    std::string& error);

}  // namespace Vorla
