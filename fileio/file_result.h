// AppCore::FileResult: what a file operation reports instead of printing: ok,
// or the reason it failed, worded for a person ("cannot write: No space left
// on device"). The caller adds which file it was about.
#pragma once

#include <string>
#include <utility>

namespace AppCore {

struct FileResult {
  bool ok = true;
  // Empty when ok.
  std::string reason;

  explicit operator bool() const { return ok; }

  static FileResult Success() { return {}; }
  static FileResult Failure(std::string why) { return {false, std::move(why)}; }
};

}  // namespace AppCore
