// Round trips of tables for table tests: load back the table a stream or a
// file holds, and write into the stream a table's own cells live in.
#pragma once

#include <functional>
#include <string>

#include "bytestream/byte_stream.h"
#include "table/mini_frad.h"
#include "testing/stream_modes.h"

namespace testsupport {

// The table `stream` holds, loaded as a view of its records after checking the
// stream's bytes (ModeStream::Bytes); adds a test failure when it does not
// load. The table must not outlive the stream.
MiniFrad LoadBack(ModeStream& stream);

// `stream` holds `expected` stored under the name `name`.
void ExpectStreamHoldsTable(ModeStream& stream, const MiniFrad& expected, const std::string& name);

// Runs `write` in sm_records and in sm_buffer, with a stream holding `table`
// and a table loaded from it whose cells are that stream's records (viewed in
// sm_records, worked on in place in sm_buffer): whatever `write` adds to the
// stream may move the block those cells are read from.
void WithTableInItsStream(const MiniFrad& table,
                          const std::function<void(ModeStream& stream, MiniFrad& inStream)>& write);

// The table stored in the file at `path`, read as the generator reads it: a
// view stream over the mapped file and a table viewing its records. A failure
// to read or to load adds a test failure and leaves the table empty.
class TableFile {
 public:
  explicit TableFile(const std::string& path);
  TableFile(const TableFile&) = delete;
  TableFile& operator=(const TableFile&) = delete;

  MiniFrad& operator*() { return table_; }
  MiniFrad* operator->() { return &table_; }

 private:
  ByteStream stream_{true};
  MiniFrad table_;
};

}  // namespace testsupport
