// One cell handed to a table as text: its bytes, or the null (missing) value.
// The text is only viewed: its bytes must outlive the call that takes it.
#pragma once

#include <string_view>

struct TextCell {
  std::string_view text;
  bool null = false;

  static TextCell Null() { return {{}, true}; }
};
