// Hand-built 2-D vector values (see vector_bytes.h).
#include "testing/vector_bytes.h"

namespace testsupport {

std::string TextRows2DBytes(const std::vector<std::vector<std::string>>& rows) {
  std::string out = Fixed64(rows.size());
  std::vector<std::string> texts;
  for (const auto& row : rows) {
    out += Fixed64(row.size());
    texts.insert(texts.end(), row.begin(), row.end());
  }
  // The offsets and texts are an item table without its count.
  return out + ItemTableBytes(texts).substr(8);
}

}  // namespace testsupport
