// A record for tests of the record-level readers and renderers: hand-built
// bytes (RecordBytes) copied into a buffer the record owns.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "bytestream/byte_stream.h"
#include "testing/stream_bytes.h"

namespace testsupport {

// An owned record holding `value` under the key "k".
inline ByteStreamBuffer OwnedRecord(uint8_t type, const std::string& value) {
  const std::string bytes = RecordBytes(type, "k", value);
  ByteStreamBuffer b(false);
  EXPECT_TRUE(b.Resize(bytes.size()));
  std::memcpy(b.Data, bytes.data(), bytes.size());
  return b;
}

}  // namespace testsupport
