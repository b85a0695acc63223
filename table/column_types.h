// The fixed catalogue of table column types: how each type stores its cells
// (storage class and cell width) and its descriptive data, plus the null
// sentinels of the fixed-width storage classes.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

// Storage classes, numbered like the catalogue's base entries.
enum StorageClass : int32_t {
  st_none = 1,    // no cell data
  st_int32 = 2,   // 4-byte signed integer
  st_int64 = 3,   // 8-byte signed integer
  st_float = 4,   // 4-byte IEEE float
  st_double = 5,  // 8-byte IEEE float
  st_text = 6,    // 8-byte cMint offset + 2-byte length
};

// One catalogue entry. `Type` equals the entry's index in the catalogue.
struct ColumnTypes {
  const char* TypeName;
  int32_t Type;
  const char* BaseName;
  int32_t StorageType;
  int32_t Width;  // bytes per cell; for text a length limit; 0 when classless
  bool IsNumeric;
  bool IsFileReference;
  const char* Suffix;
};

inline constexpr int32_t kColumnTypeCount = 21;
inline constexpr int32_t kTextType = 6;
inline constexpr int32_t kDateTimeType = 20;

// Indexed by type code 0..20. Codes from outside (files, callers) must be
// checked with IsKnownColumnType before they index it.
extern const std::array<ColumnTypes, kColumnTypeCount> column_types_lookup;

inline bool IsKnownColumnType(int64_t code) {
  return code >= 0 && code < kColumnTypeCount;
}

// A fixed cell is null when it holds exactly these bits. Float and double nulls
// are compared bit by bit: any other NaN is a value.
inline constexpr int32_t _null_value_int = INT32_MIN;
inline constexpr int64_t _null_value_bigint = INT64_MIN;
inline constexpr uint32_t _null_value_float = 0xFFFFFFFFu;               // bit pattern
inline constexpr uint64_t _null_value_bigfloat = 0xFFFFFFFFFFFFFFFFull;  // bit pattern

inline bool IsNullFloat(float v) {
  return std::bit_cast<uint32_t>(v) == _null_value_float;
}
inline bool IsNullDouble(double v) {
  return std::bit_cast<uint64_t>(v) == _null_value_bigfloat;
}

// A null text is one zero byte; the empty text (length 0) is not null.
inline bool IsNullText(const unsigned char* bytes, uint64_t length) {
  return length == 1 && bytes[0] == 0;
}
