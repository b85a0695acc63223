// The collation tables: their shape, the weights of known bytes, and the order
// they give to texts compared through them.
#include "util/collation.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace AppCore::Tools {
namespace {

using Table = std::array<uint8_t, 256>;

// -1, 0 or 1 as `left` sorts before, with or after `right` when compared byte
// by byte through `table`; a text sorts before the longer texts it starts.
int Compare(const Table& table, const std::string& left, const std::string& right) {
  for (size_t i = 0; i < left.size() && i < right.size(); ++i) {
    const int a = table[static_cast<uint8_t>(left[i])];
    const int b = table[static_cast<uint8_t>(right[i])];
    if (a != b) return a < b ? -1 : 1;
  }
  if (left.size() == right.size()) return 0;
  return left.size() < right.size() ? -1 : 1;
}

TEST(CollationTest, WithCaseTableIsAPermutation) {
  const std::set<int> weights(ascii_map_with_case.begin(), ascii_map_with_case.end());
  EXPECT_EQ(weights.size(), 256u);
}

TEST(CollationTest, NoCaseTableHolds197DenseWeights) {
  const std::set<int> weights(ascii_map_no_case.begin(), ascii_map_no_case.end());
  EXPECT_EQ(weights.size(), 197u);
  EXPECT_EQ(*weights.begin(), 0);
  EXPECT_EQ(*weights.rbegin(), 196);
}

TEST(CollationTest, ControlBytesWeighThemselves) {
  for (int byte = 0; byte < 0x20; ++byte) {
    EXPECT_EQ(ascii_map_with_case[byte], byte) << byte;
    EXPECT_EQ(ascii_map_no_case[byte], byte) << byte;
  }
}

// Merging only joins neighbours: the case-free table never reverses the
// order of the other.
TEST(CollationTest, NoCaseTableKeepsTheWithCaseOrder) {
  for (int x = 0; x < 256; ++x) {
    for (int y = 0; y < 256; ++y) {
      if (ascii_map_with_case[x] < ascii_map_with_case[y]) {
        EXPECT_LE(ascii_map_no_case[x], ascii_map_no_case[y]) << x << " " << y;
      }
    }
  }
}

TEST(CollationTest, WeightsOfKnownBytes) {
  struct Case {
    uint8_t byte;
    int withCase;
    int noCase;
  };
  const Case cases[] = {
      {0x7F, 32, 32},                                        // DEL opens the blanks
      {0x20, 33, 33},                                        // space
      {0xFA, 121, 121},                                      // last symbol
      {0x30, 122, 122},                                      // digit zero
      {0x31, 126, 126},                                      // one and superscript one share a weight
      {0xFB, 127, 126}, {0x39, 137, 134},                    // digit nine
      {0x41, 138, 135},                                      // A and a share a weight
      {0x61, 139, 135}, {0x46, 175, 154},                    // F stands alone, one below f and the hooked f
      {0x66, 176, 155}, {0x9F, 177, 155}, {0x5A, 254, 196},  // Z and z close the order
      {0x7A, 255, 196},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ascii_map_with_case[c.byte], c.withCase) << std::hex << int{c.byte};
    EXPECT_EQ(ascii_map_no_case[c.byte], c.noCase) << std::hex << int{c.byte};
  }
}

TEST(CollationTest, OrdersTexts) {
  struct Case {
    std::string left;
    std::string right;
    int withCase;
    int noCase;
  };
  const Case cases[] = {
      {"Apple", "apple", -1, 0}, {"apple", "Banana", -1, -1},  // byte values would put B first
      {"abc", "ABD", 1, -1},                                   // case decides only in the table that keeps it
      {"F", "f", -1, -1},        {"f", "\x9F", -1, 0},         // f and the hooked f
      {"e", "\x90", -1, -1},                                   // e before E acute
      {"\x90", "\x82", -1, 0},                                 // E acute and e acute
      {"\x82", "f", -1, -1},     // e acute before f (its byte value is above f's)
      {"1", "\xFB", -1, 0},      // one and superscript one
      {"9", "A", -1, -1},        // digits before letters
      {"~", "0", -1, -1},        // symbols before digits
      {"\x7F", " ", -1, -1},     // DEL before the space
      {"\x1F", "\x7F", -1, -1},  // controls first
      {"", "a", -1, -1},         {"same", "same", 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Compare(ascii_map_with_case, c.left, c.right), c.withCase) << c.left << " | " << c.right;
    EXPECT_EQ(Compare(ascii_map_no_case, c.left, c.right), c.noCase) << c.left << " | " << c.right;
  }
}

}  // namespace
}  // namespace AppCore::Tools
