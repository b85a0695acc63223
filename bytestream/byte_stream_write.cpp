// Record writers of ByteStream: placing, replacing and resizing records by
// storage mode, and the scalar, text and buffer writers built on that.
#include <cstring>

#include "bytestream/byte_stream.h"
#include "bytestream/record_format.h"

using bytestream::DecodeRecordHeader;
using bytestream::EffectiveValueSize;
using bytestream::RecordHeader;

// Takes over a well-formed `record` by key: replaces the indexed record of
// that key or appends. This is how records outside a contiguous block enter
// the stream.
ByteStreamBuffer* ByteStream::AdoptRecord(ByteStreamBuffer& record) {
  if (!record.IsWellFormed()) return nullptr;
  std::string key = record.Key();
  const long p = GetRecordIndex(key);
  if (p >= 0) {
    StreamSize = StreamSize - Records[p].Size + record.Size;
    Records[p] = std::move(record);
    return &Records[p];
  }
  StreamSize += record.Size + 8;
  Index.insert_or_assign(std::move(key), static_cast<long>(Records.size()));
  Records.push_back(std::move(record));
  return &Records.back();
}

ByteStreamBuffer* ByteStream::AddRecord(ByteStreamBuffer& record) {
  RecordHeader header;
  if (!DecodeRecordHeader(record.Data, record.Size, header)) return nullptr;
  // In the contiguous modes the record is copied into the block so that the
  // block keeps holding the whole stream.
  if (IsContiguous()) {
    const long p = Allocate(record.Key(), static_cast<ByteStreamDataType>(header.type), header.valueSize);
    if (p >= 0) {
      std::memcpy(Records[p].Data, record.Data, record.Size);
      record.Clear();
      return &Records[p];
    }
  }
  return AdoptRecord(record);
}

long ByteStream::WriteAlloc(const std::string& key, ByteStreamDataType type, unsigned long size) {
  return Allocate(key, type, EffectiveValueSize(type, size));
}

bool ByteStream::NewAllocation(const std::string& key, ByteStreamDataType type, unsigned long size) {
  return AppendRecord(key, type, EffectiveValueSize(type, size));
}

bool ByteStream::ResizeAllocation(long index, ByteStreamDataType type, unsigned long size) {
  return ResizeRecord(index, type, EffectiveValueSize(type, size));
}

// The three below take the value size exactly as given.

long ByteStream::Allocate(const std::string& key, ByteStreamDataType type, unsigned long size) {
  const long p = GetRecordIndex(key);
  if (p >= 0) return ResizeRecord(p, type, size) ? p : -1;
  return AppendRecord(key, type, size) ? static_cast<long>(Records.size()) - 1 : -1;
}

bool ByteStream::AppendRecord(const std::string& key, ByteStreamDataType type, unsigned long size) {
  if (IsView || type > bytestream::kMaxRecordType) return false;
  if (IsContiguous()) return AppendInBlock(key, type, size);
  if (Mode != sm_records) return false;
  ByteStreamBuffer record(key, type, size);
  return AdoptRecord(record) != nullptr;
}

bool ByteStream::ResizeRecord(long index, ByteStreamDataType type, unsigned long size) {
  // A view stream's records may lie in read-only memory: never written.
  if (IsView || type > bytestream::kMaxRecordType) return false;
  if (index < 0 || static_cast<unsigned long>(index) >= Records.size()) return false;
  ByteStreamBuffer& record = Records[index];
  RecordHeader header;
  if (!DecodeRecordHeader(record.Data, record.Size, header)) return false;
  if (size == header.valueSize) {
    record.Data[0] = static_cast<char>(type);
    return true;
  }
  if (IsContiguous()) return ResizeInBlock(index, type, size);
  if (Mode != sm_records) return false;
  uint64_t newSize = 0;
  if (!bytestream::RecordBlockSize(header.keyLength, size, newSize)) return false;
  const unsigned long oldSize = record.Size;
  if (!record.Resize(newSize)) return false;
  record.Data[0] = static_cast<char>(type);
  StreamSize = StreamSize - oldSize + newSize;
  return true;
}

void ByteStream::CopyEntry(ByteStream& source, const std::string& key) {
  if (IsView || &source == this) return;
  const ByteStreamBuffer* original = source.Find(key);
  if (original == nullptr || !original->IsWellFormed()) return;
  ByteStreamBuffer copy(false);
  if (!copy.Resize(original->Size)) return;
  std::memcpy(copy.Data, original->Data, original->Size);
  AddRecord(copy);
}

// Writes `size` value bytes from `data` under `key` and returns the first
// value byte. The record is allocated in place (inside the block of a
// contiguous stream, or by resizing an owned record); when that fails, and in
// sm_external, the value goes into a new owned record. With `data` null the
// value is left for the caller to fill: a resized record keeps its first
// bytes, so storage that grows keeps its contents in every mode.
char* ByteStream::AddValue(const std::string& key, ByteStreamDataType type, const void* data,
                           unsigned long size) {
  if (IsView) return nullptr;
  if (IsContiguous() || Mode == sm_records) {
    const long p = WriteAlloc(key, type, size);
    if (p >= 0 && (data == nullptr || Records[p].SetValue(data))) return Records[p].Value();
  }
  ByteStreamBuffer record(key, type, size);
  if (data != nullptr) record.SetValue(data);
  ByteStreamBuffer* stored = AdoptRecord(record);
  return stored == nullptr ? nullptr : stored->Value();
}

void ByteStream::AddBool(const std::string& key, const bool& value) {
  const unsigned char byte = value ? 1 : 0;
  AddValue(key, dt_uint8, &byte, 1);
}
void ByteStream::AddChar(const std::string& key, const char& value) {
  AddValue(key, dt_int8, &value, 1);
}
void ByteStream::AddInt8(const std::string& key, const signed char& value) {
  AddValue(key, dt_int8, &value, 1);
}
void ByteStream::AddUInt8(const std::string& key, const unsigned char& value) {
  AddValue(key, dt_uint8, &value, 1);
}
void ByteStream::AddInt16(const std::string& key, const short& value) {
  AddValue(key, dt_int16, &value, 2);
}
void ByteStream::AddUInt16(const std::string& key, const unsigned short& value) {
  AddValue(key, dt_uint16, &value, 2);
}
void ByteStream::AddInt32(const std::string& key, const int& value) {
  AddValue(key, dt_int32, &value, 4);
}
void ByteStream::AddUInt32(const std::string& key, const unsigned int& value) {
  AddValue(key, dt_uint32, &value, 4);
}
void ByteStream::AddInt64(const std::string& key, const long& value) {
  AddValue(key, dt_int64, &value, 8);
}
void ByteStream::AddUInt64(const std::string& key, const unsigned long& value) {
  AddValue(key, dt_uint64, &value, 8);
}
void ByteStream::AddFloat(const std::string& key, const float& value) {
  AddValue(key, dt_float, &value, 4);
}
void ByteStream::AddDouble(const std::string& key, const double& value) {
  AddValue(key, dt_double, &value, 8);
}

void ByteStream::AddString(const std::string& key, const std::string& text) {
  AddValue(key, dt_string, text.data(), text.size());
}

void ByteStream::AddBuffer(const std::string& key, const AppCore::CharBuffer& buffer) {
  AddBuffer(key, buffer.Data, buffer.Size);
}

void ByteStream::AddBuffer(const std::string& key, const void* data, unsigned long length) {
  // Missing bytes are not stored as uninitialised ones.
  if (data == nullptr && length != 0) return;
  AddValue(key, dt_buffer, length == 0 ? "" : data, length);
}

char* ByteStream::AddBuffer(const std::string& key, unsigned long size) {
  return AddValue(key, dt_buffer, nullptr, size);
}
