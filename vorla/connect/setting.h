// One producer-library setting as vorla assembled it, with where it was written, so that a
// setting the library refuses is reported at its origin.
#pragma once

#include <string>

namespace Vorla {

struct Setting {
  std::string name;
  std::string value;   // resolved: the content of a ${env:NAME} or ${file:PATH} reference
  std::string origin;  // "FILE:LINE", "--brokers", "-X name=value" (a secret's value redacted), "default"
  bool referenced = false;  // the value was written as a reference, not as itself
};

}  // namespace Vorla
