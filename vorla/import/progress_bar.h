// The progress bar of vorla import on standard error: both passes over the input as one bar,
// with the bytes read, the rows, the speed and the time left. Safe to call from every thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

namespace Vorla {

class ProgressBar {
 public:
  // Draws nothing unless `enabled`. `inputBytes`: the input's size; it is read twice.
  ProgressBar(bool enabled, uint64_t inputBytes);
  // Starts the second pass.
  void SecondPass() { pass_ = 2; }
  // A piece of `bytes` bytes holding `rows` rows is done.
  void Done(uint64_t bytes, uint64_t rows);
  // Draws the bar at 100 % and ends its line; nothing when it never showed.
  void Finish();
  // Ends the bar's line where it stands, before a message; nothing when it never showed.
  void Stop();

 private:
  void Draw(bool last);

  bool enabled_;
  uint64_t input_;
  std::atomic<int> pass_{1};
  std::atomic<uint64_t> bytes_[2] = {0, 0};  // per pass
  std::atomic<uint64_t> rows_[2] = {0, 0};
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point drawn_{};
  bool shown_ = false;
  std::mutex drawing_;
};

}  // namespace Vorla
