// StreamFileResult: what ByteStream's file operations (SaveFile,
// SaveCompressedFile, ReadCompressedFile) report instead of printing.
#pragma once

#include <string>
#include <utility>

struct StreamFileResult {
  // The step that failed.
  enum class Step {
    kNone,     // nothing failed
    kFile,     // the file could not be created, written or read
    kCodec,    // the codec could not compress or decompress
    kContent,  // the decompressed bytes are no stream (too short, malformed)
  };

  Step failed = Step::kNone;
  // Why, for a person; empty when ok. For kCodec the codec's own text
  // ("invalid stored block lengths"), for kFile the file layer's ("cannot
  // write: No space left on device").
  std::string reason;

  bool ok() const { return failed == Step::kNone; }
  explicit operator bool() const { return ok(); }

  static StreamFileResult Success() { return {}; }
  static StreamFileResult Failure(Step step, std::string why) { return {step, std::move(why)}; }
};
