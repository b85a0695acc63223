// One value of every scalar record type, shared by the tests of the writers
// (which must store these records) and of the getters (which must read them).
#pragma once

#include <string>
#include <vector>

#include "bytestream/data_type.h"
#include "testing/stream_bytes.h"

namespace testsupport::samples {

// Values that need their type's whole width: a sign bit or a top byte set.
inline constexpr signed char kInt8 = -3;
inline constexpr unsigned char kUInt8 = 200;
inline constexpr short kInt16 = -300;
inline constexpr unsigned short kUInt16 = 60000;
inline constexpr int kInt32 = -70000;
inline constexpr unsigned kUInt32 = 4000000000u;
inline constexpr long kInt64 = -5000000000;
inline constexpr unsigned long kUInt64 = ~0ul;
inline constexpr float kFloat = 1.5f;
inline constexpr double kDouble = 1e-300;

// The records of the values above, in that order, under the keys "i8", "u8",
// "i16", "u16", "i32", "u32", "i64", "u64", "f" and "d".
inline std::vector<std::string> ScalarRecords() {
  return {
      RecordBytes(dt_int8, "i8", ScalarBytes(kInt8)),    RecordBytes(dt_uint8, "u8", ScalarBytes(kUInt8)),
      RecordBytes(dt_int16, "i16", ScalarBytes(kInt16)), RecordBytes(dt_uint16, "u16", ScalarBytes(kUInt16)),
      RecordBytes(dt_int32, "i32", ScalarBytes(kInt32)), RecordBytes(dt_uint32, "u32", ScalarBytes(kUInt32)),
      RecordBytes(dt_int64, "i64", ScalarBytes(kInt64)), RecordBytes(dt_uint64, "u64", ScalarBytes(kUInt64)),
      RecordBytes(dt_float, "f", ScalarBytes(kFloat)),   RecordBytes(dt_double, "d", ScalarBytes(kDouble)),
  };
}

}  // namespace testsupport::samples
