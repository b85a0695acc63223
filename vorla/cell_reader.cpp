// Cell reading for the row formats (see cell_reader.h).
#include "vorla/cell_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <type_traits>

#include "datetime/date_time.h"
#include "table/cell_bytes.h"

namespace Vorla {

namespace {

// Room for the longest shortest-form double ("-2.2250738585072014e-308").
static_assert(CellReader::kBufferSize >= 32);

template <typename Number>
CellView NumberView(Number value, char* buffer) {
  const auto end = std::to_chars(buffer, buffer + CellReader::kBufferSize, value).ptr;
  CellKind kind = CellKind::kNumber;
  if constexpr (std::is_floating_point_v<Number>) {
    if (!std::isfinite(value)) kind = CellKind::kNonFinite;
  }
  return {kind, std::string_view(buffer, static_cast<size_t>(end - buffer))};
}

}  // namespace

CellReader::CellReader(const MiniFrad& table) : table_(table) {
  const size_t columns = std::min({static_cast<size_t>(std::max<int64_t>(table.NbCols, 0)),
                                   table.ColNames.size(), table.ColTypes.size()});
  sources_.reserve(columns);
  for (size_t c = 0; c < columns; ++c) {
    const int32_t type = table.ColTypes[c];
    Source source = Source::kNone;
    switch (IsKnownColumnType(type) ? column_types_lookup[type].StorageType : 0) {
      case st_int32:
        source = Source::kInt32;
        break;
      case st_int64:
        source = type == kDateTimeType ? Source::kDateTime : Source::kInt64;
        break;
      case st_float:
        source = Source::kFloat;
        break;
      case st_double:
        source = Source::kDouble;
        break;
      case st_text:
        source = Source::kText;
        break;
    }
    sources_.push_back(source);
  }
}

bool CellReader::Read(size_t col, long row, char* buffer, CellView& out, int64_t dateTimeShiftNs) const {
  const Source source = sources_[col];
  if (source == Source::kNone) {
    out = CellView{};
    return true;
  }
  const unsigned char* cell = table_.GetCTilePtr(row, static_cast<long>(col), 0);
  if (cell == nullptr) return false;
  switch (source) {
    case Source::kInt32: {
      const auto v = LoadCell<int32_t>(cell);
      out = v == _null_value_int ? CellView{} : NumberView(v, buffer);
      return true;
    }
    case Source::kInt64: {
      const auto v = LoadCell<int64_t>(cell);
      out = v == _null_value_bigint ? CellView{} : NumberView(v, buffer);
      return true;
    }
    case Source::kDateTime: {
      const auto v = LoadCell<int64_t>(cell);
      if (v == _null_value_bigint) {
        out = CellView{};
        return true;
      }
      IO_Datetimes::DateTime dt;
      dt.FromDatetime64_ns(v + dateTimeShiftNs);
      out = {CellKind::kText, std::string_view(buffer, table_.DateTimeSpecs[col].DatetimeToChars(dt, buffer))};
      return true;
    }
    case Source::kFloat: {
      const auto v = LoadCell<float>(cell);
      out = IsNullFloat(v) ? CellView{} : NumberView(v, buffer);
      return true;
    }
    case Source::kDouble: {
      const auto v = LoadCell<double>(cell);
      out = IsNullDouble(v) ? CellView{} : NumberView(v, buffer);
      return true;
    }
    case Source::kText:
      return ReadText(col, row, out);
    case Source::kNone:
      break;
  }
  return true;
}

// A text cell: a cMint offset slot and a length slot. The length 0 is the empty text, and one
// zero byte the null text.
bool CellReader::ReadText(size_t col, long row, CellView& out) const {
  const auto offset = LoadCell<uint64_t>(table_.GetCTilePtr(row, static_cast<long>(col), 0));
  const auto length = LoadCell<uint16_t>(table_.GetCTilePtr(row, static_cast<long>(col), 1));
  if (length == 0) {
    out = {CellKind::kText, std::string_view()};
    return true;
  }
  if (offset > table_.cMintSize || length > table_.cMintSize - offset) return false;
  const unsigned char* bytes = table_.cMint + offset;
  if (IsNullText(bytes, length)) {
    out = CellView{};
  } else {
    out = {CellKind::kText, std::string_view(reinterpret_cast<const char*>(bytes), length)};
  }
  return true;
}

}  // namespace Vorla
