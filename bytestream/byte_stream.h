// ByteStream: the typed key/value record container. Its serialised form, the
// stream layout (stream_format.h), is the table file format and the form of
// every nested stream.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "bytestream/byte_stream_buffer.h"
#include "bytestream/data_type.h"
#include "bytestream/stream_file_result.h"
#include "fileio/char_buffer.h"
#include "fileio/file_engine.h"

// Where the record bytes of a stream live.
enum StorageMode : int {
  sm_view = 0,      // memory owned elsewhere; records are views, writers refuse
  sm_records = 1,   // each record owns a heap block
  sm_buffer = 2,    // one block in stream layout in `Buffer`; records view it
  sm_file = 3,      // one block in stream layout, the mapped file in `Engine`
  sm_external = 4,  // one block of caller memory, laid out once
};

// Ordered records with a key index. A later record with the same key shadows
// an earlier one for the keyed operations; both stay in the stream.
//
// Pointers into record blocks (GetRecord, GetBufferPtr, AddBuffer, ...) stay
// valid until the next write that may move a block. A stream and the views it
// hands out are used by one thread at a time.
class ByteStream {
 public:
  using PreAllocEntry = std::tuple<std::string, ByteStreamDataType, unsigned long>;

  // When true, loading keeps records as views on the loaded bytes and every
  // writer refuses to change the stream.
  bool IsView;
  StorageMode Mode;
  // The contiguous block in sm_buffer.
  AppCore::CharBuffer Buffer;
  // The file read by Read, and the contiguous block (its mapping) in sm_file.
  AppCore::FileEngine Engine;
  std::vector<ByteStreamBuffer> Records;
  // Key (compared as bytes) to the position of the last record with that key.
  std::map<std::string, long> Index;
  // Length of the stream layout of `Records`: 16 + sum(record size + 8).
  unsigned long StreamSize;

  explicit ByteStream(bool isView);
  ~ByteStream() = default;
  // Moves take every member; the source is left an empty stream without
  // buffer or file.
  ByteStream(ByteStream&& other) noexcept;
  ByteStream& operator=(ByteStream&& other) noexcept;
  ByteStream(const ByteStream&) = delete;
  ByteStream& operator=(const ByteStream&) = delete;

  // Drops every record (owned blocks are freed); keeps IsView, Mode, Buffer
  // and Engine. A contiguous block is left as it is.
  void Reset();
  // Reset, then clears Buffer and closes the file in Engine.
  void ClearAll();

  // --- Loading and the stream layout -------------------------------------
  // Replaces the records with those of the `len` bytes at `data`. Null data or
  // fewer than 8 bytes: false, nothing changes. Otherwise the old records are
  // dropped; on a malformed stream the records before the fault stay loaded
  // and the result is false. With IsView the records view `data`, which must
  // then outlive them; otherwise they are copied and Mode becomes sm_records.
  // Reads nothing outside the given bytes.
  bool LoadStream(char* data, unsigned long len);
  // Maps `path` read-only into Engine, whole, and loads it; with IsView the
  // records view the mapping, which the stream keeps open.
  bool Read(const std::string& path);
  // As Read, but prints nothing (nor does the file backend): kFile with the
  // file layer's reason when the file cannot be opened and mapped (an empty
  // file among them), kContent when it holds no valid stream (the records
  // before the fault stay loaded, as with Read).
  StreamFileResult ReadFile(const std::string& path);
  static bool Validate(const std::string& path);
  static bool ValidateStream(char* data, unsigned long len);

  unsigned long GetStreamSize() const { return StreamSize; }
  // The record count; `out` receives the N + 1 positions.
  unsigned long GetPosList(std::vector<unsigned long>& out) const;
  // Writes the stream layout of the records, StreamSize bytes, to `out`.
  void GetStream(char* out) const;

  // --- Key lookups --------------------------------------------------------
  std::string GetRecordKey(unsigned long i) const;
  long GetRecordIndex(const std::string& key) const;
  unsigned long GetRecordValueSize(const std::string& key) const;
  bool HasRecord(const std::string& key) const;
  ByteStreamBuffer* GetRecord(unsigned long i);
  ByteStreamBuffer* GetRecord(const std::string& key);

  // --- Typed getters: false (or null) and `out` unchanged when the key is
  // absent or its record has another type code. -----------------------------
  bool GetBool(const std::string& key, bool& out) const;
  bool GetChar(const std::string& key, char& out) const;
  bool GetInt8(const std::string& key, signed char& out) const;
  bool GetUInt8(const std::string& key, unsigned char& out) const;
  bool GetInt16(const std::string& key, short& out) const;
  bool GetUInt16(const std::string& key, unsigned short& out) const;
  bool GetInt32(const std::string& key, int& out) const;
  bool GetUInt32(const std::string& key, unsigned int& out) const;
  bool GetInt64(const std::string& key, long& out) const;
  bool GetUInt64(const std::string& key, unsigned long& out) const;
  bool GetFloat(const std::string& key, float& out) const;
  bool GetDouble(const std::string& key, double& out) const;

  bool GetString(const std::string& key, std::string& out) const;
  bool GetBuffer(const std::string& key, AppCore::CharBuffer& out) const;
  // `dst` has room for GetRecordValueSize(key) bytes.
  bool GetBuffer(const std::string& key, void* dst) const;
  // The value bytes in place (no copy); null with `size` 0 for an empty value.
  char* GetBufferPtr(const std::string& key, unsigned long& size);

  bool GetInt8Vector(const std::string& key, std::vector<signed char>& out) const;
  bool GetUInt8Vector(const std::string& key, std::vector<unsigned char>& out) const;
  bool GetInt16Vector(const std::string& key, std::vector<short>& out) const;
  bool GetUInt16Vector(const std::string& key, std::vector<unsigned short>& out) const;
  bool GetInt32Vector(const std::string& key, std::vector<int>& out) const;
  bool GetUInt32Vector(const std::string& key, std::vector<unsigned int>& out) const;
  bool GetInt64Vector(const std::string& key, std::vector<long>& out) const;
  bool GetUInt64Vector(const std::string& key, std::vector<unsigned long>& out) const;
  bool GetFloatVector(const std::string& key, std::vector<float>& out) const;
  bool GetDoubleVector(const std::string& key, std::vector<double>& out) const;
  bool GetStringVector(const std::string& key, std::vector<std::string>& out) const;
  bool GetBufferVector(const std::string& key, std::vector<AppCore::CharBuffer>& out) const;
  // Item pointers in place (no copy); an empty item gives null and 0.
  bool GetBufferVector(const std::string& key, std::vector<void*>& ptrs, std::vector<unsigned long>& sizes);

  // Loads the nested stream under `key` (dt_stream, or a dt_buffer holding a
  // valid stream) into `out`. With out.IsView the records view this stream's
  // record, which must outlive them.
  bool GetStream(const std::string& key, ByteStream& out) const;
  // Replaces `out` with the streams of a dt_stream_vector record; each new
  // stream has this stream's IsView.
  bool GetStreamVector(const std::string& key, std::vector<ByteStream>& out) const;

  // --- Writers ------------------------------------------------------------
  // Stores `record` under its key, replacing the indexed record of that key or
  // appending. In sm_buffer and sm_file the bytes are placed in the block;
  // otherwise the block is adopted. `record` is left empty. Null, with nothing
  // changed, when `record` is not well-formed.
  ByteStreamBuffer* AddRecord(ByteStreamBuffer& record);
  // Room for a `size`-byte value under `key` with code `type`: the record's
  // position, or -1.
  long WriteAlloc(const std::string& key, ByteStreamDataType type, unsigned long size);
  bool NewAllocation(const std::string& key, ByteStreamDataType type, unsigned long size);
  bool ResizeAllocation(long index, ByteStreamDataType type, unsigned long size);
  void CopyEntry(ByteStream& source, const std::string& key);

  void AddBool(const std::string& key, const bool& value);
  void AddChar(const std::string& key, const char& value);
  void AddInt8(const std::string& key, const signed char& value);
  void AddUInt8(const std::string& key, const unsigned char& value);
  void AddInt16(const std::string& key, const short& value);
  void AddUInt16(const std::string& key, const unsigned short& value);
  void AddInt32(const std::string& key, const int& value);
  void AddUInt32(const std::string& key, const unsigned int& value);
  void AddInt64(const std::string& key, const long& value);
  void AddUInt64(const std::string& key, const unsigned long& value);
  void AddFloat(const std::string& key, const float& value);
  void AddDouble(const std::string& key, const double& value);
  void AddString(const std::string& key, const std::string& text);
  void AddBuffer(const std::string& key, const AppCore::CharBuffer& buffer);
  void AddBuffer(const std::string& key, const void* data, unsigned long length);
  // A dt_buffer record of `size` uninitialised bytes; returns its first value
  // byte, null when IsView.
  char* AddBuffer(const std::string& key, unsigned long size);

  // --- Contiguous layout --------------------------------------------------
  // Lays out the entries (key, code, value size) as one block in stream
  // layout: in Buffer (sm_buffer) when `path` is empty, else in a new mapped
  // file at `path` (sm_file). False when IsView or the file cannot be made.
  bool PreAllocate(const std::vector<PreAllocEntry>& entries, const std::string& path);

  // --- Vector records -----------------------------------------------------
  // Writers of 1-D vectors (codes 18-28, in the order below), 2-D vectors
  // (codes 35-45) and byte-block vectors (code 55); value layouts in
  // vector_format.h and item_table.h. In sm_buffer and sm_file the record is
  // allocated at its exact size in the block and written in place; otherwise,
  // or when that fails, an owned record is stored. Nothing happens when IsView.
  void AddInt8Vector(const std::string& key, const std::vector<signed char>& values);
  void AddUInt8Vector(const std::string& key, const std::vector<unsigned char>& values);
  void AddInt16Vector(const std::string& key, const std::vector<short>& values);
  void AddUInt16Vector(const std::string& key, const std::vector<unsigned short>& values);
  void AddInt32Vector(const std::string& key, const std::vector<int>& values);
  void AddUInt32Vector(const std::string& key, const std::vector<unsigned int>& values);
  void AddInt64Vector(const std::string& key, const std::vector<long>& values);
  void AddUInt64Vector(const std::string& key, const std::vector<unsigned long>& values);
  void AddFloatVector(const std::string& key, const std::vector<float>& values);
  void AddDoubleVector(const std::string& key, const std::vector<double>& values);
  void AddStringVector(const std::string& key, const std::vector<std::string>& values);
  void AddInt8Vector2D(const std::string& key, const std::vector<std::vector<signed char>>& rows);
  void AddUInt8Vector2D(const std::string& key, const std::vector<std::vector<unsigned char>>& rows);
  void AddInt16Vector2D(const std::string& key, const std::vector<std::vector<short>>& rows);
  void AddUInt16Vector2D(const std::string& key, const std::vector<std::vector<unsigned short>>& rows);
  void AddInt32Vector2D(const std::string& key, const std::vector<std::vector<int>>& rows);
  void AddUInt32Vector2D(const std::string& key, const std::vector<std::vector<unsigned int>>& rows);
  void AddInt64Vector2D(const std::string& key, const std::vector<std::vector<long>>& rows);
  void AddUInt64Vector2D(const std::string& key, const std::vector<std::vector<unsigned long>>& rows);
  void AddFloatVector2D(const std::string& key, const std::vector<std::vector<float>>& rows);
  void AddDoubleVector2D(const std::string& key, const std::vector<std::vector<double>>& rows);
  void AddStringVector2D(const std::string& key, const std::vector<std::vector<std::string>>& rows);
  // Item i is `sizes[i]` bytes at `ptrs[i]` (which may be null for size 0).
  // Nothing is written when the two differ in length.
  void AddBufferVector(const std::string& key, const std::vector<void*>& ptrs,
                       const std::vector<unsigned long>& sizes);

  // 2-D getters, codes 35-45: false with `out` unchanged when the key is
  // absent or has another code; false with `out` emptied when the value is
  // malformed (ByteStreamBuffer::GetVector2DValue).
  bool GetInt8Vector2D(const std::string& key, std::vector<std::vector<signed char>>& out) const;
  bool GetUInt8Vector2D(const std::string& key, std::vector<std::vector<unsigned char>>& out) const;
  bool GetInt16Vector2D(const std::string& key, std::vector<std::vector<short>>& out) const;
  bool GetUInt16Vector2D(const std::string& key, std::vector<std::vector<unsigned short>>& out) const;
  bool GetInt32Vector2D(const std::string& key, std::vector<std::vector<int>>& out) const;
  bool GetUInt32Vector2D(const std::string& key, std::vector<std::vector<unsigned int>>& out) const;
  bool GetInt64Vector2D(const std::string& key, std::vector<std::vector<long>>& out) const;
  bool GetUInt64Vector2D(const std::string& key, std::vector<std::vector<unsigned long>>& out) const;
  bool GetFloatVector2D(const std::string& key, std::vector<std::vector<float>>& out) const;
  bool GetDoubleVector2D(const std::string& key, std::vector<std::vector<double>>& out) const;
  bool GetStringVector2D(const std::string& key, std::vector<std::vector<std::string>>& out) const;

  // --- Diagnostic dump ----------------------------------------------------
  // Print to standard output; records that are not well-formed print nothing.
  // One line per record: type name, key, value size and record size.
  void LogInfo() const;
  // LogRecord for every record in stream order.
  void LogRecords(int indent, bool compact) const;
  // The record and its value, or the records of a nested stream (dt_stream)
  // or of each stream of a dt_stream_vector, indented 4 more spaces. The
  // nested streams are read from `record` itself.
  void LogRecord(const ByteStreamBuffer& record, int indent, bool compact) const;

  // --- Nested streams, copies, views and pre-allocation -------------------
  // Write `stream`'s layout as one dt_stream record, or the streams as one
  // dt_stream_vector record (item table, item_table.h). A source that is this
  // stream, or that holds view records (which may point into this stream's
  // storage), is serialised into a temporary first.
  void AddStream(const std::string& key, const ByteStream& stream);
  void AddStreamVector(const std::string& key, std::vector<ByteStream>& streams);
  // An independent deep copy in sm_records. Throws std::bad_alloc when the
  // serialised stream cannot be held in memory.
  ByteStream GetCopy() const;
  // Copies the serialised bytes offset .. offset + n - 1 to `dst`, taken from
  // the position table and the records in place. Bytes asked for past the end
  // of the stream are not written.
  void GetStreamView(char* dst, unsigned long offset, unsigned long n) const;
  // Lays out the entries in the `capacity` bytes at `memory` (sm_external);
  // the memory must outlive the records. False when IsView or when the
  // layout does not fit.
  bool PreAllocate(const std::vector<PreAllocEntry>& entries, char* memory, unsigned long& capacity);
  // The layout plan of `entries`: entries with code dt_none, a code above
  // dt_json, an empty key or an empty value are left out; a repeated key takes
  // the later code and size at the first place. Returns the total stream
  // length, or 0 (with empty outputs) when the plan does not fit in 64 bits.
  static unsigned long GetPreAllocateDetails(const std::vector<PreAllocEntry>& entries,
                                             std::vector<std::string>& keys,
                                             std::vector<ByteStreamDataType>& types,
                                             std::vector<unsigned long>& recordSizes,
                                             std::vector<unsigned long>& positions);
  static unsigned long GetPreAllocateSize(const std::vector<PreAllocEntry>& entries);

  // --- Saving, compression and opening ------------------------------------
  // The compressed form (compressed_format.h) is an 8-byte uncompressed
  // length and one zlib stream. File failures print "Failed to create new
  // file: %s\n" or "Failed to open file: %s\n", codec failures "Failed to
  // (un)compress ByteStream with error: %s\n", on standard output.
  //
  // Save and SaveCompressed leave the stream unchanged. They write the file
  // all or nothing (WriteFileAtomically): a new file beside `path`, renamed
  // over it once complete, so a failure leaves what was at `path` as it was
  // and records viewing a file this stream has mapped stay valid. An opened
  // stream whose file already holds it is only flushed by Save.
  //
  // SaveFile, SaveCompressedFile and ReadCompressedFile print nothing of
  // their own (the mapped file backend still reports a failed system call on
  // standard error) and return why they failed; Save, SaveCompressed and ReadCompressed call them
  // and print the lines above.
  //
  // SaveFile writes the stream layout piece by piece (GetStreamView), never
  // gathering a large stream whole in memory.
  StreamFileResult SaveFile(const std::string& path);
  void Save(const std::string& path);
  // Compresses in memory first: a codec failure (kCodec) creates no file.
  StreamFileResult SaveCompressedFile(const std::string& path) const;
  void SaveCompressed(const std::string& path);
  // Room GetCompressedStream needs: the codec's bound for StreamSize, plus 8.
  unsigned long GetCompressedSize() const;
  // Writes the compressed form to `out`; its length, or 0 on failure.
  unsigned long GetCompressedStream(unsigned char* out) const;
  // The uncompressed length in the first 8 bytes of a compressed form.
  unsigned long GetUncompressedSize(unsigned char* data) const;
  // Decompresses into a new block that becomes `Buffer`, then loads it like
  // LoadStream (with IsView the records view `Buffer`). When the data cannot
  // be decompressed, including a declared length it cannot expand to (checked
  // before allocating), or holds fewer than 8 bytes, the records and `Buffer`
  // are untouched.
  void LoadCompressedStream(unsigned char* data, unsigned long len);
  // Maps the compressed file at `path` read-only and loads it as
  // LoadCompressedStream does. Fails with kFile when the file cannot be
  // opened and mapped, kCodec when it cannot be decompressed (the records and
  // `Buffer` untouched), kContent when it or its decompressed bytes are
  // shorter than 8 bytes (untouched too) or are a malformed stream (loaded as
  // far as LoadStream goes).
  StreamFileResult ReadCompressedFile(const std::string& path);
  void ReadCompressed(const std::string& path);
  // Opens `path` for in-place editing (sm_file): every later write resizes
  // and rewrites the mapped file, which always holds the current stream. A
  // missing path is created as an empty stream. With IsView it is Read. False
  // when the file cannot be opened or is not exactly the layout of its
  // records; the stream is then empty, in sm_records, without a file.
  // Throws std::filesystem::filesystem_error when the path's status cannot
  // be queried.
  bool Open(const std::string& path);

 private:
  // Before the engine opens another file: drops the records that view its
  // mapping, and ends sm_file.
  void LetGoOfFile();
  const ByteStreamBuffer* Find(const std::string& key) const;
  const ByteStreamBuffer* FindTyped(const std::string& key, ByteStreamDataType type) const;
  bool ViewsInto(const char* begin, unsigned long size) const;

  template <typename T>
  bool GetScalar(const std::string& key, ByteStreamDataType type, T& out) const;
  template <typename T>
  bool GetScalarVector(const std::string& key, ByteStreamDataType type, std::vector<T>& out) const;

  ByteStreamBuffer* AdoptRecord(ByteStreamBuffer& record);
  long Allocate(const std::string& key, ByteStreamDataType type, unsigned long size);
  bool AppendRecord(const std::string& key, ByteStreamDataType type, unsigned long size);
  bool ResizeRecord(long index, ByteStreamDataType type, unsigned long size);
  char* AddValue(const std::string& key, ByteStreamDataType type, const void* data, unsigned long size);

  // The contiguous block of sm_buffer and sm_file (byte_stream_block.cpp).
  bool IsContiguous() const { return Mode == sm_buffer || Mode == sm_file; }
  char* BlockData() const;
  unsigned long BlockSize() const;
  bool BlockHoldsRecords() const;
  bool ResizeBlock(unsigned long size);
  void PointRecordsAt(const std::vector<unsigned long>& positions);
  void RecoverBlock(const std::vector<unsigned long>& positions);
  // Compression without printing (byte_stream_compress.cpp): the codec's
  // error text, or null with the compressed form's length in `length`.
  const char* CompressInto(unsigned char* out, unsigned long& length) const;
  // Decompresses the compressed form of `len` (at least 8) bytes at `data`
  // into a new `block`: the codec's error text, or null.
  static const char* DecompressInto(const unsigned char* data, unsigned long len, AppCore::CharBuffer& block);
  // Loads a decompressed `block` and keeps it as `Buffer`. False with nothing
  // changed when it holds fewer than 8 bytes; false after loading what
  // LoadStream could when it is malformed.
  bool AdoptDecompressed(AppCore::CharBuffer&& block);
  bool AppendInBlock(const std::string& key, ByteStreamDataType type, unsigned long size);
  bool ResizeInBlock(long index, ByteStreamDataType type, unsigned long size);

  // Nested stream writers (byte_stream_nested.cpp): stores a `size`-byte value
  // that `encode` writes, in place, or through a temporary when `staged`.
  template <typename Encode>
  void AddEncoded(const std::string& key, ByteStreamDataType type, unsigned long size, bool staged,
                  const Encode& encode);
};
