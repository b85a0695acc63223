// A setting's value written as a reference instead of as itself: "${env:NAME}" (an environment
// variable) or "${file:PATH}" (a file's content), so that secrets need not be written in a
// settings file nor on a command line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Vorla {

// Where references are looked up. The program reads the process's environment and its files
// (SystemReferences); tests and the fuzz harness give their own.
class ReferenceSource {
 public:
  virtual ~ReferenceSource() = default;
  // The variable's value; none when it is not set.
  virtual std::optional<std::string> Environment(const std::string& name) const = 0;
  // The file's whole content; false with the reason when it cannot be had.
  virtual bool File(const std::string& path, std::string& content, std::string& why) const = 0;
};

// The process's environment and files, read within kMaxSettingsFileBytes (bounded_file.h).
class SystemReferences : public ReferenceSource {
 public:
  std::optional<std::string> Environment(const std::string& name) const override;
  bool File(const std::string& path, std::string& content, std::string& why) const override;
};

// True when the whole of `value` is a reference.
bool IsReference(std::string_view value);

// `value` resolved: a reference's content (a file's without one trailing "\n" or "\r\n"; a
// relative path taken from `baseDir`, the current folder when empty), any other value itself.
// False, with `why` naming the variable or the file and saying what is wrong, when the variable
// is not set, the file cannot be read or the content holds a NUL byte.
bool ResolveValue(std::string_view value, const ReferenceSource& source, const std::string& baseDir,
                  std::string& out, std::string& why);

}  // namespace Vorla
