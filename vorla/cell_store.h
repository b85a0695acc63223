// The data fields of a CSV, row after row, as vorla import keeps them between reading and
// building the table: their texts one after the other in one arena and, per cell, where its
// text ends, with a flag for a null (an unquoted empty field).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace Vorla {

class CellStore {
 public:
  // Room for `bytes` bytes of text and `cells` cells, so that a store filled within them
  // never moves.
  void Reserve(size_t bytes, size_t cells) {
    if (bytes > capacity_) Regrow(bytes);
    ends_.reserve(cells);
  }
  void Add(std::string_view text, bool null) {
    if (text.size() > capacity_ - used_) Regrow(std::max(2 * capacity_, used_ + text.size()));
    if (!text.empty()) std::memcpy(bytes_.get() + used_, text.data(), text.size());
    used_ += text.size();
    ends_.push_back(used_ | (null ? kNullBit : 0));
  }
  void SetColumns(size_t columns) { columns_ = columns; }
  size_t Rows() const { return columns_ == 0 ? 0 : ends_.size() / columns_; }
  // The text of a cell; views the arena, valid until the store changes.
  std::string_view Text(size_t row, size_t column) const {
    const size_t cell = row * columns_ + column;
    const uint64_t begin = cell == 0 ? 0 : ends_[cell - 1] & ~kNullBit;
    return std::string_view(bytes_.get() + begin, (ends_[cell] & ~kNullBit) - begin);
  }
  bool Null(size_t row, size_t column) const { return (ends_[row * columns_ + column] & kNullBit) != 0; }
  void Clear() { *this = CellStore(); }

 private:
  static constexpr uint64_t kNullBit = uint64_t{1} << 63;
  void Regrow(size_t capacity);

  std::unique_ptr<char[]> bytes_;
  size_t used_ = 0;
  size_t capacity_ = 0;
  std::vector<uint64_t> ends_;
  size_t columns_ = 0;
};

}  // namespace Vorla
