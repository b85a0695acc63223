// Pre-allocation of ByteStream: the layout plan of a list of (key, code,
// value size) entries, and laying it out in one step as the contiguous block
// of sm_buffer (Buffer), sm_file (a new mapped file) or sm_external (caller
// memory). Values are left for the caller to fill in place.
#include <new>
#include <unordered_map>

#include "bytestream/byte_stream.h"
#include "bytestream/record_format.h"
#include "bytestream/stream_format.h"

namespace {

struct Plan {
  std::vector<std::string> keys;
  std::vector<ByteStreamDataType> types;
  std::vector<unsigned long> recordSizes;
  std::vector<unsigned long> positions;
  unsigned long total = 0;

  explicit Plan(const std::vector<ByteStream::PreAllocEntry>& entries)
      : total(ByteStream::GetPreAllocateDetails(entries, keys, types, recordSizes, positions)) {}
};

// Writes the count, the position table and every record header of `plan`
// into `block` (plan.total bytes) and makes the records views on it.
void LayOut(ByteStream& stream, char* block, const Plan& plan) {
  bytestream::EncodePositionTable(block, plan.positions);
  stream.Records.reserve(plan.keys.size());
  for (size_t i = 0; i < plan.keys.size(); ++i) {
    stream.Records.emplace_back(plan.keys[i], plan.types[i], block + plan.positions[i], plan.recordSizes[i]);
    stream.Index.insert_or_assign(plan.keys[i], static_cast<long>(i));
    stream.StreamSize += plan.recordSizes[i] + 8;
  }
}

}  // namespace

unsigned long ByteStream::GetPreAllocateDetails(const std::vector<PreAllocEntry>& entries,
                                                std::vector<std::string>& keys,
                                                std::vector<ByteStreamDataType>& types,
                                                std::vector<unsigned long>& recordSizes,
                                                std::vector<unsigned long>& positions) {
  const auto fail = [&] {
    keys.clear();
    types.clear();
    recordSizes.clear();
    positions.clear();
    return 0ul;
  };
  fail();
  std::unordered_map<std::string, size_t> placed;
  for (const auto& [key, type, size] : entries) {
    if (type == dt_none || type > bytestream::kMaxRecordType || key.empty()) continue;
    const uint64_t valueSize = bytestream::EffectiveValueSize(type, size);
    if (valueSize == 0) continue;
    uint64_t recordSize = 0;
    if (!bytestream::RecordBlockSize(key.size(), valueSize, recordSize)) return fail();
    const auto [it, added] = placed.try_emplace(key, keys.size());
    if (added) {
      keys.push_back(key);
      types.push_back(type);
      recordSizes.push_back(recordSize);
    } else {
      types[it->second] = type;
      recordSizes[it->second] = recordSize;
    }
  }
  uint64_t position = 0;
  if (!bytestream::PositionTableSize(keys.size(), position)) return fail();
  positions.reserve(keys.size() + 1);
  for (const unsigned long recordSize : recordSizes) {
    positions.push_back(position);
    if (recordSize > UINT64_MAX - position) return fail();
    position += recordSize;
  }
  positions.push_back(position);
  return position;
}

unsigned long ByteStream::GetPreAllocateSize(const std::vector<PreAllocEntry>& entries) {
  std::vector<std::string> keys;
  std::vector<ByteStreamDataType> types;
  std::vector<unsigned long> recordSizes;
  std::vector<unsigned long> positions;
  return GetPreAllocateDetails(entries, keys, types, recordSizes, positions);
}

// The previous records are dropped first. When the block cannot be made the
// stream stays empty and keeps its mode.
bool ByteStream::PreAllocate(const std::vector<PreAllocEntry>& entries, const std::string& path) {
  if (IsView) return false;
  Reset();
  const Plan plan(entries);
  if (plan.total == 0) return false;
  if (!path.empty()) {
    if (!Engine.NewFile(path, plan.total)) return false;
    Mode = sm_file;
  } else {
    try {
      Buffer.Resize(plan.total);
    } catch (const std::bad_alloc&) {
      return false;
    }
    Mode = sm_buffer;
  }
  LayOut(*this, BlockData(), plan);
  return true;
}

bool ByteStream::PreAllocate(const std::vector<PreAllocEntry>& entries, char* memory,
                             unsigned long& capacity) {
  if (IsView) return false;
  Reset();
  const Plan plan(entries);
  if (plan.total == 0 || memory == nullptr || capacity < plan.total) return false;
  Mode = sm_external;
  LayOut(*this, memory, plan);
  return true;
}
