// Shares and start times of instances sharing one replay (see instances.h).
#include "vorla/stream/instances.h"

#include <charconv>
#include <limits>

#include "datetime/iso8601.h"

namespace Vorla {

namespace {

// A whole decimal number filling `text`, without a sign.
bool ReadCount(std::string_view text, uint32_t& value) {
  // Rejects empty text and any leading sign or space before from_chars sees it, so "+1" and " 1"
  // fail even where from_chars alone would stop early.
  if (text.empty() || text.front() < '0' || text.front() > '9') return false;
  // A value past uint32 gives result_out_of_range ("4294967296" fails), and trailing characters
  // leave `end` short ("1 " fails).
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

bool ParseInstance(std::string_view text, InstanceShare& share) {
  const size_t slash = text.find('/');
  // Parsing into a local leaves `share` untouched unless every check passes.
  InstanceShare parsed;
  // Only the first slash splits: in "1/3/" the count text is "3/", which fails ReadCount.
  if (slash == std::string_view::npos || !ReadCount(text.substr(0, slash), parsed.index) ||
      !ReadCount(text.substr(slash + 1), parsed.count) || parsed.count == 0 || parsed.index >= parsed.count) {
    return false;
  }
  share = parsed;
  return true;
}

uint64_t KeyHash(std::string_view key) {
  uint64_t hash = 14695981039346656037ull;
  for (const char c : key) {
    // The byte goes through unsigned char so that bytes of 0x80 and above hash alike whether char
    // is signed or not.
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return hash;
}

bool ParseStartAt(std::string_view text, int64_t& epochNs) {
  int64_t ms = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), ms);
  if (!text.empty() && error == std::errc() && end == text.data() + text.size()) {
    // 9223372036854 ms is the most that fits as nanoseconds; "9223372036855" is refused here.
    constexpr int64_t kLimit = std::numeric_limits<int64_t>::max() / 1000000;
    if (ms > kLimit || ms < -kLimit) return false;
    epochNs = ms * 1000000;
    return true;
  }
  // Digits too many for int64 fail here rather than being retried as ISO 8601; text that is only
  // partly digits, like "12ab", goes on to the ISO parser.
  if (error == std::errc::result_out_of_range) return false;
  int64_t ns = 0;
  IO_Datetimes::Iso8601Shape shape;
  if (!IO_Datetimes::ParseIso8601(text, ns, shape)) return false;
  epochNs = ns;
  return true;
}

}  // namespace Vorla
