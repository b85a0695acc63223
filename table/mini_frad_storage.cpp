// MiniFrad storage and sizing: starting a table in memory or in two mapped
// files, defining its columns and row count, and growing or shrinking the row
// count with every column block moved to its place.
#include <algorithm>
#include <cstring>
#include <filesystem>

#include "table/mini_frad.h"

namespace {

// Path of one storage file: `dir` joined with `name` + `suffix`.
std::string StorageFilePath(const std::string& dir, const std::string& name, const char* suffix) {
  return (std::filesystem::path(dir) / (name + suffix)).string();
}

// Path and byte count of the file open in an engine's active backend.
const std::string& ActiveFilePath(const AppCore::FileEngine& file) {
  return file.UseMemoryMap ? file.Mapped.FilePath : file.Basic.FilePath;
}
uint64_t ActiveSize(const AppCore::FileEngine& file) {
  return file.UseMemoryMap ? file.Mapped.Size : file.Basic.Size;
}

}  // namespace

// The table's storage becomes its own (empty or not) buffers.
void MiniFrad::UseOwnBuffers() {
  Backing = kOwnBuffers;
  cTile = reinterpret_cast<unsigned char*>(cTileBuffer.Data);
  cTileSize = cTileBuffer.Size;
  cMint = reinterpret_cast<unsigned char*>(cMintBuffer.Data);
  cMintSize = cMintBuffer.Size;
}

void MiniFrad::New(const std::string& name) {
  std::string newName = name;  // `name` may be this table's own Name
  if (Loaded) Clear();
  Name = std::move(newName);
  Loaded = true;
  UseOwnBuffers();
}

void MiniFrad::New(const std::string& name, const std::string& path) {
  if (path.empty()) {
    New(name);
    return;
  }
  std::string newName = name;
  std::string newPath = path;
  if (Loaded) Clear();
  Name = std::move(newName);
  Path = std::move(newPath);
  UseOwnBuffers();

  std::error_code ec;
  if (std::filesystem::exists(std::filesystem::status(Path, ec))) {
    cTileFile.SetEngine(true);
    cMintFile.SetEngine(true);
    // When only the cMint file fails, the cTile file stays created and open.
    if (cTileFile.NewFile(StorageFilePath(Path, Name, ".cTile"), 1) &&
        cMintFile.NewFile(StorageFilePath(Path, Name, ".cMint"), 1)) {
      Backing = kFiles;
      cTile = reinterpret_cast<unsigned char*>(cTileFile.Data);
      cTileSize = ActiveSize(cTileFile);
      cMint = reinterpret_cast<unsigned char*>(cMintFile.Data);
      cMintSize = ActiveSize(cMintFile);
    }
  }
  Loaded = true;
}

void MiniFrad::Set(int64_t rows, std::vector<std::string> names, std::vector<int32_t> types,
                   std::vector<int32_t> sizes) {
  if (ReadOnly || rows < 0) return;
  const size_t cols = std::min(names.size(), types.size());
  // Check the shape before anything changes: known type codes, 32-bit column
  // offsets, and a cell block size that does not wrap.
  int64_t rowSize = 0;
  for (size_t c = 0; c < cols; ++c) {
    if (!IsKnownColumnType(types[c])) return;
    rowSize += CellStride(types[c]);
    if (rowSize > INT32_MAX) return;
  }
  uint64_t tileBytes = 0;
  if (__builtin_mul_overflow(static_cast<uint64_t>(rows), static_cast<uint64_t>(rowSize), &tileBytes)) return;

  if (!Loaded) New(Name, Path);
  // No rows are claimed until the cell block holds them.
  NbRows = 0;
  NbCols = static_cast<int64_t>(cols);
  // Lists longer than the column count would misname later columns.
  names.resize(cols);
  types.resize(cols);
  sizes.resize(cols, 4);
  ColNames = std::move(names);
  ColTypes = std::move(types);
  ColSizes = std::move(sizes);
  ColFormat.assign(cols, ColumnFormat());
  SyncMetadata();
  ResizeCTile(tileBytes);
  if (TileHolds(tileBytes)) NbRows = rows;
}

// Moves every column block from its place for `oldRows` rows to its place for
// `newRows` rows. A text column is two sub-blocks: its cMint offsets (8 bytes
// per row) and then its lengths (2 bytes per row). Growing moves blocks toward
// higher addresses, so it runs from the last block to the first; shrinking
// runs from the first to the last. Either way no block is overwritten before
// it has moved. Shrinking copies each whole old block: rows beyond the new
// count are overwritten by the next block or cut off by the caller's resize.
void MiniFrad::MoveColumnBlocks(int64_t oldRows, int64_t newRows) {
  struct Piece {
    int64_t rowOffset;  // offset of the block for one row
    int64_t width;      // bytes per row
  };
  std::vector<Piece> pieces;
  for (int64_t c = 0; c < NbCols; ++c) {
    if (StorageOf(c) == st_text) {
      pieces.push_back({ColOffsets[c], TextStride.first});
      pieces.push_back({ColOffsets[c] + TextStride.first, TextStride.second});
    } else {
      pieces.push_back({ColOffsets[c], ColStride[c]});
    }
  }
  auto move = [&](const Piece& p) {
    const auto length = static_cast<size_t>(oldRows * p.width);
    if (length != 0) std::memmove(cTile + newRows * p.rowOffset, cTile + oldRows * p.rowOffset, length);
  };
  if (newRows > oldRows) {
    std::for_each(pieces.rbegin(), pieces.rend(), move);
  } else {
    std::for_each(pieces.begin(), pieces.end(), move);
  }
}

bool MiniFrad::IncreaseRows(int64_t count) {
  if (ReadOnly || count < 0 || !LayoutDescribesStorage()) return false;
  const int64_t oldRows = NbRows;
  int64_t newRows = 0;
  uint64_t tileBytes = 0;
  if (__builtin_add_overflow(oldRows, count, &newRows) ||
      __builtin_mul_overflow(static_cast<uint64_t>(newRows), static_cast<uint64_t>(RowSize), &tileBytes)) {
    return false;
  }
  // The new size follows from the row count, not from cTileSize: a storage
  // file never shrinks below one byte, which an empty table must not carry
  // into its grown block.
  if (!ResizeCTile(tileBytes) || !TileHolds(tileBytes)) {
    // A file that grew but could not be remapped has lost its block: the old
    // rows cannot be counted in it either.
    if (!TileHolds(static_cast<uint64_t>(oldRows) * static_cast<uint64_t>(RowSize))) NbRows = 0;
    return false;
  }
  NbRows = newRows;
  if (oldRows != 0) MoveColumnBlocks(oldRows, newRows);
  return true;
}

bool MiniFrad::DecreaseRows(int64_t count) {
  if (ReadOnly || count < 0 || !LayoutDescribesStorage()) return false;
  const int64_t oldRows = NbRows;
  uint64_t oldBytes = 0;
  if (__builtin_mul_overflow(static_cast<uint64_t>(oldRows), static_cast<uint64_t>(RowSize), &oldBytes)) {
    return false;
  }
  if (count >= oldRows) {
    NbRows = 0;
    if (ResizeCTile(0)) return true;
    // The old rows come back only if their cells are still there: a file
    // that could not be recreated leaves no block at all.
    if (TileHolds(oldBytes)) NbRows = oldRows;
    return false;
  }
  // The blocks are read where the old row count puts them.
  if (!TileHolds(oldBytes)) return false;
  const int64_t newRows = oldRows - count;
  MoveColumnBlocks(oldRows, newRows);
  NbRows = newRows;
  const auto tileBytes = static_cast<uint64_t>(newRows) * static_cast<uint64_t>(RowSize);
  ResizeCTile(tileBytes);
  // A shrink that lost the block (a failed remap) leaves no rows to claim.
  if (TileHolds(tileBytes)) return true;
  NbRows = 0;
  return false;
}

void MiniFrad::Rename(const std::string& newName, const std::string& newPath) {
  if (Backing == kOwnBuffers) {
    Name = newName;
    Path = newPath;
    return;
  }
  if (Backing != kFiles) return;
  std::string name = newName;  // the arguments may be this table's own fields
  std::string path = newPath;
  const std::string oldTile = ActiveFilePath(cTileFile);
  const std::string oldMint = ActiveFilePath(cMintFile);
  const int64_t rows = NbRows;
  const uint64_t tileBytes = cTileSize;
  const uint64_t mintBytes = cMintSize;

  // The mappings go now. Until both files are back the table addresses
  // nothing: no rows, empty memory storage. A move that throws, or a reopen
  // that fails, leaves it so.
  cTileFile.ClearAll();
  cMintFile.ClearAll();
  NbRows = 0;
  UseOwnBuffers();

  const std::string tilePath = StorageFilePath(path, name, ".cTile");
  const std::string mintPath = StorageFilePath(path, name, ".cMint");
  std::filesystem::rename(oldTile, tilePath);
  std::filesystem::rename(oldMint, mintPath);
  Name = std::move(name);
  Path = std::move(path);

  // The files are binary: a first cell may look like a byte-order mark, so
  // they are taken whole. They must come back exactly as large as they were.
  const char* access = ReadOnly ? "r" : "w";
  if (!cTileFile.OpenFileWhole(tilePath, access) || !cMintFile.OpenFileWhole(mintPath, access) ||
      ActiveSize(cTileFile) != tileBytes || ActiveSize(cMintFile) != mintBytes) {
    cTileFile.ClearAll();
    cMintFile.ClearAll();
    return;
  }
  Backing = kFiles;
  cTile = reinterpret_cast<unsigned char*>(cTileFile.Data);
  cTileSize = tileBytes;
  cMint = reinterpret_cast<unsigned char*>(cMintFile.Data);
  cMintSize = mintBytes;
  NbRows = rows;
}

MiniFrad MiniFrad::GenerateCopy(const std::string& name, const std::string& path) const {
  MiniFrad copy;
  copy.New(name, path);
  copy.NbCols = NbCols;
  copy.NbRows = NbRows;
  copy.ColNames = ColNames;
  copy.ColTypes = ColTypes;
  copy.ColSizes = ColSizes;
  copy.ColStride = ColStride;
  copy.ColOffsets = ColOffsets;
  copy.ColFormat = ColFormat;
  copy.RowSize = RowSize;
  copy.DateTimeSpecs = DateTimeSpecs;

  // Bytes go over only where both this table and the copy hold them.
  const bool tile = copy.ResizeCTile(cTileSize) && copy.TileHolds(cTileSize) && TileHolds(cTileSize);
  const bool mint = copy.ResizeCMint(cMintSize) && copy.MintHolds(cMintSize) && MintHolds(cMintSize);
  if (tile && mint) {
    MemCpy(copy.cTile, cTile, cTileSize, 0);
    MemCpy(copy.cMint, cMint, cMintSize, 0);
  } else {
    copy.NbRows = 0;
  }
  return copy;
}
