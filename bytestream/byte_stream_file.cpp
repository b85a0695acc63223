// Reading and validating stream files. A stream file is binary and is taken
// whole: its first bytes are never treated as a byte-order mark.
#include <cstdio>

#include "bytestream/byte_stream.h"
#include "bytestream/stream_format.h"

void ByteStream::LetGoOfFile() {
  // Opening replaces the file in Engine. Records that viewed its old mapping
  // (a view stream after an earlier Read, an sm_file block) would be left
  // pointing at unmapped memory, so they are dropped with it, whatever the
  // outcome; owned records and views on other memory are untouched on failure.
  if (ViewsInto(Engine.Data, Engine.Mapped.Size)) Reset();
  // The engine's file stops being this stream's block.
  if (Mode == sm_file) Mode = sm_records;
}

bool ByteStream::Read(const std::string& path) {
  LetGoOfFile();
  if (!Engine.OpenFileWhole(path, "r")) {
    std::printf("Failed to open file: %s\n", path.c_str());
    return false;
  }
  return LoadStream(Engine.Data, Engine.Mapped.Size);
}

StreamFileResult ByteStream::ReadFile(const std::string& path) {
  LetGoOfFile();
  if (const AppCore::FileResult opened = Engine.MapWhole(path, "r"); !opened)
    return StreamFileResult::Failure(StreamFileResult::Step::kFile, opened.reason);
  if (!LoadStream(Engine.Data, Engine.Mapped.Size))
    return StreamFileResult::Failure(StreamFileResult::Step::kContent, "not a valid stream");
  return StreamFileResult::Success();
}

bool ByteStream::Validate(const std::string& path) {
  AppCore::FileEngine engine(true);
  if (!engine.OpenFileWhole(path, "r")) {
    std::printf("Failed to open file: %s\n", path.c_str());
    return false;
  }
  return bytestream::HasValidEnvelope(engine.Data, engine.Mapped.Size);
}
