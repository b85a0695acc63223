// Column types named on vorla's command line (--types).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vorla/common/failure.h"

namespace Vorla {

// A catalogue type name in any case, with or without the blank ("BIG INT", "bigint",
// "big_int"), or a code. Classless types are refused.
bool ParseTypeName(std::string text, int32_t& out);

// A comma-separated list of exactly `columns` type names into `types`. Fails, as bad usage,
// when the count differs or a name is not a column type.
Status ParseTypeList(const std::string& list, size_t columns, std::vector<int32_t>& types);

}  // namespace Vorla
