// Fuzzes the date-time text paths: the input as a format text (Set,
// Description, DatetimeToString), as a date-time text (DetectDatetime), and,
// split at its first newline, as a format and a text for ParseToDatetime.
// Every text is copied into a heap block of exactly its size, so that the
// sanitizers report any read past the given length.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "datetime/date_time.h"
#include "datetime/date_time_format.h"
#include "datetime/date_time_test_util.h"
#include "datetime/datetime_parser.h"

namespace {

using IO_Datetimes::DateTime;
using IO_Datetimes::DatetimeParser;
using IO_Datetimes::DateTimeSpec;
using IO_Datetimes::testing::MakeDateTime;

void Check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "datetime fuzz: %s\n", what);
  std::abort();
}

struct HeapText {
  HeapText(const uint8_t* data, size_t size) : bytes(new char[size]), size(size) {
    if (size > 0) std::memcpy(bytes.get(), data, size);
  }
  std::unique_ptr<char[]> bytes;
  size_t size;
};

void FuzzFormat(const uint8_t* data, size_t size) {
  const HeapText format(data, size);
  DateTimeSpec spec;
  const bool valid = spec.Set(std::string_view(format.bytes.get(), format.size));
  Check(valid == spec.isValid, "Set result differs from isValid");
  const std::string description = spec.Description();
  if (valid) {
    // A valid format describes itself; the empty text stands for the default.
    if (size > 0)
      Check(description == std::string_view(format.bytes.get(), format.size), "Description differs");
    DateTimeSpec again;
    Check(again.Set(description) && again.Description() == description, "Description does not compile back");
  }
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  const DateTime values[] = {
      MakeDateTime(2024, 1, 5, 13, 7, 9, 123456789), MakeDateTime(1999, 12, 31, 0, 0, 0, 0),
      MakeDateTime(kMin, kMin, kMin, kMin, kMin, kMin, kMin), MakeDateTime(-1, -1, -1, -1, -1, -1, -1)};
  for (const DateTime& value : values) {
    char out[DateTimeSpec::kMaxTextLength];
    const size_t length = spec.DatetimeToChars(value, out);
    Check(length <= DateTimeSpec::kMaxTextLength, "rendered text too long");
    Check(spec.DatetimeToString(value) == std::string_view(out, length), "DatetimeToString differs");
  }
}

// Fields that every accepted text must produce.
void CheckTimeFields(const DateTime& value) {
  Check(value.hour >= 0 && value.hour <= 23, "hour out of range");
  Check(value.minute >= 0 && value.minute <= 59, "minute out of range");
  Check(value.second >= 0 && value.second <= 59, "second out of range");
  Check(value.nanosecond >= 0 && value.nanosecond <= 999999999, "nanosecond out of range");
}

int32_t Length(size_t size) {
  return static_cast<int32_t>(size);
}

void FuzzDetect(const uint8_t* data, size_t size) {
  const HeapText text(data, size);
  DatetimeParser parser;
  int32_t position = 0;
  if (!parser.DetectDatetime(text.bytes.get(), Length(text.size), position)) return;
  Check(position >= 0 && static_cast<size_t>(position) <= size, "position outside the text");
  const DateTime& value = parser.value;
  Check(value.year >= DatetimeParser::MinYear && value.year <= DatetimeParser::MaxYear, "year out of range");
  Check(value.month >= 1 && value.month <= 12 && value.day >= 1 && value.day <= 31, "date out of range");
  CheckTimeFields(value);
  // The shape found renders the value, and that text is detected again.
  DatetimeParser again;
  const std::string rendered = parser.spec.DatetimeToString(value);
  Check(again.DetectDatetime(rendered.data(), Length(rendered.size()), position),
        "rendered text not detected");
}

void FuzzParse(const uint8_t* format, size_t formatSize, const uint8_t* data, size_t size) {
  const HeapText formatText(format, formatSize);
  const HeapText text(data, size);
  DatetimeParser parser;
  parser.spec.Set(std::string_view(formatText.bytes.get(), formatText.size));
  int32_t position = 0;
  if (!parser.ParseToDatetime(text.bytes.get(), Length(text.size), position)) return;
  Check(position >= 0 && static_cast<size_t>(position) <= size, "position outside the text");
  if (parser.spec.HasDate()) Check(parser.value.ValidateDate(), "parsed date does not exist");
  CheckTimeFields(parser.value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;  // date-time texts are short; longer inputs only slow the search
  FuzzFormat(data, size);
  FuzzDetect(data, size);
  const void* newline = std::memchr(data, '\n', size);
  if (newline != nullptr) {
    const size_t formatSize = static_cast<size_t>(static_cast<const uint8_t*>(newline) - data);
    FuzzParse(data, formatSize, data + formatSize + 1, size - formatSize - 1);
  }
  return 0;
}
