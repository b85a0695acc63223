// Folds repeated lines: a line seen before is not written again but counted, and the count is
// written later as "LINE (3 more)", when a line not seen before comes or on Flush. Lines can also
// be held back (while a client is still trying to reach its cluster) and then written or dropped.
// Every call is thread-safe: librdkafka logs from its own threads.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace Kafka {

class LogFolder {
 public:
  // Takes one whole line, without its line end. Called under the folder's lock.
  using Writer = std::function<void(std::string_view line)>;

  explicit LogFolder(Writer writer) : writer_(std::move(writer)) {}

  // Writes `line` unless it was seen before (then counts it), or keeps it while held.
  void Add(std::string_view line);
  // Writes the counts of the repeats not summed up yet.
  void Flush();

  // From now on lines are kept, not written, until Release or Silence.
  void Hold();
  // Writes the lines kept meanwhile, folded, and writes the next ones as they come.
  void Release();
  // Drops the lines kept and every later one: whoever holds the folder has said it all.
  void Silence();

 private:
  enum class Mode { kWriting, kHolding, kSilent };
  struct Seen {
    std::string line;
    uint64_t repeats = 0;  // seen again since last written or summed up
    bool written = false;  // false while held back
  };
  // A bound on the distinct lines remembered; past it, a new line is written without being
  // remembered, so that a flood of different lines cannot grow memory.
  static constexpr size_t kMaxSeen = 256;

  void WriteRepeats();

  std::mutex mutex_;
  Writer writer_;
  Mode mode_ = Mode::kWriting;
  std::vector<Seen> seen_;
};

}  // namespace Kafka
