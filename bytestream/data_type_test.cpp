// Tests of the type code tables.
#include "bytestream/data_type.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

// Takes one code from each group of the enum, dt_none through dt_last, so that a name-table entry
// shifted by one slot is caught. The two code values pinned below fix where the 2-D group and the
// end of the enum lie.
TEST(DataTypeTest, NamesMatchTheirCodes) {
  const struct {
    ByteStreamDataType code;
    const char* name;
  } cases[] = {
      {dt_none, "dt_none"},
      {dt_double, "dt_double"},
      {dt_string, "dt_string"},
      {dt_mat4, "dt_mat4"},
      {dt_int8_vector, "dt_int8_vector"},
      {dt_string_vector, "dt_string_vector"},
      {dt_int8_vector2D, "dt_int8_vector2D"},
      {dt_string_vector2D, "dt_string_vector2D"},
      {dt_mat4_vector2D, "dt_mat4_vector2D"},
      {dt_buffer, "dt_buffer"},
      {dt_buffer_vector, "dt_buffer_vector"},
      {dt_json, "dt_json"},
      {dt_last, "dt_last"},
  };
  // Streaming the code into the failure message shows which table entry is wrong.
  for (const auto& c : cases) EXPECT_STREQ(ByteStreamDataStrings[c.code], c.name) << int(c.code);
  EXPECT_EQ(int(dt_string_vector2D), 45);
  EXPECT_EQ(int(dt_last), 58);
}

TEST(DataTypeTest, EveryNameIsDistinctAndPrefixed) {
  std::set<std::string> seen;
  for (int code = 0; code < kByteStreamDataTypeCount; ++code) {
    const std::string name = ByteStreamDataStrings[code];
    // rfind starting at position 0 can only match at index 0, so this checks for a prefix.
    EXPECT_EQ(name.rfind("dt_", 0), 0u) << code;
    EXPECT_TRUE(seen.insert(name).second) << name;
  }
}

TEST(DataTypeTest, ScalarSizesReplaceTheGivenSize) {
  const uint64_t expected[11] = {0, 1, 1, 2, 2, 4, 4, 8, 8, 4, 8};
  for (int code = 0; code <= 10; ++code) EXPECT_EQ(PODSize[code], expected[code]) << code;
  // dt_float and dt_int64 ignore the size passed in. dt_none lies below dt_int8, so it is not
  // scalar and keeps its 5, like the non-scalar codes.
  EXPECT_EQ(bytestream::EffectiveValueSize(dt_float, 0), 4u);
  EXPECT_EQ(bytestream::EffectiveValueSize(dt_int64, 3), 8u);
  EXPECT_EQ(bytestream::EffectiveValueSize(dt_none, 5), 5u);
  EXPECT_EQ(bytestream::EffectiveValueSize(dt_string, 5), 5u);
  EXPECT_EQ(bytestream::EffectiveValueSize(dt_buffer, 0), 0u);
}
