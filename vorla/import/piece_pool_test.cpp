#include "vorla/import/piece_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(ForEachPiece, TheFirstFailureInPieceOrderWins) {
  const struct {
    const char* name;
    size_t count;
    unsigned threads;
    std::set<size_t> refused;   // pieces whose work returns false
    std::set<size_t> throwing;  // pieces whose work throws
    size_t firstFailed;
    bool thrown;
  } cases[] = {
      {"none fail", 50, 4, {}, {}, 50, false},
      {"no pieces", 0, 4, {}, {}, 0, false},
      {"more threads than pieces", 2, 8, {}, {}, 2, false},
      {"one refused", 50, 4, {17}, {}, 17, false},
      {"a refusal before a throw", 50, 4, {9}, {30}, 9, false},
      {"a throw before a refusal", 50, 4, {30}, {9}, 9, true},
      {"two throws", 50, 3, {}, {12, 3}, 3, true},
      {"one thread stops at the first", 50, 1, {20}, {5}, 5, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::atomic<int>> starts(c.count);
    std::atomic<bool> badWorker{false};
    const Vorla::PiecesDone done =
        Vorla::ForEachPiece(c.count, c.threads, [&](size_t piece, unsigned worker) {
          ++starts[piece];
          if (worker >= c.threads) badWorker = true;
          if (c.throwing.count(piece) != 0) throw std::runtime_error("piece " + std::to_string(piece));
          return c.refused.count(piece) == 0;
        });
    EXPECT_FALSE(badWorker);
    EXPECT_EQ(done.firstFailed, c.firstFailed);
    ASSERT_EQ(done.thrown != nullptr, c.thrown);
    if (c.thrown) {
      try {
        std::rethrow_exception(done.thrown);
      } catch (const std::runtime_error& e) {
        EXPECT_EQ(e.what(), "piece " + std::to_string(c.firstFailed));
      }
    }
    // Every piece up to the first failed one was done once; none was done twice.
    for (size_t p = 0; p < c.count; ++p) {
      EXPECT_LE(starts[p], 1) << p;
      if (p <= c.firstFailed) {
        EXPECT_EQ(starts[p], 1) << p;
      }
    }
    // With one thread, no piece after the first failed one is started.
    if (c.threads == 1) {
      for (size_t p = c.firstFailed + 1; p < c.count; ++p) EXPECT_EQ(starts[p], 0) << p;
    }
  }
}

// The calling thread holds its piece until the other thread has thrown, so that the throw
// surely happens on another thread; it reaches the caller once that thread is joined.
TEST(ForEachPiece, AThrowOnAnotherThreadReachesTheCaller) {
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<bool> otherThrew{false};
  std::atomic<size_t> thrownPiece{SIZE_MAX};
  std::atomic<bool> waitedTooLong{false};
  const Vorla::PiecesDone done = Vorla::ForEachPiece(2, 2, [&](size_t piece, unsigned worker) {
    if (std::this_thread::get_id() != caller) {
      EXPECT_NE(worker, 0u);
      thrownPiece = piece;
      otherThrew = true;
      throw std::bad_alloc();
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!otherThrew && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    waitedTooLong = !otherThrew;
    return true;
  });
  ASSERT_FALSE(waitedTooLong);
  EXPECT_EQ(done.firstFailed, thrownPiece.load());
  ASSERT_NE(done.thrown, nullptr);
  EXPECT_THROW(std::rethrow_exception(done.thrown), std::bad_alloc);
}

}  // namespace
