// A ByteStream in a chosen writable storage mode, for tests that run one body
// over sm_records, sm_buffer and sm_file and check that a contiguous block
// (and its file) always holds exactly the serialised stream.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "bytestream/byte_stream.h"
#include "testing/temp_dir.h"

namespace testsupport {

// The stream layout of `s`'s records, as GetStream writes it.
std::string Serialise(const ByteStream& s);

class ModeStream {
 public:
  // sm_records, or an empty sm_buffer / sm_file block (the file in a
  // temporary folder); a failure to enter the mode fails the test.
  explicit ModeStream(StorageMode mode);

  ByteStream& operator*() { return stream_; }
  ByteStream* operator->() { return &stream_; }

  // The serialised stream. Adds a test failure when the block, the file on
  // disk or a fresh load of the bytes disagree with it.
  std::string Bytes();
  // The file of an sm_file stream.
  const std::string& Path() const { return path_; }

 private:
  StorageMode mode_;
  TempDir dir_;
  std::string path_;
  ByteStream stream_{false};
};

// Test name suffix of a storage mode: "View", "Records", "Buffer", "File", "External".
std::string ModeName(const ::testing::TestParamInfo<StorageMode>& info);

}  // namespace testsupport
