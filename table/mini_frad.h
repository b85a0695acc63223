// MiniFrad: the columnar table. A header (name, column and row counts),
// per-column metadata, the fixed-width cell block `cTile` and the text heap
// `cMint`. The two storage areas live in buffers owned by the table, in the
// "cTile" and "cMint" records of a ByteStream, or in two files.
//
// cTile layout, column-major (r a row, c a column):
//   column c fills NbRows * ColStride[c] bytes from NbRows * ColOffsets[c];
//   fixed cell (r, c)   at NbRows * ColOffsets[c] + r * ColStride[c] (4 or 8 bytes);
//   text column: NbRows uint64 cMint offsets from NbRows * ColOffsets[c], then
//                NbRows uint16 lengths from NbRows * (ColOffsets[c] + 8).
// A text is `length` bytes of cMint from its offset, without terminator.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bytestream/byte_stream.h"
#include "datetime/date_time_format.h"
#include "fileio/char_buffer.h"
#include "fileio/file_engine.h"
#include "table/column_format.h"
#include "table/column_types.h"

class MiniFrad {
 public:
  // Widths of a text cell's cMint offset slot and length slot; their sum is
  // the stride of a text column.
  static constexpr std::pair<int32_t, int32_t> TextStride{8, 2};

  // Where cTile and cMint live.
  enum BackingKind : int32_t { kNowhere = 0, kOwnBuffers = 1, kStreamRecords = 2, kFiles = 3 };

  MiniFrad();
  ~MiniFrad() = default;
  MiniFrad(MiniFrad&& other) noexcept;
  MiniFrad& operator=(MiniFrad&& other) noexcept;
  MiniFrad(const MiniFrad&) = delete;
  MiniFrad& operator=(const MiniFrad&) = delete;

  // Back to the empty state. Frees the table's own buffers and closes its
  // files; never frees storage that belongs to a stream.
  void Clear();

  // Loads the table stored in `stream`. With `reference` the cells stay in the
  // stream's records (read-only, nothing copied): the stream must outlive the
  // table's use of them. Without it the table works inside a contiguous
  // stream (sm_buffer, sm_file) or takes its own copy. Returns true when the
  // result is a valid table; on false the table is empty.
  bool Load(ByteStream* stream, bool reference);
  bool FromByteStream(ByteStream& stream) { return Load(&stream, true); }

  // Rebuilds ColStride, ColOffsets, RowSize and DateTimeSpecs from NbCols,
  // ColTypes and ColFormat; resizes ColSizes and ColFormat to NbCols.
  void SyncMetadata();
  bool Validate(bool checkData);

  // Set the size of a storage area to exactly `size` bytes. False, and nothing
  // changed, for a read-only table or one without growable storage.
  bool ResizeCTile(unsigned long size);
  bool ResizeCMint(unsigned long size);

  static void MemCpy(unsigned char* dst, const unsigned char* src, unsigned long length, int);

  // The part of cMint covered by the texts of rows rowA..rowB of text column
  // `col`, as (offset of the first row's text, end of the last row's text).
  // (0, 0) when there is no text storage or `col` is not a text column.
  std::pair<uint64_t, uint64_t> GetCMintRange(unsigned long col, long rowA, long rowB) const;
  std::pair<uint64_t, uint64_t> GetCMintRange(unsigned long col) const {
    return GetCMintRange(col, 0, NbRows - 1);
  }

  // Cell addressing, row first. Null for a row or column outside the table.
  // For a text column `part` 1 selects the length slot, any other the offset.
  unsigned char* GetCTilePtr(long row, long col, int part) const;
  // Start of a text cell's bytes in cMint; sets `length`. The offset is not
  // checked against cMintSize: callers that read the bytes must.
  unsigned char* GetCMintPtr(long row, long col, unsigned short& length) const;

  // Cell values, column first. See table/mini_frad_cells.cpp for the rules.
  bool ToString(long col, long row, std::string& out) const;
  // ToString without a work string. For a text cell `out` views the text
  // where it lies in cMint ("NULL" for the null text); for a number or
  // date-time cell the text is written to `buffer` (kMaxFixedText bytes) and
  // `out` views it there. Returns the storage class, or 0 where ToString
  // fails (column or row outside the table, no storage class, text outside
  // cMint), `out` then unchanged.
  static constexpr size_t kMaxFixedText = IO_Datetimes::DateTimeSpec::kMaxTextLength;
  int32_t ViewCellText(long col, long row, char* buffer, std::string_view& out) const;
  // Renders many cells of one column into the existing strings of `out`
  // (rows[0..count-1], or every row when count < 1). Fails, `out` unchanged,
  // when `out` is too short or a listed row lies outside the table.
  bool ToStringVector(std::vector<std::string>& out, long col, long count, unsigned int* rows) const;
  bool ToDouble(long col, long row, double& out, bool excelDates) const;
  bool ToInt64(long col, long row, long& out, bool excelDates) const;
  bool ToBuffer(long col, long row, AppCore::CharBuffer& out) const;
  bool ValueIsNull(long col, long row);
  std::pair<int64_t, int64_t> GetSize(long firstRow, long lastRow) const;

  void FloatToString(float value, std::string& out, unsigned char minPlaces, unsigned char precision) const;
  void DoubleToString(double value, std::string& out, unsigned char minPlaces, unsigned char precision) const;

  uint64_t cTileSize = 0;
  uint64_t cMintSize = 0;
  unsigned char* cTile = nullptr;  // not owned
  unsigned char* cMint = nullptr;  // not owned
  std::string Name;
  std::string Path;
  int64_t NbCols = 0;
  int64_t NbRows = 0;
  std::vector<std::string> ColNames;
  std::vector<int32_t> ColTypes;
  std::vector<int32_t> ColSizes;
  std::vector<ColumnFormat> ColFormat;
  std::vector<int32_t> ColStride;
  std::vector<int32_t> ColOffsets;
  int64_t RowSize = 0;
  bool Loaded = false;
  bool ReadOnly = false;
  std::vector<IO_Datetimes::DateTimeSpec> DateTimeSpecs;
  int32_t Backing = kNowhere;
  AppCore::CharBuffer cTileBuffer;
  AppCore::CharBuffer cMintBuffer;
  ByteStream* Stream = nullptr;  // not owned
  AppCore::FileEngine cTileFile;
  AppCore::FileEngine cMintFile;

 private:
  // Storage class of column `col`, which must lie inside the table; 0 for a
  // type code outside the catalogue.
  int32_t StorageOf(long col) const {
    const int32_t type = ColTypes[col];
    return IsKnownColumnType(type) ? column_types_lookup[type].StorageType : 0;
  }
  bool ReadHeader(ByteStream& stream);
  void AttachStorage(ByteStream* stream, bool reference);
  bool TextInHeap(uint64_t offset, uint64_t length) const {
    return offset <= cMintSize && length <= cMintSize - offset;
  }
  void TakeOver(MiniFrad& other);
  size_t WriteFixedCell(int32_t storage, long col, const unsigned char* cell, char* out) const;
  struct Area;
  bool ResizeArea(const Area& area, unsigned long size);

  // ---- Text-to-number conversion (table/text_to_number.cpp) ----
 public:
  // Convert the `length` bytes at `text` (no terminator needed, nothing read
  // beyond them) to a number of the destination's type and write it to `dst`.
  // A text that is not exactly one number of that type writes `failure`
  // instead: the caller passes the column's null value. Integers: an optional
  // "-" and decimal digits, within the type's range. Floats: the general
  // decimal form with an optional exponent, or "inf", "infinity", "nan",
  // "nan(...)", correctly rounded; out-of-range magnitudes give an infinity or
  // zero. A null `dst` is left alone.
  template <typename T>
  requires std::same_as<T, int> || std::same_as<T, long>
  static void ConvertCharsToINT(T* dst, const char* text, unsigned long length, const T& failure);
  template <typename T>
  requires std::same_as<T, float> || std::same_as<T, double>
  static void ConvertCharsToFLT(T* dst, const char* text, unsigned long length, const T& failure);

  // ---- Diagnostics (table/table_log.cpp) ----
  // Human-readable descriptions of the table for logs; they print nothing.
  // The header and the derived column layout, one line per list.
  std::string LogInfo() const;
  // A framed dump of the first `maxRows` rows (all when negative), titled
  // `title`; with `details` text cells also show their cMint offset and length.
  std::string LogRows(int32_t maxRows, const std::string& title, bool details) const;

  // ---- Serialization into streams (table/mini_frad_serialize.cpp, table/mini_frad_view.cpp) ----
  // The writers add the records of a stored table to a stream: "Name" (`name`,
  // or Name when `name` is empty), "NbCols", "NbRows", "ColNames", "ColTypes",
  // "ColSizes", "ColFormat" (one nested stream per ColumnFormat), "cTile",
  // "cMint". Load reads them back. A stream that refuses writes (IsView)
  // receives nothing. When the table's cells live in the target stream the
  // records are built aside first, since writing there may move the cells.
 public:
  // Adds the nine records, the cells copied as they are; the table is unchanged.
  void AddToByteStream(ByteStream& stream, const std::string& name) const;
  // A new stream holding the table: in memory when `path` is empty, else laid
  // out in advance in a new file at `path` (sm_file) from PreAllocateInfo;
  // when that file cannot be made the records go into memory instead.
  ByteStream ToByteStream(const std::string& name, const std::string& path) const;
  // (key, type, value size) of the nine records, in writing order, with the
  // value sizes the writers produce for this table.
  std::vector<ByteStream::PreAllocEntry> PreAllocateInfo(const std::string& name) const;
  // Adds a complete stored table of the rows min(rowA, rowB) up to, not
  // including, max(rowA, rowB), both clamped to 0 .. NbRows, plus "ViewStart"
  // (its first row) and "NbRowsTotal" (NbRows). Its text offsets refer to its
  // own "cMint". A table whose layout fields do not describe its storage gives
  // a view without rows.
  void AddViewToByteStream(long rowA, long rowB, ByteStream& stream, const std::string& name) const;
  ByteStream GetViewByteStream(long rowA, long rowB, const std::string& name) const;
  // Writes the metadata records and makes two new "cTile" and "cMint" records
  // of cTileSize and cMintSize bytes the table's storage, unfilled, for the
  // caller to write. The table then has Backing kStreamRecords, no Stream (it
  // cannot resize), and is writable only in a contiguous stream (sm_buffer,
  // sm_file). False, with nothing written, when the table fails
  // Validate(false) or the stream refuses writes; false, the table unchanged,
  // when a storage record cannot be stored. Previous storage is kept.
  bool LinkToByteStream(ByteStream& stream, const std::string& name);
  // For a writable table working inside Stream: rewrites "NbCols" to
  // "ColFormat" there and takes cTile and cMint again from the stream.
  void SyncByteStream();

 private:
  void AddHeaderRecords(ByteStream& stream, const std::string& name, int64_t rows) const;
  void AddColumnRecords(ByteStream& stream, int64_t rows) const;
  bool CellsAddressable() const;
  struct TextSpan;
  TextSpan GetTextSpan(long col, long start, long end) const;
  void CopyViewCells(long start, long rows, ByteStream& stream) const;
  void CopyViewTexts(const TextSpan& span, unsigned char* offsets, uint64_t rows, unsigned char* heap) const;

  // ---- Storage and sizing (table/mini_frad_storage.cpp) ----
  // File-backed storage (Backing kFiles): two files in Path, Name + ".cTile"
  // and Name + ".cMint", holding exactly the cTile and cMint bytes, no header,
  // memory-mapped through cTileFile and cMintFile. The column metadata and
  // NbRows live only in the table. The table never deletes these files.
 public:
  // Starts an empty table in memory (clearing a loaded one): Loaded, no
  // columns, no rows.
  void New(const std::string& name);
  // As New(name), but when `path` names something that exists the storage goes
  // into two new one-byte files there; when a file cannot be made the table
  // falls back to memory. Path is set to a non-empty `path` either way; an
  // empty `path` is New(name) and leaves Path as it was.
  void New(const std::string& name, const std::string& path);
  // Adds `count` rows at the end (their cells unspecified) or removes the last
  // `count` rows, moving every column to its place for the new row count.
  // False, row count unchanged, for a read-only table, a negative count, or
  // when the cell block cannot be resized; false with no rows when the block
  // itself was lost (a storage file that could not be recreated or remapped).
  // cMint is not touched.
  bool IncreaseRows(int64_t count);
  bool DecreaseRows(int64_t count);
  // Memory table: sets Name and Path, touching no file. File-backed table:
  // closes both files, moves them (cTile first) to `newPath` under `newName`,
  // then reopens them whole, read-only when ReadOnly. A failed move throws
  // std::filesystem::filesystem_error. After a failed move or reopen the table
  // keeps its columns but has no rows, in empty memory storage; the files stay
  // wherever they are on disk. Other tables: nothing happens.
  void Rename(const std::string& newName, const std::string& newPath);
  // A writable copy, started with New(name, path), of this table's columns,
  // rows and storage bytes. When the copy's storage cannot hold the bytes it
  // keeps the columns but has no rows, and nothing is copied.
  MiniFrad GenerateCopy(const std::string& name, const std::string& path) const;
  // Defines the table: `rows` rows and min(names, types) columns, sizes cut or
  // padded with 4, empty formats; cTile is sized for the cells, which are not
  // initialised. Starts the table with New(Name, Path) when it is not Loaded.
  // Does nothing for a read-only table, a negative row count, a type code
  // outside the catalogue or a cell block too large to address; when the cell
  // block cannot be sized the columns are set with no rows.
  void Set(int64_t rows, std::vector<std::string> names, std::vector<int32_t> types,
           std::vector<int32_t> sizes);

 private:
  // The storage area has at least `bytes` addressable bytes.
  bool TileHolds(uint64_t bytes) const { return cTileSize >= bytes && (bytes == 0 || cTile != nullptr); }
  bool MintHolds(uint64_t bytes) const { return cMintSize >= bytes && (bytes == 0 || cMint != nullptr); }
  void UseOwnBuffers();
  bool LayoutMatches() const;
  void MoveColumnBlocks(int64_t oldRows, int64_t newRows);
};
