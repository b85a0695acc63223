// A write cursor over the whole buffer of a std::string, for encoders that write many small
// pieces: room is made once for a piece of known greatest size, the piece is written through a
// raw pointer, and the string is cut to what was written at the end. Once the string has grown,
// encoding in a loop into the same string allocates nothing.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

class StringCursor {
 public:
  // Writes over `text` from its start; its old content is not kept.
  explicit StringCursor(std::string& text) : text_(text) {
    text_.resize(text_.capacity());
    at_ = text_.data();
  }
  // Makes room for `n` more bytes; pointers from At() before it are stale.
  void Reserve(size_t n) {
    const size_t used = static_cast<size_t>(at_ - text_.data());
    if (text_.size() - used >= n) return;
    text_.resize(std::max(2 * text_.size(), used + n));
    at_ = text_.data() + used;
  }
  // The write position; a writer that moves it must stay within the room made.
  char*& At() { return at_; }
  void Put(char c) { *at_++ = c; }
  void Put(const char* bytes, size_t n) {
    std::memcpy(at_, bytes, n);
    at_ += n;
  }
  // Put for short pieces, copied in 16-byte steps that beat a call to memcpy. Reads and writes
  // up to 15 bytes past `n`: `bytes` must be readable that far and the room made must reach
  // that far; the bytes written past `n` are left to be overwritten.
  void PutShort(const char* bytes, size_t n) {
    for (size_t i = 0; i < n; i += kStep) std::memcpy(at_ + i, bytes + i, kStep);
    at_ += n;
  }
  static constexpr size_t kStep = 16;
  // Cuts the string to what was written.
  void Finish() { text_.resize(static_cast<size_t>(at_ - text_.data())); }

 private:
  std::string& text_;
  char* at_;
};
