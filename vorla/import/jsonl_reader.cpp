// JSON Lines reading for vorla import (see jsonl_reader.h).
#include "vorla/import/jsonl_reader.h"

#include <simdjson.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

namespace Vorla {

size_t JsonlColumns::Find(std::string_view key) const {
  const auto found = index_.find(key);
  return found == index_.end() ? npos : found->second;
}

size_t JsonlColumns::Add(std::string_view key) {
  const auto [at, added] = index_.try_emplace(std::string(key), names_.size());
  if (added) names_.emplace_back(key);
  return at->second;
}

void JsonlColumns::Truncate(size_t count) {
  while (names_.size() > count) {
    index_.erase(names_.back());
    names_.pop_back();
  }
}

namespace {

namespace od = simdjson::ondemand;

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr size_t kProgressBytes = size_t{1} << 20;
// Deeper nesting is refused before it can exhaust the stack of the recursive check.
constexpr int kMaxDepth = 512;
constexpr size_t kMaxKeyInMessage = 64;

// JSON's whitespace; tested by hand since find_first_not_of and kin call memchr per byte.
bool IsJsonSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Lines hold no LF, so this is "only spaces, tabs and CR".
bool IsBlank(std::string_view line) {
  return std::all_of(line.begin(), line.end(), IsJsonSpace);
}

std::string_view TrimEnd(std::string_view text) {
  while (!text.empty() && IsJsonSpace(text.back())) text.remove_suffix(1);
  return text;
}

size_t SkipDigits(std::string_view text, size_t at) {
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
  return at;
}

// Whether `text` is one JSON number: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
// Checked here rather than by converting, so that numbers beyond double or 64-bit range,
// which are valid JSON, are kept as written.
bool IsJsonNumber(std::string_view text) {
  size_t at = text.starts_with('-') ? 1 : 0;
  if (at == text.size()) return false;
  if (text[at] == '0') {
    ++at;
  } else {
    const size_t start = at;
    at = SkipDigits(text, at);
    if (at == start) return false;
  }
  if (at < text.size() && text[at] == '.') {
    const size_t start = ++at;
    at = SkipDigits(text, at);
    if (at == start) return false;
  }
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    const size_t start = at;
    at = SkipDigits(text, at);
    if (at == start) return false;
  }
  return at == text.size();
}

// On-demand parsing checks only what is read, so every value is read through: strings are
// unescaped, numbers and literals checked, objects and arrays walked to their ends.
simdjson::error_code CheckValue(od::value value, int depth);

// Sets `text` to the number as written.
simdjson::error_code ReadNumber(od::value& value, std::string_view& text) {
  text = TrimEnd(value.raw_json_token());
  return IsJsonNumber(text) ? simdjson::SUCCESS : simdjson::NUMBER_ERROR;
}

simdjson::error_code CheckNull(od::value& value) {
  bool isNull = false;
  if (const auto error = value.is_null().get(isNull)) return error;
  return isNull ? simdjson::SUCCESS : simdjson::N_ATOM_ERROR;
}

simdjson::error_code CheckNested(od::value& value, od::json_type type, int depth) {
  if (depth >= kMaxDepth) return simdjson::DEPTH_ERROR;
  if (type == od::json_type::object) {
    od::object object;
    if (const auto error = value.get_object().get(object)) return error;
    for (auto entry : object) {
      od::field field;
      std::string_view key;
      if (const auto error = std::move(entry).get(field)) return error;
      if (const auto error = field.unescaped_key().get(key)) return error;
      if (const auto error = CheckValue(field.value(), depth + 1)) return error;
    }
    return simdjson::SUCCESS;
  }
  od::array array;
  if (const auto error = value.get_array().get(array)) return error;
  for (auto entry : array) {
    od::value element;
    if (const auto error = std::move(entry).get(element)) return error;
    if (const auto error = CheckValue(element, depth + 1)) return error;
  }
  return simdjson::SUCCESS;
}

simdjson::error_code CheckValue(od::value value, int depth) {
  od::json_type type;
  if (const auto error = value.type().get(type)) return error;
  switch (type) {
    case od::json_type::object:
    case od::json_type::array:
      return CheckNested(value, type, depth);
    case od::json_type::string:
      return value.get_string().error();
    case od::json_type::number: {
      std::string_view text;
      return ReadNumber(value, text);
    }
    case od::json_type::boolean:
      return value.get_bool().error();
    case od::json_type::null:
      return CheckNull(value);
  }
  return simdjson::INCORRECT_TYPE;
}

// Parses lines one at a time with one reused parser. A line is parsed where it lies when at
// least SIMDJSON_PADDING bytes of the text follow it (simdjson may read that far; the byte
// right after the line is its LF, so no token runs into the next line). A line nearer
// the end of the text is copied into a padded buffer first.
class LineParser {
 public:
  LineParser(JsonlColumns& columns, bool addColumns) : columns_(columns), addColumns_(addColumns) {}

  // Reads `line` (which ends at or before `textEnd`) into the fields of one record. On
  // failure Error() says why and BadData() tells a malformed line from an unknown key.
  bool Read(std::string_view line, const char* textEnd) {
    const size_t columnsBefore = columns_.Size();
    if (ReadFields(line, textEnd)) return true;
    columns_.Truncate(columnsBefore);
    return false;
  }

  // The fields of the last line read, one per column.
  const std::vector<InputField>& Fields() const { return fields_; }
  const std::string& Error() const { return error_; }
  bool BadData() const { return badData_; }

 private:
  bool ReadFields(std::string_view line, const char* textEnd) {
    const size_t following = static_cast<size_t>(textEnd - line.data());
    simdjson::padded_string_view input;
    if (following >= line.size() + simdjson::SIMDJSON_PADDING) {
      input = simdjson::padded_string_view(line.data(), line.size(), following);
    } else {
      input = CopyPadded(line);
    }
    od::document document;
    if (const auto error = parser_.iterate(input).get(document)) return Fail(error);
    od::json_type type;
    if (const auto error = document.type().get(type)) return Fail(error);
    if (type != od::json_type::object) return Fail("not a JSON object");
    od::object object;
    if (const auto error = document.get_object().get(object)) return Fail(error);
    fields_.assign(columns_.Size(), InputField{{}, false});
    size_t column = JsonlColumns::npos;
    // An unknown key is reported only once the line has proved well-formed, so that a bad
    // line is bad data (which may be skipped) in both passes of an import.
    std::optional<std::string_view> unknownKey;
    for (auto entry : object) {
      od::field field;
      std::string_view key;
      if (const auto error = std::move(entry).get(field)) return Fail(error);
      if (const auto error = field.unescaped_key().get(key)) return Fail(error);
      column = ColumnOf(key, column);
      if (column == JsonlColumns::npos) {
        if (!unknownKey) unknownKey = key;
        if (const auto error = CheckValue(field.value(), 1)) return Fail(error);
        continue;
      }
      if (const auto error = ReadValue(field.value(), document, fields_[column])) return Fail(error);
    }
    // The end of the document is the only place without a current location.
    const char* after = nullptr;
    if (document.current_location().get(after) != simdjson::OUT_OF_BOUNDS) {
      return Fail("text after the JSON object");
    }
    return unknownKey ? UnknownKey(*unknownKey) : true;
  }

  simdjson::padded_string_view CopyPadded(std::string_view line) {
    const size_t needed = line.size() + simdjson::SIMDJSON_PADDING;
    if (needed > copyCapacity_) {
      copyCapacity_ = std::max(needed, 2 * copyCapacity_);
      copy_ = std::make_unique<char[]>(copyCapacity_);
    }
    std::memcpy(copy_.get(), line.data(), line.size());
    std::memset(copy_.get() + line.size(), ' ', simdjson::SIMDJSON_PADDING);
    return simdjson::padded_string_view(copy_.get(), line.size(), copyCapacity_);
  }

  // The column of `key`, tried first at the column after the previous key's (keys usually
  // come in the same order on every line), then through the index.
  size_t ColumnOf(std::string_view key, size_t previous) {
    const size_t next = previous + 1;  // npos + 1 is 0
    if (next < columns_.Size() && columns_.Names()[next] == key) return next;
    const size_t found = columns_.Find(key);
    if (found != JsonlColumns::npos || !addColumns_) return found;
    const size_t added = columns_.Add(key);
    fields_.resize(columns_.Size(), InputField{{}, false});
    return added;
  }

  // Sets `field` from `value`; the texts view the input or the parser's string buffer.
  static simdjson::error_code ReadValue(od::value value, od::document& document, InputField& field) {
    od::json_type type;
    if (const auto error = value.type().get(type)) return error;
    switch (type) {
      case od::json_type::string: {
        field.present = true;
        return value.get_string().get(field.text);
      }
      case od::json_type::number: {
        field.present = true;
        return ReadNumber(value, field.text);
      }
      case od::json_type::boolean: {
        bool flag = false;
        if (const auto error = value.get_bool().get(flag)) return error;
        field = {flag ? "1" : "0", true};
        return simdjson::SUCCESS;
      }
      case od::json_type::null:
        field = {{}, false};
        return CheckNull(value);
      case od::json_type::object:
      case od::json_type::array: {
        // The text runs from the opening bracket to the token after the value (a ',' or the
        // enclosing '}'), less the spaces before that token.
        const char* start = value.raw_json_token().data();
        if (const auto error = CheckNested(value, type, 1)) return error;
        const char* after = nullptr;
        if (const auto error = document.current_location().get(after)) return error;
        field = {TrimEnd(std::string_view(start, static_cast<size_t>(after - start))), true};
        return simdjson::SUCCESS;
      }
    }
    return simdjson::INCORRECT_TYPE;
  }

  bool Fail(simdjson::error_code error) {
    return Fail("invalid JSON: " + std::string(simdjson::error_message(error)));
  }
  bool Fail(std::string message) {
    error_ = std::move(message);
    badData_ = true;
    return false;
  }
  bool UnknownKey(std::string_view key) {
    const bool cut = key.size() > kMaxKeyInMessage;
    error_ = "key '" + std::string(key.substr(0, kMaxKeyInMessage)) + (cut ? "...' " : "' ") + "not seen before";
    badData_ = false;
    return false;
  }

  JsonlColumns& columns_;
  const bool addColumns_;
  od::parser parser_;
  std::unique_ptr<char[]> copy_;
  size_t copyCapacity_ = 0;
  std::vector<InputField> fields_;
  std::string error_;
  bool badData_ = false;
};

// Hands one record to the sink; false when a callback asked to stop.
bool Deliver(const std::vector<InputField>& fields, const FieldSink& sink) {
  for (const InputField& field : fields) {
    if (!sink.Field(sink.context, field)) return false;
  }
  return sink.EndRecord(sink.context);
}

}  // namespace

ReadResult ParseJsonLines(std::string_view text, JsonlColumns& columns, bool addColumns, bool skipBad,
                          const FieldSink& sink) {
  ReadResult result;
  LineParser parser(columns, addColumns);
  const char* const textEnd = text.data() + text.size();
  size_t at = text.starts_with(kUtf8Bom) ? kUtf8Bom.size() : 0;
  size_t nextProgress = kProgressBytes;
  for (uint64_t lineNumber = 1; at < text.size(); ++lineNumber) {
    const size_t lineEnd = std::min(text.find('\n', at), text.size());
    const std::string_view line = text.substr(at, lineEnd - at);
    at = lineEnd + 1;
    if (sink.Progress != nullptr && (at >= nextProgress || at >= text.size())) {
      sink.Progress(sink.context, std::min(at, text.size()), text.size());
      nextProgress = at + kProgressBytes;
    }
    if (IsBlank(line)) continue;
    if (!parser.Read(line, textEnd)) {
      if (skipBad && parser.BadData()) {
        ++result.skipped;
        continue;
      }
      result.status = Failure("", Place::Line(lineNumber), parser.Error());
      return result;
    }
    if (!Deliver(parser.Fields(), sink)) {
      result.stopped = true;
      result.stoppedAt = Place::Line(lineNumber);
      return result;
    }
    ++result.records;
  }
  return result;
}

}  // namespace Vorla
