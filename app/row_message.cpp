// Row message encoding (see row_message.h).
#include "app/row_message.h"

#include <array>

#include "table/mini_frad.h"

namespace RowMessage {

namespace {

// Each byte maps to one of these classes; kPlain is zero, so every byte not set in MakeByteClasses
// stays plain.
enum ByteClass : unsigned char { kPlain = 0, kEscape = 1, kEnd = 2 };

constexpr std::array<unsigned char, 256> MakeByteClasses() {
  std::array<unsigned char, 256> classes{};
  classes[0] = kEnd;
  for (unsigned char c : {'\b', '\t', '\n', '\f', '\r', '"', '\\'}) classes[c] = kEscape;
  return classes;
}

constexpr std::array<unsigned char, 256> kByteClasses = MakeByteClasses();

}  // namespace

void AppendEscaped(std::string& out, std::string_view text) {
  const char* run = text.data();
  const char* end = text.data() + text.size();
  for (const char* p = run; p != end; ++p) {
    // The cast keeps bytes above 0x7F at indices 128 to 255 instead of a negative index.
    const unsigned char kind = kByteClasses[static_cast<unsigned char>(*p)];
    if (kind == kPlain) continue;
    out.append(run, p);
    // A zero byte ends the text: the run before it is written and the rest is dropped.
    if (kind == kEnd) return;
    out.push_back('\\');
    // For a"b, 'a' is written, then a backslash, and the final append writes "b.
    run = p;  // the escaped byte itself starts the next run
  }
  out.append(run, end);
}

void Encode(const MiniFrad& table, long row, std::string& message, std::string& cellText) {
  // assign drops the previous row's text but keeps the buffer's capacity.
  message.assign(1, '{');
  for (long c = 0; c < table.NbCols; ++c) {
    if (c != 0) message.push_back(',');
    message.push_back('"');
    AppendEscaped(message, table.ColNames[c]);
    message.append("\":", 2);
    // When ToString returns false, an unquoted NULL is written.
    if (!table.ToString(c, row, cellText)) {
      message.append("NULL", 4);
    } else if (column_types_lookup[table.ColTypes[c]].StorageType == st_text) {
      message.push_back('"');
      AppendEscaped(message, cellText);
      message.push_back('"');
    } else {
      message.append(cellText);
    }
  }
  message.push_back('}');
}

}  // namespace RowMessage
