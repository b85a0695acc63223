// Value texts of a record block for the diagnostic dump: a text value, a
// vector value on one line, a 2-D value one row per line.
#include <algorithm>
#include <string>
#include <vector>

#include "bytestream/byte_stream_buffer.h"
#include "bytestream/record_format.h"
#include "bytestream/value_text.h"
#include "bytestream/vector_format.h"

namespace {

// Zero and negative counts both give an empty string.
std::string Spaces(long count) {
  return count > 0 ? std::string(static_cast<size_t>(count), ' ') : std::string();
}

// "{ a, b }"; "{  }" for no elements.
template <typename T>
void AppendBraced(std::string& out, const std::vector<T>& values) {
  out += "{ ";
  for (size_t i = 0; i < values.size(); ++i) {
    if (i != 0) out += ", ";
    bytestream::AppendElementText(out, values[i]);
  }
  out += " }";
}

}  // namespace

template <typename T>
std::string ByteStreamBuffer::ValueToString() const {
  bytestream::RecordHeader header;
  // A malformed record gives empty text. Otherwise T is built from the value pointer and value
  // size; for std::string that copies the whole value.
  if (!bytestream::DecodeRecordHeader(Data, Size, header)) return "";
  std::string out;
  bytestream::AppendElementText(out, T(Data + header.ValueOffset(), header.valueSize));
  return out;
}

template <typename T>
std::string ByteStreamBuffer::VectorValueToString() const {
  bytestream::RecordHeader header;
  std::vector<T> values;
  // A malformed record or value gives "{}". An empty but valid vector prints "{  }" instead, so
  // the two cases can be told apart.
  if (!bytestream::DecodeRecordHeader(Data, Size, header) ||
      !bytestream::DecodeVector(Data + header.ValueOffset(), header.valueSize, values))
    return "{}";
  std::string out;
  AppendBraced(out, values);
  return out;
}

template <typename T>
std::string ByteStreamBuffer::Vector2DValueToString(int indent) const {
  std::vector<std::vector<T>> rows;
  // GetVector2DValue does the header and value checks. On failure it leaves rows empty, and this
  // returns "{}".
  if (!GetVector2DValue(rows)) return "{}";
  const long margin = std::max(indent, 0);  // a negative indent counts as none
  // With indent 2, the opening and closing braces get 2 spaces and each braced row gets 6, one row
  // per line. An empty row prints as "{  }".
  std::string out = Spaces(margin) + "{ \n";
  for (const std::vector<T>& row : rows) {
    out += Spaces(margin + 4);
    AppendBraced(out, row);
    out += '\n';
  }
  return out + Spaces(margin) + "}";
}

// Only the types instantiated in this file are defined for other files; any other T fails to link.
template std::string ByteStreamBuffer::ValueToString<std::string>() const;

#define KELVOK_INSTANTIATE_VECTOR_TEXT(T)                                \
  template std::string ByteStreamBuffer::VectorValueToString<T>() const; \
  template std::string ByteStreamBuffer::Vector2DValueToString<T>(int) const;

KELVOK_INSTANTIATE_VECTOR_TEXT(signed char)
KELVOK_INSTANTIATE_VECTOR_TEXT(unsigned char)
KELVOK_INSTANTIATE_VECTOR_TEXT(short)
KELVOK_INSTANTIATE_VECTOR_TEXT(unsigned short)
KELVOK_INSTANTIATE_VECTOR_TEXT(int)
KELVOK_INSTANTIATE_VECTOR_TEXT(unsigned int)
KELVOK_INSTANTIATE_VECTOR_TEXT(long)
KELVOK_INSTANTIATE_VECTOR_TEXT(unsigned long)
KELVOK_INSTANTIATE_VECTOR_TEXT(float)
KELVOK_INSTANTIATE_VECTOR_TEXT(double)
KELVOK_INSTANTIATE_VECTOR_TEXT(std::string)

#undef KELVOK_INSTANTIATE_VECTOR_TEXT
