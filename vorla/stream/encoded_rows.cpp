// EncodedRows (see encoded_rows.h).
#include "vorla/stream/encoded_rows.h"

#include <cstring>
#include <memory>
#include <new>

namespace Vorla {

EncodedRows::EncodedRows(size_t capacityBytes)
    : capacity_(capacityBytes),
      index_(MappedBlock::Map(capacityBytes / sizeof(StoredRow) * sizeof(StoredRow))) {
  // Without memory for its index the store stays empty, and every row is encoded each time.
  full_ = !index_;
  if (index_) rows_ = reinterpret_cast<StoredRow*>(index_->Bytes());
  // A new block is mapped only for a row that does not fit in the rest of the last one, so each
  // block and the row after it hold more than a huge page: the capacity fills at most this many
  // blocks, and the list of them never needs memory while rows are stored.
  blocks_.reserve(capacity_ / (MappedBlock::kHugePage / 2) + 1);
}

const StoredRow* EncodedRows::Add(size_t position, std::string_view payload, std::string_view key) {
  if (full_ || position < positions_) return nullptr;
  const size_t skipped = position - positions_;
  if (skipped > (capacity_ - used_) / sizeof(StoredRow)) {
    full_ = true;
    return nullptr;
  }
  const size_t bytes = payload.size() + key.size() + (skipped + 1) * sizeof(StoredRow);
  if (bytes > capacity_ - used_) {
    full_ = true;
    return nullptr;
  }
  // The payload, then the key, side by side.
  char* const kept = Room(payload.size() + key.size());
  if (kept == nullptr) {
    full_ = true;
    return nullptr;
  }
  if (!payload.empty()) std::memcpy(kept, payload.data(), payload.size());
  if (!key.empty()) std::memcpy(kept + payload.size(), key.data(), key.size());
  used_ += bytes;
  // Skipped positions hold empty rows; the capacity check keeps every position inside the index.
  std::uninitialized_value_construct(rows_ + positions_, rows_ + position);
  StoredRow* const stored = new (rows_ + position) StoredRow{{kept, payload.size()}, {}};
  // An empty key is still a key: it points into a block, never at null.
  if (key.data() != nullptr) stored->key = {kept + payload.size(), key.size()};
  positions_ = position + 1;
  return stored;
}

char* EncodedRows::Room(size_t bytes) {
  if (bytes > freeBytes_ || free_ == nullptr) {
    // Rows are kept in blocks of a huge page (or more for a larger row), so that storing never
    // moves what is stored and first writing a block costs few page faults.
    if (blocks_.size() == blocks_.capacity()) return nullptr;
    std::optional<MappedBlock> block = MappedBlock::Map(bytes);
    if (!block) return nullptr;
    free_ = block->Bytes();
    freeBytes_ = block->Size();
    blocks_.push_back(std::move(*block));
  }
  char* const room = free_;
  free_ += bytes;
  freeBytes_ -= bytes;
  return room;
}

}  // namespace Vorla
