// Work on the pieces of an input by several threads: pieces are handed out in order, each to
// the next free thread, and once a piece fails no later piece is started, so that the first
// failure in input order is always among those seen.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace Vorla {

// Calls work(piece, worker) for pieces 0 .. count - 1 on `threads` threads (worker is the
// thread's index, 0 .. threads - 1, for state of its own). work returns false for a failed
// piece. Returns the first failed piece, or `count` when none failed.
template <typename Work>
size_t ForEachPiece(size_t count, unsigned threads, Work&& work) {
  std::atomic<size_t> next{0};
  std::atomic<size_t> firstFailed{count};
  const auto run = [&](unsigned worker) {
    for (size_t piece = next.fetch_add(1); piece < count; piece = next.fetch_add(1)) {
      if (piece > firstFailed.load()) return;
      if (work(piece, worker)) continue;
      size_t seen = firstFailed.load();
      while (piece < seen && !firstFailed.compare_exchange_weak(seen, piece)) {
      }
    }
  };
  threads = static_cast<unsigned>(std::clamp<size_t>(threads, 1, std::max<size_t>(count, 1)));
  std::vector<std::thread> others;
  for (unsigned worker = 1; worker < threads; ++worker) others.emplace_back(run, worker);
  run(0);
  for (std::thread& other : others) other.join();
  return firstFailed.load();
}

}  // namespace Vorla
