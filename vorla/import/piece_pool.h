// Work on the pieces of an input by several threads: pieces are handed out in order, each to
// the next free thread, and once a piece fails no later piece is started, so that the first
// failure in input order is always among those seen. A piece whose work throws has failed,
// and what it threw is handed to the caller's thread instead of ending the program.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace Vorla {

// How the work on the pieces ended.
struct PiecesDone {
  size_t firstFailed;  // the first failed piece, or the piece count when none failed
  // What the first failed piece's work threw, when it failed by throwing.
  std::exception_ptr thrown;
};

// Calls work(piece, worker) for pieces 0 .. count - 1 on `threads` threads (worker is the
// thread's index, 0 .. threads - 1, for state of its own; worker 0 is the calling thread).
// work returns false for a failed piece, or throws. Every thread has been joined on return.
// Threads the system refuses to start are done without.
template <typename Work>
PiecesDone ForEachPiece(size_t count, unsigned threads, Work&& work) {
  std::atomic<size_t> next{0};
  std::atomic<size_t> firstFailed{count};
  std::mutex throwing;
  size_t thrownPiece = count;
  std::exception_ptr thrown;
  const auto fail = [&](size_t piece) {
    size_t seen = firstFailed.load();
    while (piece < seen && !firstFailed.compare_exchange_weak(seen, piece)) {
    }
  };
  const auto run = [&](unsigned worker) {
    for (size_t piece = next.fetch_add(1); piece < count; piece = next.fetch_add(1)) {
      if (piece > firstFailed.load()) return;
      bool done = false;
      try {
        done = work(piece, worker);
      } catch (...) {
        const std::lock_guard lock(throwing);
        if (piece < thrownPiece) {
          thrownPiece = piece;
          thrown = std::current_exception();
        }
      }
      if (!done) fail(piece);
    }
  };
  threads = static_cast<unsigned>(std::clamp<size_t>(threads, 1, std::max<size_t>(count, 1)));
  std::vector<std::thread> others;
  others.reserve(threads - 1);
  for (unsigned worker = 1; worker < threads; ++worker) {
    try {
      others.emplace_back(run, worker);
    } catch (const std::system_error&) {
      break;
    }
  }
  run(0);
  for (std::thread& other : others) other.join();
  const size_t failed = firstFailed.load();
  return {failed, failed == thrownPiece ? thrown : nullptr};
}

}  // namespace Vorla
