/*
 * Tests ByteOrderMarkLength on a table of byte strings, each placed to end exactly where an
 * unreadable page begins, so any read past `size` crashes the test. The table pins each mark's
 * minimum size, the FF FE 00 00 case settled by length, and near-misses that match no mark.
 */
#include "fileio/byte_order_mark.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace AppCore {
namespace {

// Two pages, the second unreadable: bytes placed at the end of the first page
// fault on any read past their end.
class GuardedBytes {
 public:
  GuardedBytes() : page_(sysconf(_SC_PAGESIZE)) {
    void* area = mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED) throw std::runtime_error("mmap failed");
    base_ = static_cast<char*>(area);
    mprotect(base_ + page_, page_, PROT_NONE);
  }
  ~GuardedBytes() { munmap(base_, 2 * page_); }
  const char* Place(const std::string& bytes) {
    // The bytes end at the page boundary; for the empty case start is the boundary itself.
    char* start = base_ + page_ - bytes.size();
    std::memcpy(start, bytes.data(), bytes.size());
    return start;
  }

 private:
  size_t page_;
  char* base_ = nullptr;
};

TEST(ByteOrderMarkLength, RecognisesEachMarkOnlyWhenLongEnough) {
  struct Case {
    std::string bytes;
    uint64_t length;
  };
  // FF FE 00 00 gives 4 only from 6 bytes on; at 4 or 5 bytes it falls through to the 2-byte FF FE
  // test.
  const Case cases[] = {
      {"", 0},
      {"\xEF\xBB\xBF", 3},
      {"\xEF\xBB\xBF"
       "abc",
       3},
      {"\xEF\xBB", 0},
      {"\xFE\xFF", 2},
      {"\xFE", 0},
      {"\xFF\xFE", 2},
      {std::string("\xFF\xFE\x00\x00", 4), 2},
      {std::string("\xFF\xFE\x00\x00\x41", 5), 2},
      {std::string("\xFF\xFE\x00\x00\x41\x00", 6), 4},
      {std::string("\xFF\xFE\x00\x01\x41\x00", 6), 2},
      {std::string("\x00\x00\xFE\xFF", 4), 4},
      {std::string("\x00\x00\xFE", 3), 0},
      {std::string("\x00\x01\xFE\xFF", 4), 0},
      {"abc", 0},
  };
  GuardedBytes guarded;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    EXPECT_EQ(ByteOrderMarkLength(guarded.Place(c.bytes), c.bytes.size()), c.length);
  }
  EXPECT_EQ(ByteOrderMarkLength(nullptr, 0), 0u);
}

}  // namespace
}  // namespace AppCore
