// A private temporary folder for a test, removed with everything in it when
// the object goes out of scope.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace testsupport {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // Full path of `name` inside the folder (the file is not created).
  std::string File(std::string_view name) const;
  // Writes `bytes` to `name` inside the folder and returns its full path.
  std::string WriteFile(std::string_view name, std::string_view bytes) const;

 private:
  std::filesystem::path path_;
};

// Whole contents of a file; empty when it cannot be read.
std::string ReadFile(const std::string& path);

}  // namespace testsupport
