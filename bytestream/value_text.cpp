// Number texts of the diagnostic dump (see value_text.h).
#include "bytestream/value_text.h"

#include <cstdio>

namespace bytestream {

void AppendFixed(std::string& out, double value) {
  // The longest "%f" text of a double, -DBL_MAX, has 317 characters.
  char text[384];
  const int length = std::snprintf(text, sizeof text, "%f", value);
  if (length > 0) out.append(text, static_cast<size_t>(length));
}

}  // namespace bytestream
