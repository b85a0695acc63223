// Options whose value is one of a fixed set of names (formats, units), read once, as the command
// line is parsed, into the value each name stands for.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "vorla/common/named_values.h"

namespace Vorla {

// Adds the option `name` to `command`: its text must be one of the names in `names` (else it is
// a usage error listing them), and `out` is set to the value it names. `out` may be a Value or
// anything a Value is assigned to (an optional). The table must outlive the parse.
template <typename Value, size_t N, typename Target>
CLI::Option* AddNamedOption(CLI::App& command, const std::string& name, Target& out,
                            const NamedValue<Value> (&names)[N], const std::string& description) {
  std::vector<std::string> known;
  for (const auto& entry : names) known.emplace_back(entry.first);
  return command
      .add_option_function<std::string>(
          name,
          [&out, &names](const std::string& text) {
            Value value;
            if (FindNamed(text, names, value)) out = value;
          },
          description)
      ->check(CLI::IsMember(known));
}

}  // namespace Vorla
