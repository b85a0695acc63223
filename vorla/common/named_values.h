// Names given on the command line read into the values they stand for, from a table of
// (name, value) pairs.
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>

namespace Vorla {

template <typename Value>
using NamedValue = std::pair<std::string_view, Value>;

// Sets `out` to the value named `name` in `names`. False, `out` unchanged, for a name not there.
template <typename Value, size_t N>
bool FindNamed(std::string_view name, const NamedValue<Value> (&names)[N], Value& out) {
  for (const auto& [candidate, value] : names) {
    if (candidate == name) {
      out = value;
      return true;
    }
  }
  return false;
}

}  // namespace Vorla
