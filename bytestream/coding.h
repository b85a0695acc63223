// The one place where the stream format's unaligned little-endian integers and
// scalar values are read and written. Every other file goes through these.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

// Stored values are little-endian and are moved with plain byte copies, which
// is only a correct encoding on a little-endian host.
static_assert(std::endian::native == std::endian::little, "the stream format is little-endian");

namespace bytestream {

inline uint64_t DecodeFixed64(const char* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void EncodeFixed64(char* p, uint64_t v) {
  std::memcpy(p, &v, sizeof v);
}

// Writes a scalar (integer, bool byte, IEEE float) at any address.
template <typename T>
inline void EncodeScalar(char* p, const T& v) {
  static_assert(std::is_trivially_copyable_v<T>);
  std::memcpy(p, &v, sizeof v);
}

// Reads a scalar stored in `n` bytes into `out`. A value of another width than T
// fills only the low-order min(n, sizeof T) bytes of `out`; the rest of `out`
// keeps its previous bytes, and nothing past either side is touched.
template <typename T>
inline void DecodeScalarPrefix(const char* p, uint64_t n, T& out) {
  static_assert(std::is_trivially_copyable_v<T>);
  std::memcpy(&out, p, static_cast<size_t>(std::min<uint64_t>(n, sizeof out)));
}

// Copies `count` packed little-endian elements of T from `src` to `dst`.
template <typename T>
inline void DecodeScalarArray(const char* src, uint64_t count, T* dst) {
  static_assert(std::is_trivially_copyable_v<T>);
  if (count != 0) std::memcpy(dst, src, static_cast<size_t>(count * sizeof(T)));
}

template <typename T>
inline void EncodeScalarArray(char* dst, const T* src, uint64_t count) {
  static_assert(std::is_trivially_copyable_v<T>);
  if (count != 0) std::memcpy(dst, src, static_cast<size_t>(count * sizeof(T)));
}

}  // namespace bytestream
