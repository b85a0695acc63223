// A ByteStream in a chosen writable storage mode (see stream_modes.h).
#include "testing/stream_modes.h"

namespace testsupport {

std::string Serialise(const ByteStream& s) {
  // Any byte that GetStream leaves unwritten stays 0xAA rather than zero.
  std::string out(s.GetStreamSize(), '\xAA');
  s.GetStream(out.data());
  return out;
}

// Only sm_buffer and sm_file are entered through PreAllocate; the check below confirms that the
// stream reached the requested mode.
ModeStream::ModeStream(StorageMode mode) : mode_(mode), path_(dir_.File("stream.vorla")) {
  if (mode == sm_buffer) {
    EXPECT_TRUE(stream_.PreAllocate({}, ""));
  } else if (mode == sm_file) {
    EXPECT_TRUE(stream_.PreAllocate({}, path_));
  }
  EXPECT_EQ(stream_.Mode, mode);
}

std::string ModeStream::Bytes() {
  const std::string out = Serialise(stream_);
  if (mode_ == sm_buffer) {
    EXPECT_EQ(std::string(stream_.Buffer.Data, stream_.Buffer.Size), out);
  } else if (mode_ == sm_file) {
    EXPECT_EQ(std::string(stream_.Engine.Data, stream_.Engine.Mapped.Size), out);
    EXPECT_EQ(ReadFile(path_), out);
  }
  // A copy is loaded as a view stream and re-serialised, so the bytes must round-trip through
  // LoadStream; the copy outlives back, which views it.
  std::string copy = out;
  ByteStream back(true);
  EXPECT_TRUE(back.LoadStream(copy.data(), copy.size()));
  EXPECT_EQ(Serialise(back), out);
  return out;
}

// Gives readable names to parameterised tests; unlisted modes become Other.
std::string ModeName(const ::testing::TestParamInfo<StorageMode>& info) {
  switch (info.param) {
    case sm_view:
      return "View";
    case sm_records:
      return "Records";
    case sm_buffer:
      return "Buffer";
    case sm_file:
      return "File";
    case sm_external:
      return "External";
    default:
      return "Other";
  }
}

}  // namespace testsupport
