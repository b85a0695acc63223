// The messages of a looping replay's rows, encoded once and kept for the whole run: when nothing
// in a row's message changes from pass to pass, every pass after the first hands over the same
// bytes without encoding them again, and the producer can take them without a copy of its own
// since they stay where they are until the store is gone.
//
// Rows are stored by their position in the order of sending (the first row sent is position 0),
// in that order, until the bytes stored reach the store's capacity, or until memory for them
// cannot be had; rows past that are encoded every time. Positions a run skips (rows another
// instance sends) stay empty. Stored bytes never move.
#pragma once

#include <cstddef>
#include <optional>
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
  // Stores up to `capacityBytes` of payloads, keys and bookkeeping. Memory is mapped as rows
  // come, but for the index of the rows, mapped at once (and only touched as it fills).
  explicit EncodedRows(size_t capacityBytes);

  EncodedRows(const EncodedRows&) = delete;
  EncodedRows& operator=(const EncodedRows&) = delete;

  // The row stored at `position`, or null. What Find and Add return stays valid until the next
  // Add; the bytes it points at, for the store's life.
  const StoredRow* Find(size_t position) const {
    return position < positions_ && rows_[position].payload.data() != nullptr ? &rows_[position] : nullptr;
  }

  // Stores a copy of the row at `position`, which must be past every position stored so far
  // (those between stay empty). Null, storing nothing, when it is not, when it would pass the
  // capacity or when memory for it cannot be had: the store is then full for good, so that what
  // it holds stays one run of positions.
  const StoredRow* Add(size_t position, std::string_view payload, std::string_view key);

  size_t StoredBytes() const { return used_; }

 private:
  // Room for `bytes` in the current block, or in a new one when they do not fit; null when no
  // block can be had.
  char* Room(size_t bytes);

  size_t capacity_;
  size_t used_ = 0;
  bool full_ = false;
  // The index: room for as many rows as the capacity can hold, each taking at least its entry.
  std::optional<MappedBlock> index_;
  StoredRow* rows_ = nullptr;  // in index_
  size_t positions_ = 0;       // entries of the index in use, stored or skipped
  std::vector<MappedBlock> blocks_;  // never grows past the capacity reserved at the start
  char* free_ = nullptr;  // the unused rest of the last block
  size_t freeBytes_ = 0;
};

}  // namespace Vorla
