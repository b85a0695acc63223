// Fuzzes the CSV reader. The first byte picks the delimiter, the second the piece size; the
// rest is the text. Besides memory faults, the harness stops when a field views bytes outside
// the input without having doubled quotes, when the pieces of SplitCsvRecords do not tile the
// text, when parsing the pieces in order gives other records or another first failure than
// parsing the whole text, or when records written back with AppendCsvField read differently
// (with a delimiter that cannot spell a byte-order mark).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "rowformat/csv_field.h"
#include "vorla/import/csv_reader.h"

namespace {

constexpr size_t kMaxInput = 1 << 16;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

struct Field {
  std::string text;
  bool present;
  bool operator==(const Field&) const = default;
};
using Records = std::vector<std::vector<Field>>;

struct Collected {
  std::string_view input;
  Records records{{}};
};

// What parsing gives, a failure as its reason and its record counted over the pieces before
// it.
struct Outcome {
  Records records;
  bool ok = true;
  std::string error;
  uint64_t errorRecord = 0;
  bool operator==(const Outcome&) const = default;
};

bool OnField(void* context, const Vorla::InputField& field) {
  auto* collected = static_cast<Collected*>(context);
  const char* begin = collected->input.data();
  const char* end = begin + collected->input.size();
  const bool inInput = field.text.data() >= begin && field.text.data() <= end;
  // A view into the input stays within it; only a field with doubled quotes is a copy.
  if (inInput) FUZZ_CHECK(field.text.size() <= static_cast<size_t>(end - field.text.data()));
  if (!inInput) FUZZ_CHECK(field.text.find('"') != std::string_view::npos);
  if (!field.present) FUZZ_CHECK(field.text.empty());
  collected->records.back().push_back({std::string(field.text), field.present});
  return true;
}

bool OnRecord(void* context) {
  static_cast<Collected*>(context)->records.emplace_back();
  return true;
}

Outcome ParsePieces(const std::vector<std::string_view>& pieces, char delimiter) {
  Outcome out;
  uint64_t before = 0;
  for (size_t i = 0; i < pieces.size(); ++i) {
    Collected collected{pieces[i]};
    const Vorla::FieldSink sink{&collected, OnField, OnRecord};
    const Vorla::ReadResult result = Vorla::ParseCsv(pieces[i], delimiter, sink, i == 0);
    collected.records.pop_back();
    FUZZ_CHECK(!result.stopped);
    FUZZ_CHECK(result.records == collected.records.size());
    out.records.insert(out.records.end(), collected.records.begin(), collected.records.end());
    if (!result.status) {
      const Vorla::Failure& failure = result.status.Error();
      FUZZ_CHECK(!failure.why.empty());
      FUZZ_CHECK(failure.where.unit == Vorla::Place::Unit::kRecord && failure.where.number == result.records + 1);
      out.ok = false;
      out.error = failure.why;
      out.errorRecord = before + failure.where.number;
      return out;
    }
    before += result.records;
  }
  return out;
}

void CheckPieces(std::string_view text, const std::vector<std::string_view>& pieces, size_t pieceBytes) {
  const char* next = text.data();
  for (size_t i = 0; i < pieces.size(); ++i) {
    FUZZ_CHECK(pieces[i].data() == next && !pieces[i].empty());
    next += pieces[i].size();
    if (i + 1 < pieces.size()) FUZZ_CHECK(pieces[i].size() >= pieceBytes && pieces[i].back() == '\n');
  }
  FUZZ_CHECK(next == text.data() + text.size());
}

// Writes the records back (an absent field as nothing) for reading again.
std::string Write(const Records& records, char delimiter) {
  std::string text;
  for (const auto& record : records) {
    for (size_t i = 0; i < record.size(); ++i) {
      if (i > 0) text += delimiter;
      if (record[i].present) RowFormat::AppendCsvField(text, record[i].text, delimiter);
    }
    text += '\n';
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > kMaxInput) return 0;
  const char delimiter = static_cast<char>(data[0]);
  const size_t pieceBytes = data[1] % 32;
  const std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);

  if (delimiter == '"' || delimiter == '\r' || delimiter == '\n') {
    const Vorla::FieldSink sink{nullptr, OnField, OnRecord};
    const Vorla::ReadResult refused = Vorla::ParseCsv(text, delimiter, sink);
    FUZZ_CHECK(!refused.status && !refused.status.Error().why.empty() && refused.records == 0);
    return 0;
  }
  const Outcome whole = ParsePieces({text}, delimiter);
  const std::vector<std::string_view> pieces = Vorla::SplitCsvRecords(text, pieceBytes);
  CheckPieces(text, pieces, pieceBytes);
  FUZZ_CHECK(ParsePieces(pieces, delimiter) == whole);

  // The records read so far, written back, read the same. Not with a delimiter that is a byte of
  // the byte-order mark: fields and delimiters written one after another can then spell the mark
  // at the start of the text, which the reader skips (vorla writes CSV with commas).
  if (kByteOrderMark.find(delimiter) != std::string_view::npos) return 0;
  const std::string written = Write(whole.records, delimiter);
  const Outcome again = ParsePieces({written}, delimiter);
  FUZZ_CHECK(again.ok && again.records == whole.records);
  return 0;
}
