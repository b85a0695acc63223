// vorla import (see vorla_import.h): reads the CSV into per-column text arenas while inferring
// the types, converts each column into table cells, writes the table file under a temporary
// name and renames it into place.
#include "app/vorla_import.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "app/vorla_csv.h"
#include "app/vorla_infer.h"
#include "app/vorla_table_write.h"
#include "bytestream/coding.h"
#include "datetime/datetime_parser.h"
#include "fileio/char_buffer.h"
#include "table/mini_frad.h"

namespace Vorla {

namespace {

// Longest text a cell holds: its length slot has 16 bits.
constexpr size_t kMaxText = 65535;

// One column as read: its texts one after the other, where each row's text ends, which rows
// are null, and the type inference over its values.
struct ImportColumn {
  std::string name;
  std::string bytes;
  std::vector<uint64_t> ends;
  std::vector<uint8_t> nulls;
  ColumnGuess guess;
  int32_t type = -1;  // given with --types, else inferred once read
  bool inferAll = true;
  std::string format;          // DATETIME: the column's format text
  std::vector<int64_t> dates;  // DATETIME: the cells

  std::string_view Text(size_t row) const {
    const uint64_t begin = row == 0 ? 0 : ends[row - 1];
    return std::string_view(bytes).substr(begin, ends[row] - begin);
  }
};

bool ApplyTypes(const std::string& list, std::vector<ImportColumn>& columns, std::string& error);

struct Reader {
  std::vector<ImportColumn> columns;
  std::string types;  // --types, applied once the first record gives the column count
  bool badTypes = false;
  bool header = true;
  bool inHeader = true;
  bool progress = false;
  size_t field = 0;
  uint64_t record = 0;  // 1-based number of the record being read
  std::string error;
  int lastPercent = -1;

  bool Field(const CsvField& f) {
    if (inHeader) {
      columns.emplace_back();
      columns.back().name = header ? std::string(f.text) : "Column" + std::to_string(columns.size() - 1);
      if (header) return true;
    }
    if (field >= columns.size()) {
      error = "record " + std::to_string(record + 1) + " has more than " + std::to_string(columns.size()) +
              " fields";
      return false;
    }
    ImportColumn& col = columns[field++];
    col.bytes.append(f.text);
    col.ends.push_back(col.bytes.size());
    col.nulls.push_back(!f.present);
    // A quoted empty field is the empty text for a TEXT column and a null for any other.
    if (f.present && !f.text.empty() && col.inferAll) col.guess.Add(f.text);
    return true;
  }

  bool EndRecord() {
    ++record;
    if (inHeader) {
      inHeader = false;
      if (!types.empty() && !ApplyTypes(types, columns, error)) {
        badTypes = true;
        return false;
      }
      if (header) return true;
    }
    if (field != columns.size()) {
      error = "record " + std::to_string(record) + " has " + std::to_string(field) + " fields, expected " +
              std::to_string(columns.size());
      return false;
    }
    field = 0;
    return true;
  }

  void Progress(size_t done, size_t total) {
    if (!progress || total == 0) return;
    const int percent = static_cast<int>(done * 100 / total);
    if (percent == lastPercent) return;
    lastPercent = percent;
    const int filled = percent / 2;
    std::fprintf(stderr, "\rreading [%.*s%*s] %3d%%", filled,
                 "##################################################", 50 - filled, "", percent);
    if (done == total) std::fputc('\n', stderr);
  }
};

bool ReadWholeFile(const std::string& path, AppCore::CharBuffer& out, std::string& error) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    error = path + ": is a directory";
    return false;
  }
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  std::string bytes;
  char piece[1 << 16];
  size_t n = 0;
  while ((n = std::fread(piece, 1, sizeof piece, file)) > 0) bytes.append(piece, n);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    error = path + ": read error";
    return false;
  }
  out.Resize(bytes.size());
  if (!bytes.empty()) std::memcpy(out.Data, bytes.data(), bytes.size());
  return true;
}

// A type named on the command line: a catalogue type name in any case, with or without the
// blank ("BIG INT", "bigint", "big_int"), or a code. Classless types are refused.
bool ParseTypeName(std::string text, int32_t& out) {
  std::string wanted;
  for (char c : text) {
    if (c != ' ' && c != '_')
      wanted.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  }
  int32_t code = -1;
  if (!wanted.empty() && ParseInt32(wanted, code)) {
    // a code
  } else {
    for (const ColumnTypes& entry : column_types_lookup) {
      std::string name;
      for (const char* p = entry.TypeName; *p != 0; ++p) {
        if (*p != ' ') name.push_back(*p);
      }
      if (name == wanted) code = entry.Type;
    }
  }
  if (!IsKnownColumnType(code) || column_types_lookup[code].StorageType == st_none) return false;
  out = code;
  return true;
}

bool ApplyTypes(const std::string& list, std::vector<ImportColumn>& columns, std::string& error) {
  std::vector<std::string> names;
  size_t from = 0;
  for (;;) {
    const size_t comma = list.find(',', from);
    names.push_back(list.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  if (names.size() != columns.size()) {
    error = "--types lists " + std::to_string(names.size()) + " types for " + std::to_string(columns.size()) +
            " columns";
    return false;
  }
  for (size_t c = 0; c < columns.size(); ++c) {
    if (!ParseTypeName(names[c], columns[c].type)) {
      error = "--types: '" + names[c] + "' is not a column type";
      return false;
    }
    // A given DATETIME column still learns its values' shape, for its format.
    columns[c].inferAll = columns[c].type == kDateTimeType;
  }
  return true;
}

// Settles each column's type and, for a DATETIME column, its format and cells. An inferred
// DATETIME column whose values do not all render back as written becomes TEXT; a given one
// must hold date-times only.
bool ResolveTypes(std::vector<ImportColumn>& columns, uint64_t firstRecord, std::string& error) {
  for (ImportColumn& col : columns) {
    const bool given = col.type >= 0;
    if (!given) col.type = col.guess.Type();
    if (col.type != kDateTimeType) continue;
    col.format = col.guess.Type() == kDateTimeType ? col.guess.DateTimeFormat() : "";
    IO_Datetimes::DateTimeSpec spec;
    spec.Set(col.format);
    col.dates.resize(col.ends.size());
    for (size_t r = 0; r < col.ends.size(); ++r) {
      const std::string_view text = col.Text(r);
      if (col.nulls[r] != 0 || text.empty()) {
        col.dates[r] = _null_value_bigint;
      } else if (!ReadDateTime(text, spec, !given, col.dates[r])) {
        if (given) {
          error = "record " + std::to_string(firstRecord + r) + ", column '" + col.name + "': '" +
                  std::string(text.substr(0, 80)) + "' is not a date-time";
          return false;
        }
        col.type = 6;
        col.format.clear();
        col.dates.clear();
        break;
      }
    }
  }
  return true;
}

// Converts the texts of `col` into the cells of column `c` of `table`. `firstRecord` is the
// record number of row 0, for messages. False with `error` set when a value does not fit.
class ColumnWriter {
 public:
  ColumnWriter(MiniFrad& table, uint64_t firstRecord, std::string& error)
      : table_(table), firstRecord_(firstRecord), error_(error) {}

  bool Fixed(const ImportColumn& col, long c) {
    char* cells = reinterpret_cast<char*>(table_.cTile) + table_.NbRows * table_.ColOffsets[c];
    if (col.type == kDateTimeType) {
      bytestream::EncodeScalarArray(cells, col.dates.data(), col.dates.size());
      return true;
    }
    const int32_t storage = column_types_lookup[col.type].StorageType;
    for (long r = 0; r < table_.NbRows; ++r) {
      const std::string_view text = col.Text(r);
      const bool null = col.nulls[r] != 0 || text.empty();
      bool ok = true;
      switch (storage) {
        case st_int32: {
          int32_t v = _null_value_int;
          if (!null) ok = ParseInt32(text, v);
          bytestream::EncodeScalar(cells + 4 * r, v);
          break;
        }
        case st_int64: {
          int64_t v = _null_value_bigint;
          if (!null) ok = ParseInt64(text, v);
          bytestream::EncodeScalar(cells + 8 * r, v);
          break;
        }
        case st_float: {
          double v = 0;
          if (!null) ok = ParseFloat64(text, v);
          bytestream::EncodeScalar(cells + 4 * r,
                                   null ? std::bit_cast<float>(_null_value_float) : static_cast<float>(v));
          break;
        }
        case st_double: {
          double v = std::bit_cast<double>(_null_value_bigfloat);
          if (!null) ok = ParseFloat64(text, v);
          bytestream::EncodeScalar(cells + 8 * r, v);
          break;
        }
      }
      if (!ok) {
        error_ = "record " + std::to_string(firstRecord_ + r) + ", column '" + col.name + "': '" +
                 std::string(text.substr(0, 80)) + "' is not a " + column_types_lookup[col.type].TypeName;
        return false;
      }
    }
    return true;
  }

  // Text cells: the column's texts go to cMint from `heap` on, a null as one zero byte.
  bool Text(const ImportColumn& col, long c, uint64_t& heap) {
    char* offsets = reinterpret_cast<char*>(table_.cTile) + table_.NbRows * table_.ColOffsets[c];
    char* lengths = offsets + 8 * table_.NbRows;
    const auto limit = static_cast<size_t>(column_types_lookup[col.type].Width);
    for (long r = 0; r < table_.NbRows; ++r) {
      const std::string_view text = col.Text(r);
      if (text.size() > limit) {
        error_ = "record " + std::to_string(firstRecord_ + r) + ", column '" + col.name + "': a text of " +
                 std::to_string(text.size()) + " bytes is longer than the " + std::to_string(limit) +
                 " bytes a " + column_types_lookup[col.type].TypeName + " cell holds";
        return false;
      }
      const bool null = col.nulls[r] != 0;
      const auto length = static_cast<uint16_t>(null ? 1 : text.size());
      bytestream::EncodeFixed64(offsets + 8 * r, heap);
      bytestream::EncodeScalar(lengths + 2 * r, length);
      if (null) {
        table_.cMint[heap] = 0;
      } else if (length != 0) {
        std::memcpy(table_.cMint + heap, text.data(), length);
      }
      heap += length;
    }
    return true;
  }

 private:
  MiniFrad& table_;
  uint64_t firstRecord_;
  std::string& error_;
};

// Builds the table from the resolved columns.
bool BuildTable(std::vector<ImportColumn>& columns, const std::string& name, uint64_t firstRecord,
                MiniFrad& table, std::string& error) {
  std::vector<std::string> names;
  std::vector<int32_t> types;
  std::vector<int32_t> sizes;
  uint64_t heapSize = 0;
  const long rows = columns.empty() ? 0 : static_cast<long>(columns[0].ends.size());
  for (ImportColumn& col : columns) {
    names.push_back(col.name);
    types.push_back(col.type);
    int32_t size = column_types_lookup[col.type].Width;
    if (column_types_lookup[col.type].StorageType == st_text) {
      // A text column's size is its longest text, as the table's own row writer keeps it.
      size = 4;
      for (long r = 0; r < rows; ++r) {
        const size_t length = col.nulls[r] != 0 ? 1 : col.Text(r).size();
        heapSize += length;
        size = std::max<int32_t>(size, static_cast<int32_t>(std::min<size_t>(length, INT32_MAX)));
      }
    }
    sizes.push_back(size);
  }
  StartTable(table, name, rows, std::move(names), std::move(types), std::move(sizes));
  for (size_t c = 0; c < columns.size(); ++c) {
    if (columns[c].type == kDateTimeType) {
      table.ColFormat[c].Code = columns[c].format;
      table.DateTimeSpecs[c].Set(columns[c].format);
    }
  }
  if (!table.ResizeCMint(heapSize)) {
    error = "cannot reserve the text storage";
    return false;
  }
  ColumnWriter writer(table, firstRecord, error);
  uint64_t heap = 0;
  for (size_t c = 0; c < columns.size(); ++c) {
    const bool text = column_types_lookup[columns[c].type].StorageType == st_text;
    if (!(text ? writer.Text(columns[c], static_cast<long>(c), heap)
               : writer.Fixed(columns[c], static_cast<long>(c))))
      return false;
    // The column's texts are in the table now.
    columns[c] = ImportColumn();
  }
  return true;
}

std::string DefaultName(const std::string& output) {
  return std::filesystem::path(output).stem().string();
}

}  // namespace

int RunImport(const ImportOptions& options) {
  const auto fail = [](const std::string& message, int status) {
    std::fprintf(stderr, "vorla import: %s\n", message.c_str());
    return status;
  };
  AppCore::CharBuffer input;
  std::string error;
  if (!ReadWholeFile(options.input, input, error)) return fail(error, 1);

  Reader reader;
  reader.types = options.types;
  reader.header = options.header;
  reader.progress = options.progress;
  const CsvSink sink{
      &reader, [](void* r, const CsvField& f) { return static_cast<Reader*>(r)->Field(f); },
      [](void* r) { return static_cast<Reader*>(r)->EndRecord(); },
      [](void* r, size_t done, size_t total) { static_cast<Reader*>(r)->Progress(done, total); }};
  const CsvResult parsed = ParseCsv(std::string_view(input.Data, input.Size), options.delimiter, sink);
  input.Clear();
  if (reader.badTypes) return fail(reader.error, 2);
  if (!parsed.ok) return fail(options.input + ": " + (parsed.stopped ? reader.error : parsed.error), 1);
  if (reader.columns.empty()) return fail(options.input + ": no records, so no columns", 1);

  const uint64_t firstRecord = options.header ? 2 : 1;
  if (!ResolveTypes(reader.columns, firstRecord, error)) return fail(options.input + ": " + error, 1);

  MiniFrad table;
  const std::string name = options.name.empty() ? DefaultName(options.output) : options.name;
  if (!BuildTable(reader.columns, name, firstRecord, table, error))
    return fail(options.input + ": " + error, 1);
  if (!WriteTableFile(table, name, options.output, error)) return fail(error, 1);
  return 0;
}

}  // namespace Vorla
