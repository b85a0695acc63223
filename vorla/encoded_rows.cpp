// EncodedRows (see encoded_rows.h).
#include "vorla/encoded_rows.h"

#include <algorithm>
#include <cstring>

namespace Vorla {

namespace {

// Rows are kept in blocks of this size (or one of its own for a larger row), so that storing
// never moves what is stored.
constexpr size_t kBlockBytes = 1 << 20;

}  // namespace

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
    freeBytes_ = std::max(kBlockBytes, bytes.size());
    free_ = blocks_.emplace_back(new char[freeBytes_]).get();
  }
  const char* kept = free_;
  if (!bytes.empty()) std::memcpy(free_, bytes.data(), bytes.size());
  free_ += bytes.size();
  freeBytes_ -= bytes.size();
  return kept;
}

}  // namespace Vorla
