// The arena of CellStore (see cell_store.h).
#include "vorla/cell_store.h"

namespace Vorla {

void CellStore::Regrow(size_t capacity) {
  // Left uninitialised: only the bytes below used_ are ever read.
  std::unique_ptr<char[]> bytes(new char[capacity]);
  if (used_ != 0) std::memcpy(bytes.get(), bytes_.get(), used_);
  bytes_ = std::move(bytes);
  capacity_ = capacity;
}

}  // namespace Vorla
