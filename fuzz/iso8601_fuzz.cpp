// Fuzzes ISO 8601 reading and writing: the input, copied into a heap block of
// exactly its size so that the sanitizers report any read past its end, is
// parsed; a text that parses is written back in its own shape, which must be
// the same text, and that text must parse to the same instant and shape.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "datetime/iso8601.h"

namespace {

void Check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "iso8601 fuzz: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 256) return 0;  // far longer than any accepted text
  const std::unique_ptr<char[]> text(new char[size]);
  if (size > 0) std::memcpy(text.get(), data, size);

  int64_t ns = 0;
  IO_Datetimes::Iso8601Shape shape;
  if (!IO_Datetimes::ParseIso8601(std::string_view(text.get(), size), ns, shape)) return 0;
  Check(shape.IsValid(), "parsed shape is not valid");

  char out[IO_Datetimes::kIso8601MaxLength];
  const size_t length = IO_Datetimes::FormatIso8601(ns, shape, out);
  Check(length > 0 && length <= sizeof out, "parsed shape does not render");
  // A parsed text holds exactly its shape's resolution, so it renders as itself.
  Check(std::string_view(out, length) == std::string_view(text.get(), size), "rendered text differs");

  int64_t again = 0;
  IO_Datetimes::Iso8601Shape againShape;
  Check(IO_Datetimes::ParseIso8601(std::string_view(out, length), again, againShape),
        "rendered text refused");
  Check(again == ns, "instant changed");
  Check(againShape == shape, "shape changed");
  return 0;
}
