// Hand-built stream-format bytes for tests, written independently of the
// library's encoder so that tests can check the encoder against them.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// `v` as 8 little-endian bytes.
std::string Fixed64(uint64_t v);

// The bytes of a scalar value as stored (little-endian host).
template <typename T>
std::string ScalarBytes(T v) {
  std::string out(sizeof v, '\0');
  std::memcpy(out.data(), &v, sizeof v);
  return out;
}

// One record block: type byte, 8-byte key length, key, value.
std::string RecordBytes(uint8_t type, std::string_view key, std::string_view value);

// A whole stream holding `records` (record blocks) in order.
std::string StreamBytes(const std::vector<std::string>& records);

// A stream with a hand-chosen count and position table followed by `body`.
std::string RawStream(uint64_t count, const std::vector<uint64_t>& positions, std::string_view body);

// A count/offsets/items value (text, stream and buffer vectors).
std::string ItemTableBytes(const std::vector<std::string>& items);

// A count/elements value of a scalar vector.
template <typename T>
std::string ScalarVectorBytes(const std::vector<T>& values) {
  std::string out = Fixed64(values.size());
  for (const T& v : values) out += ScalarBytes(v);
  return out;
}

}  // namespace testsupport
