// Texts that the SLib functions walk character by character end at their first
// NUL byte; this is the one place that cuts a text there.
#pragma once

#include <string_view>

namespace SLib::Impl {

// The part of `text` before its first NUL byte (the whole text when it holds none).
inline std::string_view UpToFirstNul(std::string_view text) {
  return text.substr(0, text.find('\0'));
}

}  // namespace SLib::Impl
