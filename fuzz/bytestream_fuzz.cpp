// Fuzz target for the stream loader and the typed getters: arbitrary bytes
// are loaded as a stream (as views and as copies), every key is read through
// every getter, nested streams are followed a few levels down, the records are
// copied into an in-memory block, and every serialised form must reload to
// itself. Every record also goes through the vector navigation members (all
// they hand out must lie inside the record's value), the vector decoders and
// value texts of every element type (a decoded value must encode back to the
// same bytes), and the stream is dumped in both forms. Any read outside the
// input or write outside an output is a fault.
//
// The same bytes are also loaded as a compressed form (an 8-byte length and a
// zlib stream); what loads goes through the same reads, and must serialise,
// copy and compress and load back to the same bytes. Random changes to
// compressed bytes seldom decompress, so the custom mutator also changes the
// decompressed stream and compresses it again (with zlib itself), which
// carries the fuzzer past the codec into the loader.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include "bytestream/byte_stream.h"
#include "bytestream/value_text.h"
#include "bytestream/vector_format.h"

namespace {

constexpr int kMaxDepth = 3;
// Compressed inputs declare at most 1032 times their size; this keeps that
// in memory.
constexpr size_t kMaxCompressedInput = 1 << 16;
// Items, rows and columns visited per vector record.
constexpr unsigned long kMaxItems = 64;

// Reads every byte of [p, p + n) so that the sanitizer checks the range.
void Touch(const void* p, unsigned long n) {
  const volatile char* bytes = static_cast<const volatile char*>(p);
  char sink = 0;
  for (unsigned long i = 0; i < n; ++i) sink ^= bytes[i];
  (void)sink;
}

std::unique_ptr<char[]> Serialise(const ByteStream& s) {
  std::unique_ptr<char[]> bytes(new char[s.GetStreamSize()]);
  s.GetStream(bytes.get());
  return bytes;
}

// The serialised form of any stream is a valid stream that loads back to the
// same records and serialises to the same bytes.
void CheckSerialisation(const ByteStream& s) {
  const unsigned long size = s.GetStreamSize();
  std::unique_ptr<char[]> bytes = Serialise(s);
  if (!ByteStream::ValidateStream(bytes.get(), size)) abort();
  ByteStream again(true);
  if (!again.LoadStream(bytes.get(), size)) abort();
  if (again.Records.size() != s.Records.size() || again.GetStreamSize() != size) abort();
  if (std::memcmp(Serialise(again).get(), bytes.get(), size) != 0) abort();
}

void ReadEveryKey(ByteStream& s, int depth);

void ReadKey(ByteStream& s, const std::string& key, int depth) {
  bool b = false;
  char c = 0;
  signed char i8 = 0;
  unsigned char u8 = 0;
  short i16 = 0;
  unsigned short u16 = 0;
  int i32 = 0;
  unsigned int u32 = 0;
  long i64 = 0;
  unsigned long u64 = 0;
  float f = 0;
  double d = 0;
  s.GetBool(key, b);
  s.GetChar(key, c);
  s.GetInt8(key, i8);
  s.GetUInt8(key, u8);
  s.GetInt16(key, i16);
  s.GetUInt16(key, u16);
  s.GetInt32(key, i32);
  s.GetUInt32(key, u32);
  s.GetInt64(key, i64);
  s.GetUInt64(key, u64);
  s.GetFloat(key, f);
  s.GetDouble(key, d);

  std::string text;
  s.GetString(key, text);
  AppCore::CharBuffer buffer;
  s.GetBuffer(key, buffer);
  // An output of exactly the announced size.
  std::unique_ptr<char[]> dst(new char[s.GetRecordValueSize(key)]);
  s.GetBuffer(key, static_cast<void*>(dst.get()));
  unsigned long size = 0;
  Touch(s.GetBufferPtr(key, size), size);

  std::vector<signed char> vi8;
  std::vector<unsigned char> vu8;
  std::vector<short> vi16;
  std::vector<unsigned short> vu16;
  std::vector<int> vi32;
  std::vector<unsigned int> vu32;
  std::vector<long> vi64;
  std::vector<unsigned long> vu64;
  std::vector<float> vf;
  std::vector<double> vd;
  std::vector<std::string> vs;
  s.GetInt8Vector(key, vi8);
  s.GetUInt8Vector(key, vu8);
  s.GetInt16Vector(key, vi16);
  s.GetUInt16Vector(key, vu16);
  s.GetInt32Vector(key, vi32);
  s.GetUInt32Vector(key, vu32);
  s.GetInt64Vector(key, vi64);
  s.GetUInt64Vector(key, vu64);
  s.GetFloatVector(key, vf);
  s.GetDoubleVector(key, vd);
  s.GetStringVector(key, vs);

  std::vector<AppCore::CharBuffer> buffers;
  s.GetBufferVector(key, buffers);
  std::vector<void*> ptrs;
  std::vector<unsigned long> sizes;
  if (s.GetBufferVector(key, ptrs, sizes)) {
    if (ptrs.size() != sizes.size()) abort();
    for (size_t i = 0; i < ptrs.size(); ++i) Touch(ptrs[i], sizes[i]);
  }

  std::vector<std::vector<signed char>> mi8;
  std::vector<std::vector<unsigned char>> mu8;
  std::vector<std::vector<short>> mi16;
  std::vector<std::vector<unsigned short>> mu16;
  std::vector<std::vector<int>> mi32;
  std::vector<std::vector<unsigned int>> mu32;
  std::vector<std::vector<long>> mi64;
  std::vector<std::vector<unsigned long>> mu64;
  std::vector<std::vector<float>> mf;
  std::vector<std::vector<double>> md;
  std::vector<std::vector<std::string>> ms;
  s.GetInt8Vector2D(key, mi8);
  s.GetUInt8Vector2D(key, mu8);
  s.GetInt16Vector2D(key, mi16);
  s.GetUInt16Vector2D(key, mu16);
  s.GetInt32Vector2D(key, mi32);
  s.GetUInt32Vector2D(key, mu32);
  s.GetInt64Vector2D(key, mi64);
  s.GetUInt64Vector2D(key, mu64);
  s.GetFloatVector2D(key, mf);
  s.GetDoubleVector2D(key, md);
  s.GetStringVector2D(key, ms);

  if (depth >= kMaxDepth) return;
  ByteStream nested(s.IsView);
  if (s.GetStream(key, nested)) ReadEveryKey(nested, depth + 1);
  std::vector<ByteStream> list;
  if (s.GetStreamVector(key, list)) {
    for (ByteStream& item : list) ReadEveryKey(item, depth + 1);
  }
}

// [p, p + n) lies inside the value of `record`; touches it.
void CheckInside(const ByteStreamBuffer& record, const char* p, unsigned long n) {
  if (p == nullptr) return;
  const char* begin = record.Value();
  const char* end = begin + record.ValueSize();
  if (p < begin || p > end || n > static_cast<unsigned long>(end - p)) abort();
  Touch(p, n);
}

// Navigation hands out nothing outside the value, for every code.
void Navigate(const ByteStreamBuffer& record) {
  const uint8_t type = record.Type();
  const unsigned long count = record.GetVectorSize();
  const unsigned long elements = record.GetVectorElemCount();
  // A count that navigation reports is one the value can hold (the declared
  // vector codes have no element layout to hold them against).
  const bool opaque = (type >= dt_vec2_vector && type <= dt_mat4_vector) || type >= dt_vec2_vector2D;
  if (!opaque && (count > record.ValueSize() || elements > record.ValueSize())) abort();
  const bool rows = type >= dt_int8_vector2D && type <= dt_string_vector2D;
  const unsigned long e = rows && type != dt_string_vector2D ? PODSize[type - dt_int8_vector2D + dt_int8] : 0;
  for (unsigned long i = 0; i <= std::min(count, kMaxItems); ++i) {
    const unsigned long size = record.GetVectorSize(i);
    const char* item = record.GetVectorElem(i);
    // Item i of a 1-D vector is `size` bytes; row i of a 2-D scalar value
    // holds `size` elements of e bytes; a text row's first text is checked
    // below, element by element.
    CheckInside(record, item, rows ? e * size : size);
    for (unsigned long col = 0; rows && col <= std::min(size, kMaxItems); ++col) {
      CheckInside(record, record.GetVectorElem(i, col), record.GetVectorSize(i, col));
    }
  }
}

// Every decoder and value text of element type T on `record`; a value that
// decodes encodes back to the same bytes.
template <typename T>
void DecodeAs(const ByteStreamBuffer& record) {
  record.VectorValueToString<T>();
  record.Vector2DValueToString<T>(4);
  const std::string value(record.Value() == nullptr ? "" : std::string(record.Value(), record.ValueSize()));
  std::vector<T> values;
  if (record.IsWellFormed() && bytestream::DecodeVector(record.Value(), record.ValueSize(), values)) {
    ByteStreamBuffer copy("", dt_none, 0);
    if (!copy.SetVectorValue(values) || std::string(copy.Value(), copy.ValueSize()) != value) abort();
  }
  std::vector<std::vector<T>> rows;
  if (record.GetVector2DValue(rows)) {
    ByteStreamBuffer copy("", dt_none, 0);
    if (!copy.SetVector2DValue(rows) || std::string(copy.Value(), copy.ValueSize()) != value) abort();
  }
}

void ReadRecord(const ByteStreamBuffer& record) {
  Navigate(record);
  record.ValueToString<std::string>();
  for (uint8_t code = dt_int8; code <= dt_string; ++code) {
    bytestream::WithElementType(code, [&](auto zero) { DecodeAs<decltype(zero)>(record); });
  }
}

// Each distinct key once: a repeated key always reads the same (last) record.
void ReadEveryKey(ByteStream& s, int depth) {
  std::vector<unsigned long> positions;
  if (s.GetPosList(positions) + 1 != positions.size()) abort();
  for (unsigned long i = 0; i <= s.Records.size(); ++i) s.GetRecordKey(i);
  std::vector<std::string> keys;
  for (const auto& entry : s.Index) keys.push_back(entry.first);
  for (const std::string& key : keys) ReadKey(s, key, depth);
  for (const ByteStreamBuffer& record : s.Records) ReadRecord(record);
  CheckSerialisation(s);
}

// Copies every record into a stream whose records live in one block; the
// block must hold exactly the serialised stream afterwards.
void CopyIntoBlock(ByteStream& source) {
  ByteStream block(false);
  if (!block.PreAllocate({}, "")) abort();
  for (const auto& entry : source.Index) block.CopyEntry(source, entry.first);
  if (block.Buffer.Size != block.GetStreamSize()) abort();
  if (std::memcmp(Serialise(block).get(), block.Buffer.Data, block.Buffer.Size) != 0) abort();
}

// Standard output goes to /dev/null while the stream is dumped.
class Silenced {
 public:
  Silenced() : saved_(dup(STDOUT_FILENO)) {
    std::fflush(stdout);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, STDOUT_FILENO);
      close(null);
    }
  }
  ~Silenced() {
    std::fflush(stdout);
    if (saved_ >= 0) {
      dup2(saved_, STDOUT_FILENO);
      close(saved_);
    }
  }
  Silenced(const Silenced&) = delete;
  Silenced& operator=(const Silenced&) = delete;

 private:
  int saved_;
};

void Dump(const ByteStream& s) {
  Silenced quiet;
  s.LogInfo();
  s.LogRecords(0, true);
  s.LogRecords(2, false);
}

// A stream loaded from a compressed form: its byte views, its copy, and its
// own compressed form must give back its serialised bytes.
void CheckCompression(const ByteStream& s) {
  const unsigned long size = s.GetStreamSize();
  std::unique_ptr<char[]> bytes = Serialise(s);
  std::unique_ptr<char[]> range(new char[size]);
  s.GetStreamView(range.get(), 0, size);
  if (std::memcmp(range.get(), bytes.get(), size) != 0) abort();
  if (size > 9) {
    s.GetStreamView(range.get(), 7, size - 9);
    if (std::memcmp(range.get(), bytes.get() + 7, size - 9) != 0) abort();
  }
  const ByteStream copy = s.GetCopy();
  if (copy.GetStreamSize() != size || std::memcmp(Serialise(copy).get(), bytes.get(), size) != 0) abort();
  std::unique_ptr<unsigned char[]> packed(new unsigned char[s.GetCompressedSize()]);
  const unsigned long length = s.GetCompressedStream(packed.get());
  if (length == 0 || length > s.GetCompressedSize()) abort();
  ByteStream back(false);
  back.LoadCompressedStream(packed.get(), length);
  if (back.GetStreamSize() != size || std::memcmp(Serialise(back).get(), bytes.get(), size) != 0) abort();
}

}  // namespace

// libFuzzer's own mutator; absent when the corpus is only replayed.
extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize) __attribute__((weak));

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
  if (seed % 2 == 0 || size < 8) return LLVMFuzzerMutate(data, size, maxSize);
  uint64_t declared = 0;
  std::memcpy(&declared, data, 8);
  std::vector<uint8_t> raw(std::min<uint64_t>(declared, kMaxCompressedInput) + 64);
  uLongf rawSize = raw.size() - 64;
  if (uncompress(raw.data(), &rawSize, data + 8, size - 8) != Z_OK)
    return LLVMFuzzerMutate(data, size, maxSize);
  rawSize = LLVMFuzzerMutate(raw.data(), rawSize, raw.size());
  std::vector<uint8_t> packed(compressBound(rawSize));
  uLongf packedSize = packed.size();
  if (compress2(packed.data(), &packedSize, raw.data(), rawSize, 6) != Z_OK || packedSize + 8 > maxSize)
    return LLVMFuzzerMutate(data, size, maxSize);
  const uint64_t length = rawSize;
  std::memcpy(data, &length, 8);
  std::memcpy(data + 8, packed.data(), packedSize);
  return packedSize + 8;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exactly-sized heap copy, so that any read past the input is caught.
  std::unique_ptr<char[]> bytes(new char[size]);
  if (size != 0) std::memcpy(bytes.get(), data, size);
  ByteStream::ValidateStream(bytes.get(), size);
  for (bool view : {true, false}) {
    ByteStream s(view);
    s.LoadStream(bytes.get(), size);
    ReadEveryKey(s, 0);
    CopyIntoBlock(s);
    if (view) Dump(s);
  }
  if (size > kMaxCompressedInput) return 0;
  for (bool view : {true, false}) {
    ByteStream s(view);
    {
      Silenced quiet;  // a failed load prints a line
      s.LoadCompressedStream(reinterpret_cast<unsigned char*>(bytes.get()), size);
    }
    ReadEveryKey(s, 0);
    CheckCompression(s);
  }
  return 0;
}
