// The statistics file (see stats_file.h).
#include "vorla/stream/stats_file.h"

#include <cerrno>
#include <cstring>

namespace Vorla {

Status StatsFile::Create(const std::string& path) {
  file_.reset(std::fopen(path.c_str(), "w"));
  if (file_ == nullptr)
    return BadUsage("--stats " + path, std::string("cannot create the file: ") + std::strerror(errno));
  path_ = path;
  return {};
}

Status StatsFile::Write(std::string_view text) {
  const bool written = std::fwrite(text.data(), 1, text.size(), file_.get()) == text.size();
  // Closing flushes what is buffered, which may fail in its turn.
  const bool closed = std::fclose(file_.release()) == 0;
  if (written && closed) return {};
  return Failure("--stats " + path_, "cannot write the file");
}

}  // namespace Vorla
