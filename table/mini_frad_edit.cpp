// Row editing of a MiniFrad: a whole table built from a grid of texts
// (through MiniFradBuilder), and one row of texts appended, each value
// converted to its column's storage class on the way in.
#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "table/cell_bytes.h"
#include "table/cell_input.h"
#include "table/mini_frad.h"
#include "table/mini_frad_builder.h"

using cellinput::StoreCell;

namespace {

// GenMiniFrad stores a text of any text column up to the limit of type 6.
const uint64_t kMaxText = static_cast<uint64_t>(column_types_lookup[6].Width);

// The value of column `col` in a row, null when the row is shorter.
const std::string* ValueAt(const std::vector<std::string>& row, int64_t col) {
  return static_cast<uint64_t>(col) < row.size() ? &row[col] : nullptr;
}

// The same as a cell for the builder: a text cut to the limit, or null.
TextCell CellAt(const std::vector<std::string>& row, size_t col) {
  if (col >= row.size()) return TextCell::Null();
  return {std::string_view(row[col]).substr(0, kMaxText)};
}

// Bytes a value takes in cMint: the text cut to `limit`, or one zero byte
// for a missing value (the null text).
uint64_t StoredLength(const std::string* value, uint64_t limit) {
  return value != nullptr ? std::min<uint64_t>(value->size(), limit) : 1;
}

}  // namespace

// One text column's part in AddRow: its texts [start, start + length) move
// up by `shift`, and the new row's text of `stored` bytes goes to `offset`.
struct MiniFrad::RowTextPlan {
  long col;
  uint64_t start;
  uint64_t length;
  uint64_t shift;
  uint64_t offset;
  uint16_t stored;
  const std::string* value;
};

MiniFrad MiniFrad::GenMiniFrad(const std::string& name, const std::vector<int32_t>& types,
                               const std::vector<std::vector<std::string>>& rows,
                               std::vector<std::string> names) {
  // Type codes from the caller index the catalogue only once checked.
  if (!std::all_of(types.begin(), types.end(), [](int32_t t) { return IsKnownColumnType(t); })) return {};
  std::vector<MiniFradBuilder::Column> columns(types.size());
  for (size_t j = 0; j < types.size(); ++j) {
    columns[j].name = j < names.size() ? std::move(names[j]) : "Column" + std::to_string(j);
    columns[j].type = types[j];
    if (column_types_lookup[types[j]].StorageType != st_text) continue;
    columns[j].textLimit = static_cast<int32_t>(kMaxText);
    for (const auto& row : rows) columns[j].textBytes += MiniFradBuilder::HeapBytes(CellAt(row, j));
  }
  MiniFradBuilder builder;
  if (!builder.Start(name, static_cast<int64_t>(rows.size()), columns)) return {};
  // A block of rows at a time, column by column within it, each cell read
  // straight from its row: the block's rows stay in cache while every
  // column takes its cells from them.
  constexpr size_t kBlock = 512;
  for (size_t from = 0; from < rows.size(); from += kBlock) {
    const size_t count = std::min(kBlock, rows.size() - from);
    for (size_t j = 0; j < types.size(); ++j) {
      if (column_types_lookup[types[j]].StorageType == st_none) continue;
      const BuildResult written =
          builder.WriteTexts(static_cast<int64_t>(j), static_cast<int64_t>(from), count,
                             [&rows, j](int64_t r) { return CellAt(rows[r], j); });
      if (!written) return {};
    }
  }
  MiniFrad table;
  if (!builder.Finish(table)) return {};
  return table;
}

// Where each text column's texts go when a row is added: the columns in the
// order of their parts of cMint, each moved up past the new texts of the
// columns before it. False when a column's part does not lie in cMint or the
// sizes overflow.
bool MiniFrad::PlanRowTexts(const std::vector<std::string>& values, std::vector<RowTextPlan>& plan,
                            uint64_t& heapSize) const {
  for (long c = 0; c < NbCols; ++c) {
    if (StorageOf(c) != st_text) continue;
    const auto [start, end] = NbRows > 0 ? GetCMintRange(static_cast<unsigned long>(c), 0, NbRows - 1)
                                         : std::pair<uint64_t, uint64_t>{0, 0};
    if (start > end || end > cMintSize) return false;
    const auto limit =
        static_cast<uint64_t>(std::clamp<int32_t>(ColSizes[c], 0, static_cast<int32_t>(kMaxText)));
    const std::string* value = ValueAt(values, c);
    plan.push_back({c, start, end - start, 0, 0, static_cast<uint16_t>(StoredLength(value, limit)), value});
  }
  // By start, columns with equal starts in column order.
  std::sort(plan.begin(), plan.end(), [](const RowTextPlan& a, const RowTextPlan& b) {
    return a.start != b.start ? a.start < b.start : a.col < b.col;
  });
  uint64_t position = 0;
  uint64_t added = 0;
  for (RowTextPlan& p : plan) {
    position = std::max(position, p.start);  // a column never moves down
    p.shift = position - p.start;
    if (__builtin_add_overflow(position, p.length, &position)) return false;
    p.offset = position;
    if (__builtin_add_overflow(position, p.stored, &position)) return false;
    added += p.stored;
  }
  // For texts in row order this is cMintSize + added; the larger of the two
  // covers every move whatever the parts hold.
  if (__builtin_add_overflow(cMintSize, added, &heapSize)) return false;
  heapSize = std::max(heapSize, position);
  return true;
}

bool MiniFrad::AddRow(const std::vector<std::string>& values) {
  if (ReadOnly || !LayoutDescribesStorage()) return false;
  const int64_t row = NbRows;
  std::vector<RowTextPlan> plan;
  uint64_t heapSize = 0;
  if (!PlanRowTexts(values, plan, heapSize)) return false;
  if (!IncreaseRows(1)) return false;
  if (heapSize > cMintSize && !ResizeCMint(heapSize)) {
    DecreaseRows(1);
    return false;
  }
  // From the last part to the first, so that no text is overwritten before
  // it has moved.
  for (auto p = plan.rbegin(); p != plan.rend(); ++p) {
    if (p->shift != 0) {
      if (p->length != 0) std::memmove(cMint + p->start + p->shift, cMint + p->start, p->length);
      RebaseTexts(p->col, p->shift, row);
    }
    if (p->value != nullptr) {
      MemCpy(cMint + p->offset, reinterpret_cast<const unsigned char*>(p->value->data()), p->stored, 0);
    } else {
      cMint[p->offset] = 0;
    }
    StoreCell(GetCTilePtr(row, p->col, 0), p->offset);
    StoreCell(GetCTilePtr(row, p->col, 1), p->stored);
  }
  IO_Datetimes::DatetimeParser parser;
  for (long c = 0; c < NbCols; ++c) {
    if (StorageOf(c) == st_text) continue;
    const std::string* value = ValueAt(values, c);
    cellinput::StoreFixedFromText(ColTypes[c], GetCTilePtr(row, c, 0),
                                  value != nullptr ? TextCell{*value} : TextCell::Null(), parser);
  }
  return true;
}
