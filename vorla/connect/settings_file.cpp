// The settings file reader (see settings_file.h).
#include "vorla/connect/settings_file.h"

#include "vorla/connect/bounded_file.h"

namespace Vorla {

namespace {

// '\n' is absent because lines are split on it; '\r' is present, so the '\r' of CRLF line ends is
// trimmed away.
constexpr std::string_view kBlanks = " \t\r\f\v";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string_view Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  // "  a b \r" gives "a b": only the ends are trimmed.
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// The folder relative references of the file are taken from; empty for the current one.
std::string FolderOf(const std::string& fileName) {
  // "conf/v.conf" gives "conf", "/v.conf" gives "/", and "v.conf" gives "", for the current
  // folder.
  const size_t slash = fileName.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? "/" : fileName.substr(0, slash);
}

// Reads one line that is not blank nor a comment into `out`; false with `why`.
bool ParseLine(std::string_view line, const ReferenceSource& source, const std::string& folder, Setting& out,
               std::string& why) {
  if (line.find('\0') != std::string_view::npos) {
    why = "the line holds a NUL byte";
    return false;
  }
  // The first '=' splits the line, so a value may hold more: "a = b=c" gives name "a" and value
  // "b=c".
  const size_t equals = line.find('=');
  if (equals == std::string_view::npos) {
    why = "expected name=value";
    return false;
  }
  const std::string_view name = Trimmed(line.substr(0, equals));
  if (name.empty()) {
    why = "expected a setting's name before '='";
    return false;
  }
  const std::string_view value = Trimmed(line.substr(equals + 1));
  out.name = name;
  out.referenced = IsReference(value);
  if (!ResolveValue(value, source, folder, out.value, why)) {
    // The reason is prefixed with the name only, never the value.
    why = out.name + ": " + why;
    return false;
  }
  return true;
}

}  // namespace

Status ParseSettingsFile(std::string_view text, const std::string& fileName, const ReferenceSource& source,
                         std::vector<Setting>& out) {
  // A UTF-8 byte order mark is dropped only at the very start of the file.
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  const std::string folder = FolderOf(fileName);
  // Every line is counted, blank and comment lines too, so origins match the line numbers an
  // editor shows.
  uint64_t lineNumber = 0;
  while (!text.empty()) {
    ++lineNumber;
    const size_t end = text.find('\n');
    const std::string_view line = Trimmed(text.substr(0, end));
    // A last line with no '\n' takes the rest of the text and ends the loop.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // A line is a comment only when its first character after trimming is '#' or '!'; such a
    // character later in a line stays part of it.
    if (line.empty() || line.front() == '#' || line.front() == '!') continue;
    Setting setting;
    setting.origin = fileName + ":" + std::to_string(lineNumber);
    std::string why;
    // The first bad line ends parsing; settings from earlier lines stay in `out`.
    if (!ParseLine(line, source, folder, setting, why)) return BadUsage(setting.origin, why);
    out.push_back(std::move(setting));
  }
  return {};
}

Status ReadSettingsFile(const std::string& path, const ReferenceSource& source, std::vector<Setting>& out) {
  std::string text;
  std::string why;
  // The file is read within kMaxSettingsFileBytes, and the reason for any failure to read it
  // follows the path.
  if (!ReadBoundedFile(path, kMaxSettingsFileBytes, text, why)) {
    return BadUsage(path, "cannot read the settings file: " + why);
  }
  return ParseSettingsFile(text, path, source, out);
}

}  // namespace Vorla
