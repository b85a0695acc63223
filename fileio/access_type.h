// AppCore::IsValidAccessType: the check both file backends apply to an access text.
#pragma once

#include <string>

namespace AppCore {

// True for exactly "r" (read) or "w" (read and write). Otherwise prints
// `Requested file access, "<access>" not valid. Valid options: "r", "w"` on
// standard output, without a line break, and returns false.
bool IsValidAccessType(std::string access);

}  // namespace AppCore
