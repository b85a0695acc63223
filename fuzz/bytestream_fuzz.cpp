// Fuzz target for the stream loader and the typed getters: arbitrary bytes
// are loaded as a stream (as views and as copies), every key is read through
// every getter, nested streams are followed a few levels down, the records are
// copied into an in-memory block, and every serialised form must reload to
// itself. Any read outside the input or write outside an output is a fault.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bytestream/byte_stream.h"

namespace {

constexpr int kMaxDepth = 3;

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

  if (depth >= kMaxDepth) return;
  ByteStream nested(s.IsView);
  if (s.GetStream(key, nested)) ReadEveryKey(nested, depth + 1);
  std::vector<ByteStream> list;
  if (s.GetStreamVector(key, list)) {
    for (ByteStream& item : list) ReadEveryKey(item, depth + 1);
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

}  // namespace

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
  }
  return 0;
}
