// Hand-built stream-format bytes for tests (see stream_bytes.h).
#include "testing/stream_bytes.h"

namespace testsupport {

std::string Fixed64(uint64_t v) {
  std::string out;
  // Least significant byte first.
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  return out;
}

std::string RecordBytes(uint8_t type, std::string_view key, std::string_view value) {
  return std::string(1, static_cast<char>(type)) + Fixed64(key.size()) + std::string(key) +
         std::string(value);
}

std::string StreamBytes(const std::vector<std::string>& records) {
  // The first record starts after the count and the n+1 positions: 8 + 8*(n+1) = 8n+16 bytes, so
  // with two records it starts at 32.
  std::vector<uint64_t> positions{8 * records.size() + 16};
  std::string body;
  for (const std::string& r : records) {
    body += r;
    // Each position is the previous one plus the record size, so the last one is the end of the
    // body.
    positions.push_back(positions.back() + r.size());
  }
  return RawStream(records.size(), positions, body);
}

std::string RawStream(uint64_t count, const std::vector<uint64_t>& positions, std::string_view body) {
  std::string out = Fixed64(count);
  for (uint64_t p : positions) out += Fixed64(p);
  return out + std::string(body);
}

std::string ItemTableBytes(const std::vector<std::string>& items) {
  std::string out = Fixed64(items.size());
  uint64_t offset = 0;
  out += Fixed64(0);
  // Offsets are cumulative end positions after a leading 0, so items "ab" and "c" give 0, 2, 3.
  for (const std::string& item : items) out += Fixed64(offset += item.size());
  for (const std::string& item : items) out += item;
  return out;
}

}  // namespace testsupport
