// Builds stored tables for tests, fuzz seeds and benchmarks with the plain
// ByteStream writers: the records "Name", "NbCols", "NbRows", "ColNames",
// "ColTypes", "ColSizes", "ColFormat", "cTile" and "cMint", with the cells
// laid out column-major (text columns: uint64 offsets, then uint16 lengths;
// each text column's texts appended to cMint in row order). The table's own
// writers are not used, so that tests of loading do not rest on them.
// Header-only so that programs outside the test binary can use it.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bytestream/byte_stream.h"
#include "bytestream/coding.h"

namespace testsupport {

class TableBuilder {
 public:
  // A text cell holding one zero byte is the null text.
  static std::string NullText() { return std::string(1, '\0'); }

  explicit TableBuilder(int64_t rows) : rows_(rows) {}

  TableBuilder& Int32(const std::string& name, const std::vector<int32_t>& cells, int32_t type = 2) {
    return Fixed(name, type, cells);
  }
  TableBuilder& Int64(const std::string& name, const std::vector<int64_t>& cells, int32_t type = 3) {
    return Fixed(name, type, cells);
  }
  TableBuilder& DateTime(const std::string& name, const std::vector<int64_t>& cells,
                         const std::string& format) {
    Fixed(name, 20, cells);
    columns_.back().format = format;
    return *this;
  }
  TableBuilder& Float(const std::string& name, const std::vector<float>& cells) {
    return Fixed(name, 4, cells);
  }
  TableBuilder& Double(const std::string& name, const std::vector<double>& cells, int32_t type = 5) {
    return Fixed(name, type, cells);
  }
  TableBuilder& Text(const std::string& name, const std::vector<std::string>& cells, int32_t type = 6) {
    columns_.push_back({name, type, "", true, {}, cells});
    return *this;
  }
  // A column without cells (types 0 DROP and 1 NULL).
  TableBuilder& Classless(const std::string& name, int32_t type = 1) {
    columns_.push_back({name, type, "", false, {}, {}});
    return *this;
  }

  // Write "ColFormat" as the older list of format codes instead of streams.
  TableBuilder& FormatsAsList() {
    formatsAsList_ = true;
    return *this;
  }

  // Adds the nine table records to `stream`; the cells are laid out straight
  // into the "cTile" and "cMint" records.
  void AddRecords(ByteStream& stream, const std::string& name = "table") const {
    std::vector<std::string> names;
    std::vector<int> types;
    std::vector<int> sizes;
    std::vector<std::string> codes;
    std::vector<ByteStream> formats;
    uint64_t tileSize = 0;
    uint64_t mintSize = 0;
    for (const Column& col : columns_) {
      names.push_back(col.name);
      types.push_back(col.type);
      sizes.push_back(col.text ? 4096 : col.width);
      codes.push_back(col.format);
      formats.push_back(FormatStream(col));
      tileSize += col.fixed.size() + 10 * col.texts.size();
      for (const std::string& text : col.texts) mintSize += text.size();
    }
    stream.AddString("Name", name);
    stream.AddInt64("NbCols", static_cast<long>(columns_.size()));
    stream.AddInt64("NbRows", static_cast<long>(rows_));
    stream.AddStringVector("ColNames", names);
    stream.AddInt32Vector("ColTypes", types);
    stream.AddInt32Vector("ColSizes", sizes);
    if (formatsAsList_) {
      stream.AddStringVector("ColFormat", codes);
    } else {
      stream.AddStreamVector("ColFormat", formats);
    }
    stream.AddBuffer("cTile", tileSize);
    stream.AddBuffer("cMint", mintSize);
    unsigned long size = 0;
    char* tile = reinterpret_cast<char*>(stream.GetBufferPtr("cTile", size));
    char* mint = reinterpret_cast<char*>(stream.GetBufferPtr("cMint", size));
    Layout(tile, mint);
  }

  // The whole table file: a stream holding only the table records.
  std::string FileBytes(const std::string& name = "table") const {
    ByteStream stream(false);
    AddRecords(stream, name);
    std::string bytes(stream.GetStreamSize(), '\0');
    stream.GetStream(bytes.data());
    return bytes;
  }

 private:
  struct Column {
    std::string name;
    int32_t type;
    std::string format;
    bool text;
    std::string fixed;               // fixed cells: the packed little-endian values
    std::vector<std::string> texts;  // text cells
    int32_t width = 0;
  };

  // The stream of one column's format records.
  static ByteStream FormatStream(const Column& col) {
    ByteStream format(false);
    format.AddString("Code", col.format);
    format.AddString("Formula", "");
    format.AddInt32Vector("Theme", {});
    format.AddString("Reference", "");
    format.AddString("DisplayName", col.name);
    return format;
  }

  void Layout(char* tile, char* mint) const {
    uint64_t mintUsed = 0;
    for (const Column& col : columns_) {
      if (!col.fixed.empty()) std::memcpy(tile, col.fixed.data(), col.fixed.size());
      tile += col.fixed.size();
      char* lengths = tile + 8 * col.texts.size();
      for (const std::string& text : col.texts) {
        bytestream::EncodeFixed64(tile, mintUsed);
        bytestream::EncodeScalar(lengths, static_cast<uint16_t>(text.size()));
        if (!text.empty()) std::memcpy(mint + mintUsed, text.data(), text.size());
        tile += 8;
        lengths += 2;
        mintUsed += text.size();
      }
      tile = lengths;
    }
  }

  template <typename T>
  TableBuilder& Fixed(const std::string& name, int32_t type, const std::vector<T>& cells) {
    Column col{name, type, "", false, std::string(cells.size() * sizeof(T), '\0'), {}, sizeof(T)};
    bytestream::EncodeScalarArray(col.fixed.data(), cells.data(), cells.size());
    columns_.push_back(std::move(col));
    return *this;
  }

  int64_t rows_;
  bool formatsAsList_ = false;
  std::vector<Column> columns_;
};

}  // namespace testsupport
