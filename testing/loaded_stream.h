// A ByteStream loaded from hand-built records, for tests of the readers and
// the dumps: it keeps the bytes alive for as long as its records view them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bytestream/byte_stream.h"
#include "testing/stream_bytes.h"

namespace testsupport {

class LoadedStream {
 public:
  // The stream of `records` (record blocks, see RecordBytes), loaded as a
  // view stream or, with `view` false, as copies; a failed load fails the test.
  explicit LoadedStream(const std::vector<std::string>& records, bool view = true)
      : bytes_(StreamBytes(records)), stream_(view) {
    EXPECT_TRUE(stream_.LoadStream(bytes_.data(), bytes_.size()));
  }
  ByteStream& operator*() { return stream_; }
  ByteStream* operator->() { return &stream_; }

 private:
  std::string bytes_;
  ByteStream stream_;
};

}  // namespace testsupport
