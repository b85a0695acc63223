// vorla import (see import.h): parses the CSV once into one text arena while inferring
// the types, converts each column straight into its table cells, writes the table file under a
// temporary name and renames it into place.
#include "vorla/import.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "vorla/csv.h"
#include "vorla/infer.h"
#include "bytestream/byte_stream.h"
#include "bytestream/coding.h"
#include "datetime/datetime_parser.h"
#include "table/mini_frad.h"

namespace Vorla {

namespace {

// Longest text a cell holds: its length slot has 16 bits.
constexpr size_t kMaxText = 65535;

// The data fields of the CSV, row after row: their texts one after the other in one arena and,
// per cell, where its text ends with kNullBit set for a null (an unquoted empty field).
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
  std::string_view Text(size_t row, size_t column) const {
    const size_t cell = row * columns_ + column;
    const uint64_t begin = cell == 0 ? 0 : ends_[cell - 1] & ~kNullBit;
    return std::string_view(bytes_.get() + begin, (ends_[cell] & ~kNullBit) - begin);
  }
  bool Null(size_t row, size_t column) const { return (ends_[row * columns_ + column] & kNullBit) != 0; }
  void Clear() { *this = CellStore(); }

 private:
  static constexpr uint64_t kNullBit = uint64_t{1} << 63;
  void Regrow(size_t capacity) {
    // Left uninitialised: only the bytes below used_ are ever read.
    std::unique_ptr<char[]> bytes(new char[capacity]);
    if (used_ != 0) std::memcpy(bytes.get(), bytes_.get(), used_);
    bytes_ = std::move(bytes);
    capacity_ = capacity;
  }
  std::unique_ptr<char[]> bytes_;
  size_t used_ = 0;
  size_t capacity_ = 0;
  std::vector<uint64_t> ends_;
  size_t columns_ = 0;
};

// One column as read: its name and the type inference over its values (the texts are in the
// CellStore).
struct ImportColumn {
  std::string name;
  ColumnGuess guess;
  int32_t type = -1;  // given with --types, else inferred once read
  bool inferAll = true;
  std::string format;          // DATETIME: the column's format text
  std::vector<int64_t> dates;  // DATETIME: the cells
};

bool ApplyTypes(const std::string& list, std::vector<ImportColumn>& columns, std::string& error);

struct Reader {
  std::vector<ImportColumn> columns;
  CellStore cells;
  size_t inputSize = 0;  // bytes of the whole input, a bound on the text of all its fields
  size_t lineEnds = 0;   // LF bytes of the input, about the record count
  std::string types;     // --types, applied once the first record gives the column count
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
    cells.Add(f.text, !f.present);
    // A quoted empty field is the empty text for a TEXT column and a null for any other.
    if (f.present && !f.text.empty() && col.inferAll) col.guess.Add(f.text);
    return true;
  }

  bool EndRecord() {
    ++record;
    if (inHeader) {
      inHeader = false;
      cells.SetColumns(columns.size());
      cells.Reserve(inputSize, (lineEnds + 1) * columns.size());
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

// The bytes of an input file: mapped when it is a regular file, read otherwise (a pipe, a
// device). The view stays valid while the object lives.
class InputBytes {
 public:
  InputBytes() = default;
  InputBytes(const InputBytes&) = delete;
  InputBytes& operator=(const InputBytes&) = delete;
  ~InputBytes() {
    if (mapped_ != nullptr) munmap(mapped_, size_);
  }

  bool Open(const std::string& path, std::string& error) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
      error = path + ": is a directory";
      return false;
    }
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      error = path + ": " + std::strerror(errno);
      return false;
    }
    struct stat status {};
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
      void* mapped = mmap(nullptr, static_cast<size_t>(status.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
      if (mapped != MAP_FAILED) {
        madvise(mapped, static_cast<size_t>(status.st_size), MADV_SEQUENTIAL);
        mapped_ = mapped;
        size_ = static_cast<size_t>(status.st_size);
        close(fd);
        return true;
      }
    }
    char piece[1 << 16];
    ssize_t n = 0;
    while ((n = read(fd, piece, sizeof piece)) != 0) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      read_.append(piece, static_cast<size_t>(n));
    }
    close(fd);
    if (n < 0) {
      error = path + ": read error";
      return false;
    }
    return true;
  }

  std::string_view View() const {
    return mapped_ != nullptr ? std::string_view(static_cast<const char*>(mapped_), size_) : read_;
  }

 private:
  void* mapped_ = nullptr;
  size_t size_ = 0;
  std::string read_;
};

// The LF bytes of `text`.
size_t CountLineEnds(std::string_view text) {
  size_t count = 0;
  const char* at = text.data();
  const char* const end = at + text.size();
  while (at != end) {
    const void* found = std::memchr(at, '\n', static_cast<size_t>(end - at));
    if (found == nullptr) break;
    ++count;
    at = static_cast<const char*>(found) + 1;
  }
  return count;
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
bool ResolveTypes(std::vector<ImportColumn>& columns, const CellStore& cells, uint64_t firstRecord,
                  std::string& error) {
  const size_t rows = cells.Rows();
  for (size_t c = 0; c < columns.size(); ++c) {
    ImportColumn& col = columns[c];
    const bool given = col.type >= 0;
    if (!given) col.type = col.guess.Type();
    if (col.type != kDateTimeType) continue;
    col.format = col.guess.Type() == kDateTimeType ? col.guess.DateTimeFormat() : "";
    IO_Datetimes::DateTimeSpec spec;
    spec.Set(col.format);
    col.dates.resize(rows);
    for (size_t r = 0; r < rows; ++r) {
      const std::string_view text = cells.Text(r, c);
      if (cells.Null(r, c) || text.empty()) {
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
  ColumnWriter(MiniFrad& table, const CellStore& cells, uint64_t firstRecord, std::string& error)
      : table_(table), cells_(cells), firstRecord_(firstRecord), error_(error) {}

  bool Fixed(const ImportColumn& col, long c) {
    char* cells = reinterpret_cast<char*>(table_.cTile) + table_.NbRows * table_.ColOffsets[c];
    if (col.type == kDateTimeType) {
      bytestream::EncodeScalarArray(cells, col.dates.data(), col.dates.size());
      return true;
    }
    const int32_t storage = column_types_lookup[col.type].StorageType;
    for (long r = 0; r < table_.NbRows; ++r) {
      const std::string_view text = cells_.Text(r, c);
      const bool null = cells_.Null(r, c) || text.empty();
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
      const std::string_view text = cells_.Text(r, c);
      if (text.size() > limit) {
        error_ = "record " + std::to_string(firstRecord_ + r) + ", column '" + col.name + "': a text of " +
                 std::to_string(text.size()) + " bytes is longer than the " + std::to_string(limit) +
                 " bytes a " + column_types_lookup[col.type].TypeName + " cell holds";
        return false;
      }
      const bool null = cells_.Null(r, c);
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
  const CellStore& cells_;
  uint64_t firstRecord_;
  std::string& error_;
};

// Builds the table from the resolved columns.
bool BuildTable(std::vector<ImportColumn>& columns, const CellStore& cells, const std::string& name,
                uint64_t firstRecord, MiniFrad& table, std::string& error) {
  std::vector<std::string> names;
  std::vector<int32_t> types;
  std::vector<int32_t> sizes;
  uint64_t heapSize = 0;
  const long rows = static_cast<long>(cells.Rows());
  for (size_t c = 0; c < columns.size(); ++c) {
    const ImportColumn& col = columns[c];
    names.push_back(col.name);
    types.push_back(col.type);
    int32_t size = column_types_lookup[col.type].Width;
    if (column_types_lookup[col.type].StorageType == st_text) {
      // A text column's size is its longest text, as the table's own row writer keeps it.
      size = 4;
      for (long r = 0; r < rows; ++r) {
        const size_t length = cells.Null(r, c) ? 1 : cells.Text(r, c).size();
        heapSize += length;
        size = std::max<int32_t>(size, static_cast<int32_t>(std::min<size_t>(length, INT32_MAX)));
      }
    }
    sizes.push_back(size);
  }
  table.New(name);
  table.Set(rows, std::move(names), std::move(types), std::move(sizes));
  if (table.NbRows != rows) {
    error = "cannot reserve the cell storage";
    return false;
  }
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
  ColumnWriter writer(table, cells, firstRecord, error);
  uint64_t heap = 0;
  for (size_t c = 0; c < columns.size(); ++c) {
    const bool text = column_types_lookup[columns[c].type].StorageType == st_text;
    if (!(text ? writer.Text(columns[c], static_cast<long>(c), heap)
               : writer.Fixed(columns[c], static_cast<long>(c))))
      return false;
    columns[c].dates.clear();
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
  std::string error;
  Reader reader;
  {
    InputBytes input;
    if (!input.Open(options.input, error)) return fail(error, 1);
    const std::string_view text = input.View();
    reader.inputSize = text.size();
    reader.lineEnds = CountLineEnds(text);
    reader.types = options.types;
    reader.header = options.header;
    reader.progress = options.progress;
    const CsvSink sink{
        &reader, [](void* r, const CsvField& f) { return static_cast<Reader*>(r)->Field(f); },
        [](void* r) { return static_cast<Reader*>(r)->EndRecord(); },
        [](void* r, size_t done, size_t total) { static_cast<Reader*>(r)->Progress(done, total); }};
    const CsvResult parsed = ParseCsv(text, options.delimiter, sink);
    if (reader.badTypes) return fail(reader.error, 2);
    if (!parsed.ok) return fail(options.input + ": " + (parsed.stopped ? reader.error : parsed.error), 1);
  }
  if (reader.columns.empty()) return fail(options.input + ": no records, so no columns", 1);

  const uint64_t firstRecord = options.header ? 2 : 1;
  if (!ResolveTypes(reader.columns, reader.cells, firstRecord, error))
    return fail(options.input + ": " + error, 1);

  MiniFrad table;
  const std::string name = options.name.empty() ? DefaultName(options.output) : options.name;
  if (!BuildTable(reader.columns, reader.cells, name, firstRecord, table, error))
    return fail(options.input + ": " + error, 1);
  reader.cells.Clear();
  ByteStream stream(false);
  table.AddToByteStream(stream, name);
  if (const StreamFileResult saved = stream.SaveFile(options.output); !saved)
    return fail(options.output + ": " + saved.reason, 1);
  return 0;
}

}  // namespace Vorla
