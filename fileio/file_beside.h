// AppCore::FileBeside: a new file made beside a target path, filled, and renamed over the
// target in one step, so that the target is either untouched or complete. Writes may land at
// any offset, from several threads at once for disjoint ranges.
#pragma once

#include <cstdint>
#include <string>

#include "fileio/file_result.h"

namespace AppCore {

class FileBeside {
 public:
  // Creates the file beside `target` (a symbolic link at `target` is written through: the file
  // beside is made next to the file it names), under a name no one else uses, with 0666 less
  // the umask. Check Created() before anything else.
  explicit FileBeside(const std::string& target);
  // Closes the file and removes it unless it was committed.
  ~FileBeside();
  FileBeside(const FileBeside&) = delete;
  FileBeside& operator=(const FileBeside&) = delete;

  // Failure: "cannot create a file beside it: <system error>".
  FileResult Created() const;
  // Open for reading and writing (so it can also be mapped) until Commit.
  int Descriptor() const { return fd_; }
  const std::string& Name() const { return name_; }

  // Makes the file `size` bytes long with every byte's disk space reserved, so that no later
  // write within it fails for space (nor faults, when the file is mapped). Failure: "cannot
  // write: <system error>" (no space, the file size limit, ...).
  FileResult Reserve(uint64_t size);
  // Writes the `n` bytes at `data` from `offset` on. Failure: "cannot write: <system error>".
  FileResult WriteAt(uint64_t offset, const char* data, uint64_t n);
  // Gives the file the target's permissions when it replaces a regular file, flushes it to the
  // disk, closes it and renames it over the target. Failure: "cannot write: <system error>";
  // the target is then unchanged.
  FileResult Commit();

 private:
  std::string target_;
  std::string name_;
  int fd_ = -1;
  int createError_ = 0;
  bool renamed_ = false;
};

}  // namespace AppCore
