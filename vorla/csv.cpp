// CSV reading over libcsv (see csv.h) and CSV field writing.
#include "vorla/csv.h"

#include <csv.h>

#include <algorithm>

namespace Vorla {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
// libcsv is fed in pieces of this size so that a sink's request to stop takes effect soon.
constexpr size_t kChunk = 1 << 20;

struct ParseState {
  const CsvSink* sink;
  bool stop = false;
  uint64_t records = 0;
};

void OnField(void* data, size_t size, void* context) {
  auto* state = static_cast<ParseState*>(context);
  if (state->stop) return;
  // With CSV_EMPTY_IS_NULL libcsv passes a null pointer for an unquoted empty field.
  const CsvField field{
      data == nullptr ? std::string_view() : std::string_view(static_cast<char*>(data), size),
      data != nullptr};
  if (!state->sink->Field(state->sink->context, field)) state->stop = true;
}

void OnRecord(int, void* context) {
  auto* state = static_cast<ParseState*>(context);
  if (state->stop) return;
  if (!state->sink->EndRecord(state->sink->context)) {
    state->stop = true;
    return;
  }
  ++state->records;
}

// RFC 4180 keeps spaces: no byte counts as padding around a field.
int NoSpace(unsigned char) {
  return 0;
}

}  // namespace

CsvResult ParseCsv(std::string_view text, char delimiter, const CsvSink& sink) {
  CsvResult result;
  if (text.substr(0, kUtf8Bom.size()) == kUtf8Bom) text.remove_prefix(kUtf8Bom.size());
  csv_parser parser;
  if (csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI | CSV_EMPTY_IS_NULL) != 0) {
    result.error = "cannot start the CSV parser";
    return result;
  }
  csv_set_delim(&parser, static_cast<unsigned char>(delimiter));
  csv_set_space_func(&parser, NoSpace);
  ParseState state{&sink};
  bool parsed = true;
  for (size_t at = 0; at < text.size() && !state.stop;) {
    const size_t piece = std::min(kChunk, text.size() - at);
    if (csv_parse(&parser, text.data() + at, piece, OnField, OnRecord, &state) != piece) {
      parsed = false;
      break;
    }
    at += piece;
    if (sink.Progress != nullptr) sink.Progress(sink.context, at, text.size());
  }
  if (parsed && !state.stop && csv_fini(&parser, OnField, OnRecord, &state) != 0) parsed = false;
  result.records = state.records;
  if (!parsed) {
    result.error =
        std::string(csv_strerror(csv_error(&parser))) + " in record " + std::to_string(state.records + 1);
  }
  csv_free(&parser);
  result.stopped = state.stop;
  result.ok = parsed && !state.stop;
  return result;
}

void AppendCsvField(std::string& out, std::string_view text, char delimiter) {
  // One pass over the bytes: this runs for every text cell of an export or a stream.
  bool quote = text.empty() || text.starts_with(kUtf8Bom);
  for (size_t i = 0; i < text.size() && !quote; ++i) {
    const char c = text[i];
    quote = c == '"' || c == '\r' || c == '\n' || c == delimiter;
  }
  if (!quote) {
    out.append(text);
    return;
  }
  out.push_back('"');
  size_t from = 0;
  for (size_t at; (at = text.find('"', from)) != std::string_view::npos; from = at + 1) {
    out.append(text, from, at + 1 - from);
    out.push_back('"');
  }
  out.append(text, from);
  out.push_back('"');
}

}  // namespace Vorla
