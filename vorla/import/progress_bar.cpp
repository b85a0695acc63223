// vorla import's progress bar (see progress_bar.h).
#include "vorla/import/progress_bar.h"

#include <cstdio>

namespace Vorla {

namespace {

constexpr auto kRedrawEvery = std::chrono::milliseconds(200);
constexpr int kBarWidth = 30;

}  // namespace

ProgressBar::ProgressBar(bool enabled, uint64_t inputBytes) : enabled_(enabled), input_(inputBytes) {}

void ProgressBar::Done(uint64_t bytes, uint64_t rows) {
  if (!enabled_) return;
  bytes_[pass_ - 1] += bytes;
  rows_[pass_ - 1] += rows;
  // Whichever thread comes by draws; the others do not wait for it.
  std::unique_lock lock(drawing_, std::try_to_lock);
  if (lock && std::chrono::steady_clock::now() - drawn_ >= kRedrawEvery) Draw(false);
}

void ProgressBar::Finish() {
  if (!enabled_ || !shown_) return;
  std::lock_guard lock(drawing_);
  Draw(true);
}

void ProgressBar::Stop() {
  if (!enabled_ || !shown_) return;
  std::lock_guard lock(drawing_);
  std::fputc('\n', stderr);
}

// The bar covers both passes; the figures are those of the pass under way, the speed and the
// time left those of the whole import.
void ProgressBar::Draw(bool last) {
  const auto now = std::chrono::steady_clock::now();
  drawn_ = now;
  shown_ = true;
  const int pass = last ? 2 : pass_.load();
  const uint64_t read = last ? input_ : std::min(bytes_[pass - 1].load(), input_);
  const uint64_t total = 2 * input_;
  const uint64_t done = (pass == 2 ? input_ : 0) + read;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
  const double left = rate > 0 ? static_cast<double>(total - done) / rate : 0;
  const int filled = total == 0 ? kBarWidth : static_cast<int>(done * kBarWidth / total);
  std::fprintf(stderr, "\r%s [%.*s%*s] %3d%%  %.1f of %.1f MB  %llu rows  %.1f MB/s  %d:%02d left ",
               pass == 1 ? "reading" : "writing", filled, "##############################",
               kBarWidth - filled, "", total == 0 ? 100 : static_cast<int>(done * 100 / total),
               static_cast<double>(read) / 1e6, static_cast<double>(input_) / 1e6,
               static_cast<unsigned long long>(rows_[pass - 1].load()), rate / 2e6,
               static_cast<int>(left) / 60, static_cast<int>(left) % 60);
  if (last) std::fputc('\n', stderr);
  std::fflush(stderr);
}

}  // namespace Vorla
