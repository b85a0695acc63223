// Fuzzes the JSON Lines reader. The input is the text, copied into a heap buffer of exactly
// its size so that the sanitizers catch a read past its end. Besides memory faults, the
// harness stops when a record's field count is not the column count of its moment, or when
// reading again over the columns found gives other records, or when the strict reading
// disagrees with the skipping one.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "vorla/import/jsonl_reader.h"

namespace {

constexpr size_t kMaxInput = 1 << 20;

using Field = std::pair<bool, std::string>;  // present, text
using Records = std::vector<std::vector<Field>>;

struct Collected {
  const Vorla::JsonlColumns* columns;
  Records records;
  std::vector<Field> current;
};

Vorla::ReadResult Read(std::string_view text, Vorla::JsonlColumns& columns, bool addColumns, bool skipBad,
                        Records& records) {
  Collected collected{&columns, {}, {}};
  const Vorla::FieldSink sink{&collected,
                            [](void* c, const Vorla::InputField& f) {
                              FUZZ_CHECK(f.present || f.text.empty());
                              static_cast<Collected*>(c)->current.emplace_back(f.present, std::string(f.text));
                              return true;
                            },
                            [](void* c) {
                              auto* collected = static_cast<Collected*>(c);
                              FUZZ_CHECK(collected->current.size() == collected->columns->Size());
                              collected->records.push_back(std::move(collected->current));
                              collected->current.clear();
                              return true;
                            }};
  const Vorla::ReadResult result = Vorla::ParseJsonLines(text, columns, addColumns, skipBad, sink);
  FUZZ_CHECK(collected.current.empty());
  FUZZ_CHECK(result.records == collected.records.size());
  FUZZ_CHECK(!result.stopped);
  if (!result.status) {
    const Vorla::Failure& failure = result.status.Error();
    FUZZ_CHECK(!failure.why.empty() && failure.where.unit == Vorla::Place::Unit::kLine && failure.where.number > 0);
  }
  records = std::move(collected.records);
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  const auto exact = std::make_unique<char[]>(size);
  if (size > 0) std::memcpy(exact.get(), data, size);
  const std::string_view text(exact.get(), size);

  // Skipping bad lines, columns found: only an unknown key can fail, and it cannot here.
  Vorla::JsonlColumns columns;
  Records found;
  const Vorla::ReadResult first = Read(text, columns, true, true, found);
  FUZZ_CHECK(first.Ok());

  // Over the columns found, nothing is new: the same records, each with every column.
  const size_t columnCount = columns.Size();
  Records again;
  const Vorla::ReadResult second = Read(text, columns, false, true, again);
  FUZZ_CHECK(second.Ok() && second.skipped == first.skipped);
  FUZZ_CHECK(columns.Size() == columnCount);
  FUZZ_CHECK(again.size() == found.size());
  for (size_t i = 0; i < found.size(); ++i) {
    std::vector<Field> padded = found[i];
    padded.resize(columnCount, Field{false, ""});
    FUZZ_CHECK(again[i] == padded);
  }

  // Strict: the same records when no line was bad, else a prefix of them up to the bad line.
  Vorla::JsonlColumns strictColumns;
  Records strict;
  const Vorla::ReadResult third = Read(text, strictColumns, true, false, strict);
  FUZZ_CHECK(third.Ok() == (first.skipped == 0));
  FUZZ_CHECK(strict.size() <= found.size());
  FUZZ_CHECK(std::equal(strict.begin(), strict.end(), found.begin()));
  if (third.Ok()) FUZZ_CHECK(strict.size() == found.size());
  return 0;
}
