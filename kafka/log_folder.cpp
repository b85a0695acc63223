// Folding repeated lines (see log_folder.h).
#include "kafka/log_folder.h"

#include <algorithm>

namespace Kafka {

// Looks the line up among at most kMaxSeen remembered lines under the lock. A repeat is counted in
// every mode but silent, even while held, so Release writes a held line only once.
void LogFolder::Add(std::string_view line) {
  std::lock_guard lock(mutex_);
  if (mode_ == Mode::kSilent) return;
  const auto found = std::find_if(seen_.begin(), seen_.end(), [&](const Seen& s) { return s.line == line; });
  if (found != seen_.end()) {
    ++found->repeats;
    return;
  }
  // While held, a new line is only remembered unwritten. Past the bound it is dropped, because
  // Release writes only remembered lines.
  if (mode_ == Mode::kHolding) {
    if (seen_.size() < kMaxSeen) seen_.push_back({std::string(line), 0, false});
    return;
  }
  // Pending counts go out before the new line. For "a", "a", "b" this writes "a", "a (1 more)",
  // "b".
  WriteRepeats();
  writer_(line);
  if (seen_.size() < kMaxSeen) seen_.push_back({std::string(line), 0, true});
}

void LogFolder::Flush() {
  std::lock_guard lock(mutex_);
  if (mode_ != Mode::kSilent) WriteRepeats();
}

void LogFolder::Hold() {
  std::lock_guard lock(mutex_);
  if (mode_ == Mode::kWriting) mode_ = Mode::kHolding;
}

void LogFolder::Release() {
  std::lock_guard lock(mutex_);
  if (mode_ != Mode::kHolding) return;
  mode_ = Mode::kWriting;
  for (Seen& seen : seen_) {
    if (seen.written) continue;
    writer_(seen.line);
    seen.written = true;
  }
}

void LogFolder::Silence() {
  std::lock_guard lock(mutex_);
  mode_ = Mode::kSilent;
  seen_.clear();
}

// Callers hold the lock. Counts are reset once written, so a second Flush writes nothing.
void LogFolder::WriteRepeats() {
  for (Seen& seen : seen_) {
    if (seen.repeats == 0) continue;
    writer_(seen.line + " (" + std::to_string(seen.repeats) + " more)");
    seen.repeats = 0;
  }
}

}  // namespace Kafka
