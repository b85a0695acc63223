// Hand-built 2-D vector values for tests, written independently of the
// library's encoder (1-D values: stream_bytes.h).
#pragma once

#include <string>
#include <vector>

#include "testing/stream_bytes.h"

namespace testsupport {

// Row count, row lengths, then every row's elements.
template <typename T>
std::string Rows2DBytes(const std::vector<std::vector<T>>& rows) {
  std::string out = Fixed64(rows.size());
  for (const auto& row : rows) out += Fixed64(row.size());
  for (const auto& row : rows)
    for (const T& v : row) out += ScalarBytes(v);
  return out;
}

// Row count, row lengths, offsets over all texts in row order, the texts.
std::string TextRows2DBytes(const std::vector<std::vector<std::string>>& rows);

}  // namespace testsupport
