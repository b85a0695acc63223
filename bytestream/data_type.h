// Record type codes of the stream format: the one-byte code stored in every
// record, the name of each code, and the element size of the scalar codes.
#pragma once

#include <cstdint>

enum ByteStreamDataType : uint8_t {
  dt_none = 0,
  dt_int8 = 1,
  dt_uint8 = 2,
  dt_int16 = 3,
  dt_uint16 = 4,
  dt_int32 = 5,
  dt_uint32 = 6,
  dt_int64 = 7,
  dt_uint64 = 8,
  dt_float = 9,
  dt_double = 10,
  dt_string = 11,
  dt_vec2 = 12,
  dt_vec3 = 13,
  dt_vec4 = 14,
  dt_mat2 = 15,
  dt_mat3 = 16,
  dt_mat4 = 17,
  dt_int8_vector = 18,
  dt_uint8_vector = 19,
  dt_int16_vector = 20,
  dt_uint16_vector = 21,
  dt_int32_vector = 22,
  dt_uint32_vector = 23,
  dt_int64_vector = 24,
  dt_uint64_vector = 25,
  dt_float_vector = 26,
  dt_double_vector = 27,
  dt_string_vector = 28,
  dt_vec2_vector = 29,
  dt_vec3_vector = 30,
  dt_vec4_vector = 31,
  dt_mat2_vector = 32,
  dt_mat3_vector = 33,
  dt_mat4_vector = 34,
  dt_int8_vector2D = 35,
  dt_uint8_vector2D = 36,
  dt_int16_vector2D = 37,
  dt_uint16_vector2D = 38,
  dt_int32_vector2D = 39,
  dt_uint32_vector2D = 40,
  dt_int64_vector2D = 41,
  dt_uint64_vector2D = 42,
  dt_float_vector2D = 43,
  dt_double_vector2D = 44,
  dt_string_vector2D = 45,
  dt_vec2_vector2D = 46,
  dt_vec3_vector2D = 47,
  dt_vec4_vector2D = 48,
  dt_mat2_vector2D = 49,
  dt_mat3_vector2D = 50,
  dt_mat4_vector2D = 51,
  dt_buffer = 52,
  dt_stream = 53,
  dt_stream_vector = 54,
  dt_buffer_vector = 55,
  dt_table = 56,
  dt_json = 57,
  dt_last = 58,
};

// Number of codes, dt_none to dt_last.
inline constexpr int kByteStreamDataTypeCount = 59;

// Name of each code, indexed by code: ByteStreamDataStrings[dt_int64] is "dt_int64".
extern const char* const ByteStreamDataStrings[kByteStreamDataTypeCount];

// Element size in bytes of the scalar codes dt_none (0) to dt_double (10).
extern const uint64_t PODSize[11];

namespace bytestream {

// The highest code a record may carry; dt_last and above are never valid.
inline constexpr uint8_t kMaxRecordType = dt_json;

inline bool IsScalarType(uint8_t type) {
  return type >= dt_int8 && type <= dt_double;
}

// The value size a (type, size) pair really stands for: scalar codes always get
// their element size, whatever the caller passed; other codes keep `size`.
inline uint64_t EffectiveValueSize(uint8_t type, uint64_t size) {
  return IsScalarType(type) ? PODSize[type] : size;
}

}  // namespace bytestream
