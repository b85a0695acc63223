// The messages of a looping replay's rows, encoded once and kept for the whole run: when nothing
// in a row's message changes from pass to pass, every pass after the first hands over the same
// bytes without encoding them again, and the producer can take them without a copy of its own
// since they stay where they are until the store is gone.
//
// Rows are stored by their position in the order of sending (the first row sent is position 0),
// in that order, until the bytes stored reach the store's capacity; rows past that are encoded
// every time. Positions a run skips (rows another instance sends) stay empty. Stored bytes never
// move.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "vorla/stream/mapped_block.h"

namespace Vorla {

// A stored row's payload and key. A key whose data() is null is no key at all.
struct StoredRow {
  std::string_view payload;
  std::string_view key;
};

class EncodedRows {
 public:
  // Stores up to `capacityBytes` of payloads, keys and bookkeeping.
  explicit EncodedRows(size_t capacityBytes);

  EncodedRows(const EncodedRows&) = delete;
  EncodedRows& operator=(const EncodedRows&) = delete;

  // The row stored at `position`, or null. What Find and Add return stays valid until the next
  // Add; the bytes it points at, for the store's life.
  const StoredRow* Find(size_t position) const {
    return position < rows_.size() && rows_[position].payload.data() != nullptr ? &rows_[position] : nullptr;
  }

  // Stores a copy of the row at `position`, which must be past every position stored so far
  // (those between stay empty). Null, storing nothing, when it is not or when it would pass the
  // capacity: the store is then full for good, so that what it holds stays one run of positions.
  const StoredRow* Add(size_t position, std::string_view payload, std::string_view key);

  size_t StoredBytes() const { return used_; }

 private:
  // Copies `bytes` into the current block, or a new one when they do not fit.
  const char* Keep(std::string_view bytes);

  size_t capacity_;
  size_t used_ = 0;
  bool full_ = false;
  std::vector<StoredRow> rows_;
  std::vector<MappedBlock> blocks_;
  char* free_ = nullptr;  // the unused rest of the last block
  size_t freeBytes_ = 0;
};

}  // namespace Vorla
