// Round trips of tables for table tests (see table_round_trip.h).
#include "testing/table_round_trip.h"

#include <gtest/gtest.h>

#include "testing/table_compare.h"

namespace testsupport {

MiniFrad LoadBack(ModeStream& stream) {
  stream.Bytes();
  MiniFrad table;
  // True loads the table as a view of the stream's records, as WithTableInItsStream does in
  // sm_records.
  EXPECT_TRUE(table.Load(&*stream, true));
  return table;
}

void ExpectStreamHoldsTable(ModeStream& stream, const MiniFrad& expected, const std::string& name) {
  MiniFrad back = LoadBack(stream);
  EXPECT_EQ(back.Name, name);
  // The name is checked alone, against `name` rather than expected.Name; copying expected.Name in
  // leaves only the rest to ExpectSameTable.
  back.Name = expected.Name;
  ExpectSameTable(expected, back);
}

void WithTableInItsStream(const MiniFrad& table,
                          const std::function<void(ModeStream& stream, MiniFrad& inStream)>& write) {
  for (const StorageMode mode : {sm_records, sm_buffer}) {
    SCOPED_TRACE(mode);
    ModeStream stream(mode);
    table.AddToByteStream(*stream, "");
    MiniFrad inStream;
    // On failure ASSERT_TRUE leaves this function, skipping `write` and any mode not yet run.
    ASSERT_TRUE(inStream.Load(&*stream, mode == sm_records));
    write(stream, inStream);
  }
}

TableFile::TableFile(const std::string& path) {
  if (!stream_.Read(path)) {
    ADD_FAILURE() << "cannot read " << path;
    return;
  }
  EXPECT_TRUE(table_.Load(&stream_, true)) << path;
}

}  // namespace testsupport
