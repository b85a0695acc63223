// Arbitrary bytes as the harnesses over tables see them: a table file loaded both by reference
// and by copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "bytestream/byte_stream.h"
#include "table/mini_frad.h"

namespace fuzzing {

// Calls visit(table) for each way `data` loads as a table, by reference into the loaded
// stream and by copy; none when it does not load.
template <typename Visit>
void ForEachLoadedTable(const uint8_t* data, size_t size, Visit&& visit) {
  std::vector<char> bytes(data, data + size);
  ByteStream stream(true);
  stream.LoadStream(bytes.data(), bytes.size());  // a partial load still holds records
  for (const bool reference : {true, false}) {
    MiniFrad table;
    if (table.Load(&stream, reference)) visit(table);
  }
}

}  // namespace fuzzing
