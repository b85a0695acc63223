// EncodedRows (see encoded_rows.h).
#include "vorla/stream/encoded_rows.h"

#include <cstring>

namespace Vorla {

EncodedRows::EncodedRows(size_t capacityBytes) : capacity_(capacityBytes) {
  // Every row stored takes at least its place in the index out of the capacity, so the index
  // never grows past this; reserving it whole spares copying it as it grows. Memory that is
  // only reserved is not touched.
  rows_.reserve(capacity_ / sizeof(StoredRow));
}

const StoredRow* EncodedRows::Add(size_t position, std::string_view payload, std::string_view key) {
  if (full_ || position < rows_.size()) return nullptr;
  const size_t skipped = position - rows_.size();
  if (skipped > (capacity_ - used_) / sizeof(StoredRow)) {
    full_ = true;
    return nullptr;
  }
  const size_t bytes = payload.size() + key.size() + (skipped + 1) * sizeof(StoredRow);
  if (bytes > capacity_ - used_) {
    full_ = true;
    return nullptr;
  }
  used_ += bytes;
  rows_.resize(position);
  StoredRow stored{{Keep(payload), payload.size()}, {}};
  // An empty key is still a key: it points into a block, never at null.
  if (key.data() != nullptr) stored.key = {Keep(key), key.size()};
  return &rows_.emplace_back(stored);
}

const char* EncodedRows::Keep(std::string_view bytes) {
  if (bytes.size() > freeBytes_ || free_ == nullptr) {
    // Rows are kept in blocks of a huge page (or more for a larger row), so that storing never
    // moves what is stored and first writing a block costs few page faults.
    const MappedBlock& block = blocks_.emplace_back(bytes.size());
    free_ = block.Bytes();
    freeBytes_ = block.Size();
  }
  const char* kept = free_;
  if (!bytes.empty()) std::memcpy(free_, bytes.data(), bytes.size());
  free_ += bytes.size();
  freeBytes_ -= bytes.size();
  return kept;
}

}  // namespace Vorla
