// Diagnostic dump of ByteStream to standard output: a summary line per record,
// or every record with its value, descending into nested streams.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>
#include <string_view>
#include <type_traits>

#include "bytestream/byte_stream.h"
#include "bytestream/item_table.h"
#include "bytestream/record_format.h"
#include "bytestream/value_text.h"

using bytestream::RecordHeader;

namespace {

// Nested streams below this depth are not descended into: every level costs
// stack, and a crafted file nests a level in a few dozen bytes.
constexpr int kMaxNesting = 64;

void Put(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
}

void PutSpaces(long count) {
  for (; count > 0; --count) std::putchar(' ');
}

std::string_view KeyOf(const ByteStreamBuffer& record, const RecordHeader& header) {
  return std::string_view(record.Data + bytestream::kRecordHeaderSize, header.keyLength);
}

// "Type: %s, Key: %s, Values Size: %lu, Entry Size %lu\n"; the key is written
// whole, whatever bytes it holds.
void PutInfoLine(const ByteStreamBuffer& record, const RecordHeader& header) {
  Put("Type: ");
  Put(ByteStreamDataStrings[header.type]);
  Put(", Key: ");
  Put(KeyOf(record, header));
  std::printf(", Values Size: %lu, Entry Size %lu\n", static_cast<unsigned long>(header.valueSize),
              record.Size);
}

bool Is2DWithText(uint8_t type) {
  return type >= dt_int8_vector2D && type <= dt_string_vector2D;
}

// The value text of a record, without line break; false for codes that have
// none (nested streams and the codes without a value encoding). 2-D values
// are laid out at `nested` spaces.
bool ValueText(const ByteStreamBuffer& record, const RecordHeader& header, int nested, std::string& out) {
  const uint8_t type = header.type;
  if (type >= dt_int8 && type <= dt_string) {
    return bytestream::WithElementType(type, [&](auto zero) {
      using T = decltype(zero);
      if constexpr (std::is_same_v<T, std::string>) {
        out = record.ValueToString<T>();
      } else {
        // A value of another width than the code's fills only the bytes it has.
        T value = zero;
        bytestream::DecodeScalarPrefix(record.Data + header.ValueOffset(), header.valueSize, value);
        bytestream::AppendElementText(out, value);
      }
    });
  }
  if (type >= dt_int8_vector && type <= dt_string_vector) {
    return bytestream::WithElementType(type - dt_int8_vector + dt_int8, [&](auto zero) {
      out = record.VectorValueToString<decltype(zero)>();
    });
  }
  if (Is2DWithText(type)) {
    return bytestream::WithElementType(type - dt_int8_vector2D + dt_int8, [&](auto zero) {
      out = record.Vector2DValueToString<decltype(zero)>(nested);
    });
  }
  if (type == dt_buffer) {
    out = " [Buffer of Size " + std::to_string(header.valueSize) + "]";
    return true;
  }
  return false;
}

void DumpRecord(const ByteStreamBuffer& record, long indent, bool compact, int depth);

void DumpRecords(const ByteStream& stream, long indent, bool compact, int depth) {
  for (const ByteStreamBuffer& record : stream.Records) DumpRecord(record, indent, compact, depth);
}

// The records of a dt_stream value, or of each stream of a dt_stream_vector
// value under a separator line, at indent + 4. The streams view the record's
// bytes; a malformed one shows the records before its fault.
void DumpNested(const ByteStreamBuffer& record, const RecordHeader& header, long indent, bool compact,
                int depth) {
  if (depth >= kMaxNesting) return;
  char* value = record.Data + header.ValueOffset();
  if (header.type == dt_stream) {
    if (header.valueSize == 0) return;
    ByteStream nested(true);
    nested.LoadStream(value, header.valueSize);
    DumpRecords(nested, indent + 4, compact, depth + 1);
    return;
  }
  bytestream::ItemTable items;
  if (!items.Parse(value, header.valueSize)) return;
  for (uint64_t i = 0; i < items.Count(); ++i) {
    PutSpaces(indent);
    std::printf("    ------------ [%llu] ------------\n", static_cast<unsigned long long>(i));
    ByteStream nested(true);
    if (items.Length(i) != 0) nested.LoadStream(items.Item(i), items.Length(i));
    DumpRecords(nested, indent + 4, compact, depth + 1);
  }
}

// Compact:  <indent>key (type) --> value
// Detailed: <indent>Type: .., Key: .., Values Size: .., Entry Size ..
//           <indent>    value          (2-D values carry their own indent)
// Nested streams follow on the next lines. A record whose code has no value
// text ends its line there (detailed: after the summary line).
void DumpRecord(const ByteStreamBuffer& record, long indent, bool compact, int depth) {
  RecordHeader header;
  if (!bytestream::DecodeRecordHeader(record.Data, record.Size, header)) return;
  PutSpaces(indent);
  if (compact) {
    Put(KeyOf(record, header));
    Put(" (");
    Put(ByteStreamDataStrings[header.type]);
    Put(") --> ");
  } else {
    PutInfoLine(record, header);
  }
  if (header.type == dt_stream || header.type == dt_stream_vector) {
    if (compact) std::putchar('\n');
    DumpNested(record, header, indent, compact, depth);
    return;
  }
  std::string text;
  const int nested = static_cast<int>(std::min<long>(indent + 4, INT_MAX));
  if (!ValueText(record, header, nested, text)) {
    if (compact) std::putchar('\n');
    return;
  }
  if (!compact) {
    PutSpaces(indent);
    if (!Is2DWithText(header.type)) PutSpaces(4);
  }
  Put(text);
  std::putchar('\n');
}

}  // namespace

void ByteStream::LogInfo() const {
  for (const ByteStreamBuffer& record : Records) {
    RecordHeader header;
    if (bytestream::DecodeRecordHeader(record.Data, record.Size, header)) PutInfoLine(record, header);
  }
}

void ByteStream::LogRecords(int indent, bool compact) const {
  DumpRecords(*this, indent, compact, 0);
}

void ByteStream::LogRecord(const ByteStreamBuffer& record, int indent, bool compact) const {
  DumpRecord(record, indent, compact, 0);
}
