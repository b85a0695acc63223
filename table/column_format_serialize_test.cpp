/*
 * Checks that ColumnFormat::ToByteStream writes an owned sm_records stream with its five records
 * in stored order, and that every field reads back equal. It also checks that an empty format
 * still writes all five records, at the 145 bytes the table's pre-allocation counts on.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "table/column_format.h"
#include "testing/stream_modes.h"

namespace {

TEST(ColumnFormatSerializeTest, FiveRecordsInStoredOrder) {
  const ColumnFormat format{"yyyy-mm-dd", "=A1+1", {3, -1, 7}, "Sheet1!B2", "When"};
  ByteStream stream = format.ToByteStream();
  EXPECT_FALSE(stream.IsView);
  EXPECT_EQ(stream.Mode, sm_records);
  std::vector<std::string> keys;
  for (unsigned long i = 0; i < stream.Records.size(); ++i) keys.push_back(stream.GetRecordKey(i));
  EXPECT_EQ(keys, (std::vector<std::string>{"Code", "Formula", "Theme", "Reference", "DisplayName"}));

  ColumnFormat back;
  EXPECT_TRUE(stream.GetString("Code", back.Code));
  EXPECT_TRUE(stream.GetString("Formula", back.Formula));
  EXPECT_TRUE(stream.GetInt32Vector("Theme", back.Theme));
  EXPECT_TRUE(stream.GetString("Reference", back.Reference));
  EXPECT_TRUE(stream.GetString("DisplayName", back.DisplayName));
  EXPECT_EQ(back.Code, format.Code);
  EXPECT_EQ(back.Formula, format.Formula);
  EXPECT_EQ(back.Theme, format.Theme);
  EXPECT_EQ(back.Reference, format.Reference);
  EXPECT_EQ(back.DisplayName, format.DisplayName);
}

TEST(ColumnFormatSerializeTest, EmptyFormatKeepsEveryRecord) {
  // 145 bytes: the layout of the five records without texts or theme values,
  // which the table's pre-allocation list counts on.
  const ByteStream stream = ColumnFormat().ToByteStream();
  EXPECT_EQ(stream.Records.size(), 5u);
  // Both the stream's own size count and the bytes it serialises to must be 145, so the two
  // measures agree.
  EXPECT_EQ(stream.GetStreamSize(), 145u);
  EXPECT_EQ(testsupport::Serialise(stream).size(), 145u);
}

}  // namespace
