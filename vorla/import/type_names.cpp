// Type names on the command line (see type_names.h).
#include "vorla/import/type_names.h"

#include <cctype>

#include "table/column_types.h"
#include "vorla/import/type_inference.h"

namespace Vorla {

// Blanks and underscores are dropped and the rest is upper-cased, so "big_int" and "Big Int" both
// become "BIGINT". That text is read as a code first; otherwise it is compared with each catalogue
// name, whose blanks are dropped too.
bool ParseTypeName(std::string text, int32_t& out) {
  std::string wanted;
  for (char c : text) {
    if (c != ' ' && c != '_')
      wanted.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  }
  int32_t code = -1;
  // An empty text skips reading a number and goes to the name lookup.
  if (!wanted.empty() && ParseInt32(wanted, code)) {
    // a code
  } else {
    for (const ColumnTypes& entry : column_types_lookup) {
      std::string name;
      for (const char* p = entry.TypeName; *p != 0; ++p) {
        if (*p != ' ') name.push_back(*p);
      }
      // The loop does not stop at a match, so a later entry with the same squeezed name replaces
      // an earlier one.
      if (name == wanted) code = entry.Type;
    }
  }
  // `code` is still -1 when nothing matched. Being a known type is checked before it indexes the
  // table. `out` is left untouched on refusal.
  if (!IsKnownColumnType(code) || column_types_lookup[code].StorageType == st_none) return false;
  out = code;
  return true;
}

// The list is split at every comma and empty pieces are kept: "INT,,TEXT" gives three names, the
// middle one empty, and an empty list gives one empty name.
Status ParseTypeList(const std::string& list, size_t columns, std::vector<int32_t>& types) {
  std::vector<std::string> names;
  size_t from = 0;
  for (;;) {
    const size_t comma = list.find(',', from);
    names.push_back(list.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  if (names.size() != columns) {
    return BadUsage("", "--types lists " + std::to_string(names.size()) + " types for " +
                            std::to_string(columns) + " columns");
  }
  // The entries are set to -1 first. On a failure, the entries before the bad name already hold
  // their codes.
  types.assign(columns, -1);
  for (size_t c = 0; c < columns; ++c) {
    if (!ParseTypeName(names[c], types[c]))
      return BadUsage("--types", "'" + names[c] + "' is not a column type");
  }
  return {};
}

}  // namespace Vorla
