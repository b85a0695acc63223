// Reading and validating stream files. A stream file is binary and is taken
// whole: its first bytes are never treated as a byte-order mark.
#include <cstdio>

#include "bytestream/byte_stream.h"
#include "bytestream/stream_format.h"

bool ByteStream::Read(const std::string& path) {
  // Opening replaces the file in Engine. Records that viewed its old mapping
  // (a view stream after an earlier Read, an sm_file block) would be left
  // pointing at unmapped memory, so they are dropped with it, whatever the
  // outcome; owned records and views on other memory are untouched on failure.
  if (ViewsInto(Engine.Data, Engine.Mapped.Size)) Reset();
  // The engine's file stops being this stream's block.
  if (Mode == sm_file) Mode = sm_records;
  if (!Engine.OpenFileWhole(path, "r")) {
    std::printf("Failed to open file: %s\n", path.c_str());
    return false;
  }
  return LoadStream(Engine.Data, Engine.Mapped.Size);
}

bool ByteStream::Validate(const std::string& path) {
  AppCore::FileEngine engine(true);
  if (!engine.OpenFileWhole(path, "r")) {
    std::printf("Failed to open file: %s\n", path.c_str());
    return false;
  }
  return bytestream::HasValidEnvelope(engine.Data, engine.Mapped.Size);
}
