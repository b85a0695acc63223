// CSV reading (see csv_reader.h).
//
// The tokenizer hands the sink views into the input: an unquoted field is the bytes up to the
// next delimiter, CR or LF (found a block at a time by CsvFieldEnds), a quoted field without
// doubled quotes the bytes between its quotes. Only a field with doubled quotes is copied, into
// one buffer reused for every such field.
#include "vorla/import/csv_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "vorla/import/csv_byte_scan.h"

namespace Vorla {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
// The sink hears of progress about this often.
constexpr size_t kProgressStep = 1 << 20;

class CsvTokenizer {
 public:
  CsvTokenizer(std::string_view text, char delimiter, const FieldSink& sink)
      : text_(text), delimiter_(delimiter), sink_(sink), fieldEnds_(text, delimiter) {}

  ReadResult Run() {
    const size_t size = text_.size();
    size_t reported = 0;
    for (size_t at = 0; at < size;) {
      // A CR or LF where a record would start is a blank line or the LF of a CRLF.
      if (text_[at] == '\n' || text_[at] == '\r') {
        ++at;
        continue;
      }
      if (!Record(at)) return result_;
      if (sink_.Progress != nullptr && at - reported >= kProgressStep) {
        reported = at;
        sink_.Progress(sink_.context, at, size);
      }
    }
    if (sink_.Progress != nullptr && reported != size) sink_.Progress(sink_.context, size, size);
    return result_;
  }

 private:
  // Reads the record starting at `at` (not a line end) and moves `at` past its line end.
  // False when the text is malformed or the sink stops.
  bool Record(size_t& at) {
    const size_t size = text_.size();
    for (;;) {
      InputField field;
      size_t end;
      if (at < size && text_[at] == '"') {
        if (!Quoted(at, field, end)) return false;
      } else {
        end = fieldEnds_.Next(at);
        if (end < size && text_[end] == '"') return Fail("a quote inside an unquoted field");
        field = {text_.substr(at, end - at), end > at};
      }
      if (!sink_.Field(sink_.context, field)) return Stop();
      if (end < size && text_[end] == delimiter_) {
        at = end + 1;  // at the end of the text this reads one more, absent field
        continue;
      }
      if (!sink_.EndRecord(sink_.context)) return Stop();
      ++result_.records;
      at = std::min(end + 1, size);
      return true;
    }
  }

  // Reads the quoted field whose opening quote is at `open`; `end` is left just past its
  // closing quote, where the field must end.
  bool Quoted(size_t open, InputField& field, size_t& end) {
    const char* data = text_.data();
    const size_t size = text_.size();
    size_t from = open + 1;
    bool copied = false;
    end = size;
    for (;;) {
      const void* quote = std::memchr(data + from, '"', size - from);
      if (quote == nullptr) return Fail("an unterminated quoted field");
      const size_t close = static_cast<size_t>(static_cast<const char*>(quote) - data);
      end = close + 1;
      if (end < size && data[end] == '"') {  // a doubled quote stands for one
        if (!copied) unquoted_.clear();
        copied = true;
        unquoted_.append(data + from, end - from);
        from = end + 1;
        continue;
      }
      if (copied) unquoted_.append(data + from, close - from);
      field = {copied ? std::string_view(unquoted_) : text_.substr(from, close - from), true};
      break;
    }
    if (end < size && data[end] != delimiter_ && data[end] != '\r' && data[end] != '\n')
      return Fail("text after the closing quote");
    return true;
  }

  // The record being read, counted from 1.
  Place AtRecord() const { return Place::Record(result_.records + 1); }

  bool Fail(const char* why) {
    result_.status = Failure("", AtRecord(), why);
    return false;
  }

  bool Stop() {
    result_.stopped = true;
    result_.stoppedAt = AtRecord();
    return false;
  }

  std::string_view text_;
  char delimiter_;
  const FieldSink& sink_;
  CsvFieldEnds fieldEnds_;
  std::string unquoted_;  // the field with doubled quotes being read, each pair made one
  ReadResult result_;
};

}  // namespace

ReadResult ParseCsv(std::string_view text, char delimiter, const FieldSink& sink, bool skipByteOrderMark) {
  if (delimiter == '"' || delimiter == '\r' || delimiter == '\n') {
    ReadResult refused;
    refused.status = Failure("", "the delimiter cannot be a quote, CR or LF");
    return refused;
  }
  if (skipByteOrderMark && text.starts_with(kUtf8Bom)) text.remove_prefix(kUtf8Bom.size());
  return CsvTokenizer(text, delimiter, sink).Run();
}

std::vector<std::string_view> SplitCsvRecords(std::string_view text, size_t pieceBytes) {
  std::vector<std::string_view> pieces;
  const char* data = text.data();
  const size_t size = text.size();
  const size_t least = std::max<size_t>(pieceBytes, 1);
  size_t start = 0;  // the piece being cut starts outside quotes
  while (size - start > least) {
    // The first LF outside quotes from the piece's least end on closes it.
    size_t at = start + least - 1;
    bool quoted = OddQuoteCount(data + start, data + at);
    size_t boundary = size;
    for (;;) {
      const void* lf = std::memchr(data + at, '\n', size - at);
      if (lf == nullptr) break;
      const size_t lineEnd = static_cast<size_t>(static_cast<const char*>(lf) - data);
      quoted ^= OddQuoteCount(data + at, data + lineEnd);
      at = lineEnd + 1;
      if (!quoted) {
        boundary = at;
        break;
      }
    }
    pieces.push_back(text.substr(start, boundary - start));
    start = boundary;
  }
  if (start < size) pieces.push_back(text.substr(start));
  return pieces;
}

}  // namespace Vorla
