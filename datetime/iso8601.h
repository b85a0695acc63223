// ISO 8601 date-times with a time of day, read as a UTC instant plus the
// shape they were written in, and written back in a given shape, so that a
// shifted instant keeps the look of the text it came from.
//
// Accepted text, the whole text and nothing else:
//   YYYY-MM-DD ('T' | ' ') hh:mm [':' ss ['.' 1 to 9 digits]] [zone]
//   zone: 'Z' | ('+' | '-') hh ':' mm | ('+' | '-') hhmm
// Month 1-12, day within its month (Gregorian leap years), hour 0-23,
// minute 0-59, second 0-59 (no leap second: a datetime64 count has none),
// offset hours 0-23 and minutes 0-59. No zone means UTC. Refused: a bare date,
// a '.' without digits, a fraction without seconds, lower-case 't' and 'z',
// a ',' decimal sign, hour 24, an hours-only offset, and "-00:00" / "-0000"
// (the sign of a zero offset is '+', so that every shape renders one text).
// The instant must fit datetime64: 1677-09-21T00:12:43.145224192Z to
// 2262-04-11T23:47:16.854775807Z.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace IO_Datetimes {

// How an ISO 8601 text was written. A plain value; the default is
// "YYYY-MM-DDThh:mm:ss" in UTC without a zone designator.
struct Iso8601Shape {
  enum class Zone : uint8_t {
    kNone,         // no designator: UTC
    kZulu,         // "Z"
    kColonOffset,  // "+hh:mm"
    kPlainOffset,  // "+hhmm"
  };

  char separator = 'T';        // between date and time: 'T' or ' '
  bool hasSeconds = true;      // ":ss" written
  uint8_t fractionDigits = 0;  // digits after the seconds' '.', 0 to 9 (0: no '.')
  Zone zone = Zone::kNone;
  int16_t offsetMinutes = 0;  // local time minus UTC; 0 unless an offset zone

  static constexpr int16_t kMaxOffsetMinutes = 23 * 60 + 59;

  // True when every field is one the grammar above can produce: a fraction
  // only with seconds, an offset only with an offset zone and within
  // +-23:59, and not negative zero (which no field can hold anyway).
  bool IsValid() const;
  bool operator==(const Iso8601Shape&) const = default;
};

// Longest text: "YYYY-MM-DDThh:mm:ss.nnnnnnnnn+hh:mm".
inline constexpr size_t kIso8601MaxLength = 35;

// Reads `text` (no terminator needed, nothing read past its end). True when
// the whole text follows the grammar, its fields are in range and the instant
// fits datetime64; then `utcNanos` and `shape` hold it. On false both are
// unspecified. Allocates nothing.
bool ParseIso8601(std::string_view text, int64_t& utcNanos, Iso8601Shape& shape);

// Writes `utcNanos` as local time at the shape's offset, in the shape, to
// `out` (kIso8601MaxLength bytes, no terminator) and returns the length; 0,
// nothing written, for a shape that is not valid. What the shape cannot hold
// (seconds, fraction digits) is dropped, so the text names the latest instant
// at or before `utcNanos` that the shape can write. Every int64 renders, also
// where the local time lies beyond the datetime64 range.
size_t FormatIso8601(int64_t utcNanos, const Iso8601Shape& shape, char* out);
// The same text assigned to `out`; false, `out` unchanged, for a shape that
// is not valid.
bool FormatIso8601(int64_t utcNanos, const Iso8601Shape& shape, std::string& out);

}  // namespace IO_Datetimes
