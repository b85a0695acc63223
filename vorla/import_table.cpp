// Resolving vorla import's column types and building its table (see import_table.h). The
// table's byte layout is the builder's business; this file only decides each cell's value.
#include "vorla/import_table.h"

#include <algorithm>
#include <bit>
#include <span>

#include "datetime/date_time_format.h"
#include "table/mini_frad_builder.h"
#include "vorla/infer.h"

namespace Vorla {

namespace {

// Typed values handed to the builder at once: a small buffer reused for every batch.
constexpr size_t kBatch = 4096;

// A cell's text in a message: quoted, its first 80 bytes.
std::string Quoted(std::string_view text) {
  std::string quoted(1, '\'');
  quoted.append(text.substr(0, 80));
  quoted.push_back('\'');
  return quoted;
}

std::string CellMessage(uint64_t record, const ImportColumn& col, const std::string& what) {
  return "record " + std::to_string(record) + ", column '" + col.name + "': " + what;
}

// Column `c`'s numbers: a null or empty field stores `null`; any other text is read by
// `read(text, value)`, and a text it refuses fails the build at that row.
template <typename T, typename Read>
BuildResult WriteNumbers(MiniFradBuilder& builder, const CellStore& cells, size_t c, int32_t type, T null,
                         Read read) {
  const size_t rows = cells.Rows();
  std::vector<T> batch;
  batch.reserve(std::min(rows, kBatch));
  for (size_t from = 0; from < rows; from += kBatch) {
    batch.clear();
    for (size_t r = from; r < std::min(rows, from + kBatch); ++r) {
      const std::string_view text = cells.Text(r, c);
      T value = null;
      if (!cells.Null(r, c) && !text.empty() && !read(text, value)) {
        return BuildResult::Fail(Quoted(text) + " is not a " + column_types_lookup[type].TypeName,
                                 static_cast<int64_t>(c), static_cast<int64_t>(r));
      }
      batch.push_back(value);
    }
    const BuildResult written = builder.WriteValues(static_cast<int64_t>(c), static_cast<int64_t>(from),
                                                    std::span<const T>(batch));
    if (!written) return written;
  }
  return {};
}

// Column `c`'s texts, a null field as the null text, read by the builder
// straight from the cell store.
BuildResult WriteTexts(MiniFradBuilder& builder, const CellStore& cells, size_t c) {
  return builder.WriteTexts(static_cast<int64_t>(c), 0, cells.Rows(), [&cells, c](int64_t r) {
    const auto row = static_cast<size_t>(r);
    return TextCell{cells.Text(row, c), cells.Null(row, c)};
  });
}

BuildResult WriteColumn(MiniFradBuilder& builder, const ImportColumn& col, const CellStore& cells, size_t c) {
  const auto index = static_cast<int64_t>(c);
  if (col.type == kDateTimeType) return builder.WriteValues(index, 0, std::span<const int64_t>(col.dates));
  switch (column_types_lookup[col.type].StorageType) {
    case st_int32:
      return WriteNumbers<int32_t>(builder, cells, c, col.type, _null_value_int, ParseInt32);
    case st_int64:
      return WriteNumbers<int64_t>(builder, cells, c, col.type, _null_value_bigint, ParseInt64);
    case st_float:
      // Read as a double, then rounded to float.
      return WriteNumbers<float>(builder, cells, c, col.type, std::bit_cast<float>(_null_value_float),
                                 [](std::string_view text, float& out) {
                                   double value = 0;
                                   if (!ParseFloat64(text, value)) return false;
                                   out = static_cast<float>(value);
                                   return true;
                                 });
    case st_double:
      return WriteNumbers<double>(builder, cells, c, col.type, std::bit_cast<double>(_null_value_bigfloat),
                                  ParseFloat64);
    default:
      return WriteTexts(builder, cells, c);
  }
}

// Sets the format of DATETIME column `c` from its guess and reads its cells into `col.dates`, a
// null or empty field as the null. An inferred column of one shape takes only texts that its
// format renders back as written; one of the ISO rule takes ISO 8601 texts (infer.h). A given
// column takes any date-time text, an ISO 8601 one converted to UTC. Returns the row of the
// first text refused, Rows() when there is none.
size_t ReadDates(ImportColumn& col, const CellStore& cells, size_t c, bool given) {
  const bool iso = col.guess.IsoDateTimes();
  col.format = col.guess.Type() == kDateTimeType ? col.guess.DateTimeFormat() : "";
  IO_Datetimes::DateTimeSpec spec;
  spec.Set(col.format);
  const size_t rows = cells.Rows();
  col.dates.resize(rows);
  for (size_t r = 0; r < rows; ++r) {
    const std::string_view text = cells.Text(r, c);
    int64_t& cell = col.dates[r];
    if (cells.Null(r, c) || text.empty()) {
      cell = _null_value_bigint;
      continue;
    }
    const bool read = iso   ? ReadIsoDateTime(text, cell)
                      : given ? ReadDateTime(text, spec, false, cell) || ReadIsoDateTime(text, cell)
                              : ReadDateTime(text, spec, true, cell);
    if (!read) return r;
  }
  return rows;
}

}  // namespace

bool ResolveTypes(std::vector<ImportColumn>& columns, const CellStore& cells, uint64_t firstRecord,
                  std::string& error) {
  for (size_t c = 0; c < columns.size(); ++c) {
    ImportColumn& col = columns[c];
    const bool given = col.type >= 0;
    if (!given) col.type = col.guess.Type();
    if (col.type != kDateTimeType) continue;
    size_t refused = ReadDates(col, cells, c, given);
    if (given) {
      if (refused == cells.Rows()) continue;
      error = CellMessage(firstRecord + refused, col, Quoted(cells.Text(refused, c)) + " is not a date-time");
      return false;
    }
    if (refused != cells.Rows() && !col.guess.IsoDateTimes()) {
      // Not rendered back in the shape's format: the ISO rule, when it holds, reads them.
      col.guess.RejectDateTimes();
      if (col.guess.IsoDateTimes()) refused = ReadDates(col, cells, c, given);
    }
    if (refused != cells.Rows()) {
      col.type = 6;
      col.format.clear();
      col.dates.clear();
    }
  }
  return true;
}

bool BuildTable(std::vector<ImportColumn>& columns, const CellStore& cells, const std::string& name,
                uint64_t firstRecord, MiniFrad& table, std::string& error) {
  std::vector<MiniFradBuilder::Column> declared(columns.size());
  for (size_t c = 0; c < columns.size(); ++c) {
    declared[c].name = columns[c].name;
    declared[c].type = columns[c].type;
    declared[c].format = columns[c].format;
    if (column_types_lookup[columns[c].type].StorageType != st_text) continue;
    for (size_t r = 0; r < cells.Rows(); ++r)
      declared[c].textBytes += MiniFradBuilder::HeapBytes({cells.Text(r, c), cells.Null(r, c)});
  }
  MiniFradBuilder builder;
  BuildResult result = builder.Start(name, static_cast<int64_t>(cells.Rows()), declared);
  for (size_t c = 0; result && c < columns.size(); ++c) {
    result = WriteColumn(builder, columns[c], cells, c);
    if (!result && result.row >= 0) {
      result.reason = CellMessage(firstRecord + static_cast<uint64_t>(result.row), columns[c], result.reason);
    }
    columns[c].dates.clear();
  }
  if (result) result = builder.Finish(table);
  if (!result) error = result.reason;
  return result.ok;
}

}  // namespace Vorla
