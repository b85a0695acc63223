// The file a run's statistics go to (--stats). It is created before the run, so that a path that
// cannot take them fails before anything is sent, and written once, at the end.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "vorla/common/failure.h"

namespace Vorla {

class StatsFile {
 public:
  // Creates the file at `path`, or empties the one there. A failure (bad usage) names the path
  // and says why; the object then stays closed.
  Status Create(const std::string& path);
  bool IsOpen() const { return file_ != nullptr; }

  // Writes `text` into the file and closes it. A failure names the path. REQUIRES: IsOpen().
  Status Write(std::string_view text);

 private:
  struct Close {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };

  std::string path_;
  std::unique_ptr<std::FILE, Close> file_;
};

}  // namespace Vorla
