/*
 * Checks the catalogue and null rules of column_types.h. Every entry must sit at its code with a
 * width that fits its storage class, and listed entries must have the expected names, widths,
 * flags and suffixes. Every stored entry's base name must follow its class, the known codes must
 * be exactly 0 to 20, and the float, double and text nulls must be single exact patterns.
 */
#include "table/column_types.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(ColumnTypesTest, EveryEntrySitsAtItsCodeWithAWidthThatFitsItsClass) {
  for (int32_t i = 0; i < kColumnTypeCount; ++i) {
    const ColumnTypes& e = column_types_lookup[i];
    SCOPED_TRACE(e.TypeName);
    EXPECT_EQ(e.Type, i);
    switch (e.StorageType) {
      case st_none:
        EXPECT_EQ(e.Width, 0);
        break;
      case st_int32:
      case st_float:
        EXPECT_EQ(e.Width, 4);
        break;
      case st_int64:
      case st_double:
        EXPECT_EQ(e.Width, 8);
        break;
      case st_text:
        // Text widths are length limits rather than cell sizes, so only a lower bound is checked.
        EXPECT_GE(e.Width, 1024);
        break;
      default:
        ADD_FAILURE() << "storage class " << e.StorageType;
    }
    // Numbers are exactly the fixed classes; file references are text types.
    const bool fixed = e.StorageType >= st_int32 && e.StorageType <= st_double;
    // IsNumeric must be true exactly for storage classes 2 to 5, which makes DATETIME numeric too.
    EXPECT_EQ(e.IsNumeric, fixed);
    if (e.IsFileReference) {
      EXPECT_EQ(e.StorageType, st_text);
    }
  }
}

TEST(ColumnTypesTest, NamesAndSuffixesOfTheEntriesThatDifferFromTheirBase) {
  struct Case {
    int code;
    const char* typeName;
    const char* baseName;
    int width;
    bool fileRef;
    const char* suffix;
  };
  const Case cases[] = {
      {0, "DROP", "NULL", 0, false, ""},
      {3, "BIG INT", "BIGINT", 8, false, ""},
      {5, "BIG FLOAT", "BIGFLOAT", 8, false, ""},
      {6, "TEXT", "TEXT", 65535, false, ""},
      {7, "IMAGE", "TEXT", 1024, true, "_ImagePath"},
      {10, "3DOBJECT", "TEXT", 2048, true, "_3DObject"},
      {11, "FILE", "TEXT", 2048, true, "_File"},
      {12, "URL", "TEXT", 2048, false, "_Url"},
      {13, "XCORD", "BIGFLOAT", 8, false, "_xCord"},
      {17, "YPERC", "BIGFLOAT", 8, false, "_yPerc"},
      {19, "NOTE2D", "TEXT", 4096, false, "_Note2D"},
      {20, "DATETIME", "BIGINT", 8, false, ""},
  };
  for (const Case& c : cases) {
    const ColumnTypes& e = column_types_lookup[c.code];
    SCOPED_TRACE(c.typeName);
    EXPECT_STREQ(e.TypeName, c.typeName);
    EXPECT_STREQ(e.BaseName, c.baseName);
    EXPECT_EQ(e.Width, c.width);
    EXPECT_EQ(e.IsFileReference, c.fileRef);
    EXPECT_STREQ(e.Suffix, c.suffix);
  }
}

TEST(ColumnTypesTest, BaseNameFollowsTheStorageClass) {
  // Indexed by storage class number; slots 0 and 1 are never read, because st_none entries are
  // skipped.
  const char* byClass[] = {nullptr, nullptr, "INT", "BIGINT", "FLOAT", "BIGFLOAT", "TEXT"};
  for (const ColumnTypes& e : column_types_lookup) {
    if (e.StorageType == st_none) continue;
    EXPECT_STREQ(e.BaseName, byClass[e.StorageType]) << e.TypeName;
  }
}

TEST(ColumnTypesTest, KnownCodesAreExactlyZeroToTwenty) {
  EXPECT_FALSE(IsKnownColumnType(-1));
  EXPECT_TRUE(IsKnownColumnType(0));
  EXPECT_TRUE(IsKnownColumnType(20));
  EXPECT_FALSE(IsKnownColumnType(21));
  // INT64_MIN checks that the range test runs on the full 64-bit code.
  EXPECT_FALSE(IsKnownColumnType(INT64_MIN));
}

TEST(NullSentinelTest, FloatingNullsAreOneBitPatternNotAnyNaN) {
  auto floatFromBits = [](uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  };
  auto doubleFromBits = [](uint64_t bits) {
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
  };
  EXPECT_TRUE(IsNullFloat(floatFromBits(0xFFFFFFFFu)));
  // A standard quiet NaN is an ordinary value; only the all-ones pattern is null.
  EXPECT_FALSE(IsNullFloat(floatFromBits(0x7FC00000u)));  // the quiet NaN
  EXPECT_FALSE(IsNullFloat(0.0f));
  EXPECT_TRUE(IsNullDouble(doubleFromBits(~0ull)));
  EXPECT_FALSE(IsNullDouble(doubleFromBits(0x7FF8000000000000ull)));
  // -0.0 sets only the sign bit, so it is a value.
  EXPECT_FALSE(IsNullDouble(-0.0));
}

TEST(NullSentinelTest, NullTextIsOneZeroByte) {
  const unsigned char zero[] = {0, 0};
  const unsigned char a[] = {'A'};
  EXPECT_TRUE(IsNullText(zero, 1));
  // A length of 0 is the empty text, and two zero bytes are a text of length 2; neither is null.
  EXPECT_FALSE(IsNullText(zero, 0));  // the empty text
  EXPECT_FALSE(IsNullText(zero, 2));
  EXPECT_FALSE(IsNullText(a, 1));
}

}  // namespace
