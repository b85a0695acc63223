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
  // Bytes per row of a column of the known type code `type`.
  static int32_t CellStride(int32_t type) {
    const ColumnTypes& e = column_types_lookup[type];
    return e.StorageType == st_text ? TextStride.first + TextStride.second : e.Width;
  }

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
  // True when the layout fields are what SyncMetadata derives from ColTypes
  // (every code in the catalogue, every column list NbCols long) and cTile
  // holds the NbRows rows they address: only then may cells be addressed
  // through ColOffsets and ColStride without leaving cTile.
  bool LayoutDescribesStorage() const;

  // Set the size of a storage area to exactly `size` bytes. False, and nothing
  // changed, for a read-only table or one without growable storage. False too
  // when the memory or the stream refuses the size: the pointers and sizes
  // then describe the storage that is left (for a file, what the file holds).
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
  bool ValueIsNull(long col, long row) const;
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
  size_t WriteFixedCell(long col, const unsigned char* cell, char* out) const;
  struct Area;
  bool ResizeArea(const Area& area, unsigned long size);

  // ---- Text-to-number conversion (table/cell_input.cpp) ----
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
  // The bytes of the stored table AddToByteStream would write for a table of
  // these columns with `rows` rows and a text heap of `mintSize` bytes, but
  // for the two cell blocks: for a writer that lays the cells into a file
  // itself. False when the sizes do not fit in 64 bits.
  struct StoredFrame {
    std::string head;      // bytes [0, tileAt): up to the "cTile" value
    uint64_t tileAt = 0;   // the cTile value: rows * RowSize bytes
    std::string mintHead;  // the "cMint" record header, right after the cTile value
    uint64_t mintAt = 0;   // the cMint value: mintSize bytes, up to the end
    uint64_t size = 0;     // the whole stream
  };
  bool GetStoredFrame(const std::string& name, int64_t rows, uint64_t mintSize, StoredFrame& out) const;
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
  struct TextSpan;
  TextSpan GetTextSpan(long col, long start, long end) const;
  void CopyViewCells(long start, long rows, ByteStream& stream) const;
  void CopyViewTexts(const TextSpan& span, unsigned char* offsets, uint64_t rows, unsigned char* heap) const;

  // ---- Row and column editing (table/mini_frad_edit.cpp, table/mini_frad_columns.cpp) ----
  // Values arrive as text and are converted to the column's storage class:
  // numbers with ConvertCharsToINT/FLT, DATETIME cells with DetectDatetime; a
  // text that does not convert, and a missing value, store the column's null
  // (the null text in a text column). Every text column keeps its texts in
  // cMint one after the other in row order, the columns' parts not
  // overlapping; these operations rely on that and keep it. Operations with a
  // result refuse a read-only table (false, null). Storage that cannot be had
  // is a failure result, never an exception.
 public:
  // A new in-memory table from a grid of texts: rows[k][j] is the value of
  // column j in row k, missing where rows[k] is shorter. Columns without a
  // name are named "Column<index>". Texts are cut to 65535 bytes; a text
  // column's ColSizes entry becomes its longest text, at least 4. An empty
  // table (not Loaded) when a type code is outside the catalogue or the
  // storage cannot be had.
  static MiniFrad GenMiniFrad(const std::string& name, const std::vector<int32_t>& types,
                              const std::vector<std::vector<std::string>>& rows,
                              std::vector<std::string> names);
  // Appends a row: values[j] for column j, missing beyond the end. A text is
  // cut to its column's ColSizes entry (at most 65535 bytes); the texts of
  // later columns move up in cMint to make room. False, and the table as it
  // was, when the storage cannot grow or does not match the layout.
  bool AddRow(const std::vector<std::string>& values);
  // Appends the column's metadata only; the caller has grown cTile. Nothing
  // happens for a type code outside the catalogue or a row too wide for the
  // 32-bit column offsets.
  void PushColumn(const std::string& name, int32_t type, int32_t size);
  // Adds a column of uninitialised cells at the end of cTile and returns its
  // first cell (a text column: the first offset slot). A text column keeps
  // `size` as its length limit when 0 < size < the type's Width, else the
  // Width. With no rows the column is added and the result is null; null,
  // nothing added, when the storage cannot grow or the type is unknown.
  unsigned char* NewColumn(const std::string& name, int32_t type, int32_t size);
  // Adds a TEXT column holding texts[i] in row i, each cut to the column's
  // limit (`sizeLimit`, see NewColumn); rows beyond the texts hold the null
  // text with `nullFill`, else the empty text. With no rows the column is
  // added and the result is false; when the text heap cannot grow the column
  // is removed again and the result is false.
  bool AddColumn(const std::string& name, const std::vector<std::string>& texts, bool nullFill,
                 int32_t sizeLimit);
  // Add a DATETIME column with format `format`, from datetime64 values
  // (values[0..count-1]) or from texts read with DetectDatetime; rows beyond
  // them hold the null. With no rows the column is added and the result is
  // false.
  bool AddColumnDT(const std::string& name, const int64_t* values, uint64_t count, const std::string& format);
  bool AddColumnDT(const std::string& name, const std::vector<std::string>& texts, const std::string& format);
  // Removes the last column's metadata; the storage is not changed. Nothing
  // happens on a table without columns.
  void PopColumn();
  // Removes the listed columns (duplicates count once) and their cells and
  // texts. False, nothing changed, for a read-only table, an index outside
  // the table, or storage that cannot be resized or does not match the
  // layout. False, the columns removed all the same, when a storage area
  // could not take its new size; no byte is copied past the storage there is.
  bool DeleteColumns(std::vector<long> indices);
  // Empties the table of rows, keeps the columns, and rewrites the metadata
  // records when the table works inside a stream.
  bool DeleteAllRows();
  // Sorts ascending and removes duplicates (instantiated for long).
  template <typename T>
  static void DedupVector(std::vector<T>& values);

 private:
  // Bytes of cTile the layout addresses, NbRows * RowSize; false on overflow.
  bool LayoutTileSize(uint64_t& size) const;
  bool StorageResizable() const;
  // Adds `shift` to the text offsets of rows 0 .. rows - 1 of text column `col`.
  void RebaseTexts(long col, uint64_t shift, int64_t rows);
  bool RebuildTextHeap(const std::vector<bool>& removed);
  void CloseColumnGaps(const std::vector<bool>& removed);
  struct RowTextPlan;
  bool PlanRowTexts(const std::vector<std::string>& values, std::vector<RowTextPlan>& plan,
                    uint64_t& heapSize) const;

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
  void MoveColumnBlocks(int64_t oldRows, int64_t newRows);

  // ---- Combining and deriving tables (table/mini_frad_combine.cpp) ----
  // New tables made of chosen rows, removal of rows in place, and the
  // row-wise concatenation of two tables of the same shape. The results keep
  // each text column's texts packed in row order in cMint. A table whose
  // layout fields do not describe its storage (ColStride, ColOffsets, RowSize
  // other than its ColTypes give, cTileSize other than NbRows * RowSize) or
  // whose texts lie outside cMint is refused: these operations never read or
  // write outside the storage they are given.
 public:
  // A table started with New(name, path) whose row i is this table's row
  // rows[i]; indices may repeat and come in any order. Instantiated for long.
  // Refused (an empty, unloaded table, and no file made) when an index lies
  // outside 0 .. NbRows - 1, `rows` is null while `count` is not 0, or the
  // result's storage cannot be sized (the result is then cleared).
  template <typename T>
  MiniFrad GenerateFromRows(const T* rows, unsigned long count, const std::string& name,
                            const std::string& path) const;
  // GenerateFromRows of the rows whose mask byte is not zero, in order;
  // `mask` holds NbRows bytes (a null mask is refused unless NbRows is 0).
  MiniFrad GenerateFromMask(const bool* mask, const std::string& name, const std::string& path) const;
  // a's ColSizes with every text column's entry raised to b's when larger;
  // empty unless a and b have the same non-zero column count and type codes.
  static std::vector<int32_t> CombineColSizes(const MiniFrad& a, const MiniFrad& b);
  // Writes a's rows followed by b's into `cells`, which must hold
  // (a.NbRows + b.NbRows) * a.RowSize bytes, and each text column's texts
  // (a's range, then b's) into `texts`, which must hold the sum of the two
  // tables' text ranges; that sum never exceeds a.cMintSize + b.cMintSize.
  // False, nothing written, when names, types or formats differ, a layout is
  // refused (see above), a text lies outside its column's range, or the row
  // count would overflow. ColSizes are not compared.
  static bool Combine(const MiniFrad& a, const MiniFrad& b, unsigned char* cells, unsigned char* texts);
  // A new memory table of a's rows then b's, named `name`, whose cMint keeps
  // a.cMintSize + b.cMintSize bytes (the unused tail zeroed). An empty,
  // unloaded table when Combine refuses.
  static MiniFrad CombineToMiniFrad(const MiniFrad& a, const MiniFrad& b, const std::string& name);
  // Removes the listed rows; indices outside the table and repeats are
  // ignored. The column metadata stays; a table working inside its Stream
  // rewrites its metadata records there. False for a read-only or refused
  // table (unchanged), and when the storage cannot be resized to the kept
  // rows: unchanged when the failed resize left the old rows in place, else
  // left without rows rather than pointing at storage that is not there.
  bool DeleteRows(std::vector<long> indices);
  // Writes into `stream` the stored table of first's rows then second's, its
  // cells written in place in the stream's new "cTile" and "cMint" records.
  // False, with nothing written, when Combine would refuse or the stream
  // refuses writes. When first's or second's storage lives in `stream` the
  // records are built aside and then moved in.
  static bool CombineToByteStream(ByteStream& stream, const MiniFrad& first, const MiniFrad& second,
                                  const std::string& name);
};
