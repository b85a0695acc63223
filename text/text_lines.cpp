// Lists and lines of byte texts: joining, splitting, and picking, replacing or
// removing single lines of a multi-line text.
#include "text/text_lines.h"

#include <optional>
#include <stdexcept>
#include <string>

#include "text/nul_end.h"

namespace SLib {

namespace {

// A half-open byte range into the text already cut at its first NUL.
struct LineSpan {
  size_t start;
  size_t end;  // one past the last byte, the line end excluded
};

bool IsRecognisedLineEnd(std::string_view lineEnd) {
  return lineEnd == "\r\n" || lineEnd == "\r" || lineEnd == "\n";
}

// Where line `index` of `text` lies, or nothing when the text has no such line
// or the line end is not recognised. With the empty line end each byte is a line.
std::optional<LineSpan> FindLine(std::string_view text, std::string_view lineEnd, int32_t index) {
  // A negative index is turned away before the cast, where it would become a huge count.
  if (index < 0) return std::nullopt;
  const size_t wanted = static_cast<size_t>(index);
  // The empty line end is handled apart because find with an empty needle matches at `start` every
  // time and would never advance.
  if (lineEnd.empty()) {
    if (wanted >= text.size()) return std::nullopt;
    return LineSpan{wanted, wanted + 1};
  }
  if (!IsRecognisedLineEnd(lineEnd)) return std::nullopt;
  size_t start = 0;
  // Skips `wanted` line ends; running out means there are fewer lines. For "a\nb\n" with "\n" and
  // index 2, start goes 2, then 4, and the last find fails, giving the empty span 4 to 4.
  for (size_t line = 0; line < wanted; ++line) {
    const size_t at = text.find(lineEnd, start);
    if (at == std::string_view::npos) return std::nullopt;
    start = at + lineEnd.size();
  }
  const size_t at = text.find(lineEnd, start);
  return LineSpan{start, at == std::string_view::npos ? text.size() : at};
}

// Each delimiter closes a piece, empty or not; the final piece is kept only when non-empty, so
// "a,b," and "" add no empty piece.
std::vector<std::string> Split(std::string_view text, char delimiter, bool dropCarriageReturns) {
  std::vector<std::string> pieces;
  std::string piece;
  for (char c : Impl::UpToFirstNul(text)) {
    if (c == delimiter) {
      pieces.push_back(std::move(piece));
      // A moved-from string is valid but unspecified, so it is cleared before reuse.
      piece.clear();
    } else if (!(dropCarriageReturns && c == '\r')) {
      piece += c;
    }
  }
  if (!piece.empty()) pieces.push_back(std::move(piece));
  return pieces;
}

}  // namespace

std::string STR_JoinList(const std::vector<std::string>& list, std::string_view separator, bool dropLast) {
  std::string out;
  for (const std::string& element : list) {
    out += element;
    out += separator;
  }
  // A non-empty list has at least one separator at the end, so the cut cannot go below zero; {"",
  // ""} with "," gives ",," and then ",".
  if (dropLast && !list.empty()) out.resize(out.size() - separator.size());
  return out;
}

std::string STR_JoinList(const std::vector<std::string>& list, char separator, bool dropLast) {
  return STR_JoinList(list, std::string_view(&separator, 1), dropLast);
}

std::vector<std::string> STR_SplitByDelimiter(std::string_view text, char delimiter) {
  return Split(text, delimiter, false);
}

std::vector<std::string> STR_SplitLines(std::string_view text) {
  return Split(text, '\n', true);
}

std::string STR_GetTextLine(int32_t index, std::string_view text, std::string_view lineEnd) {
  text = Impl::UpToFirstNul(text);
  const std::optional<LineSpan> line = FindLine(text, lineEnd, index);
  if (!line) return "";
  return std::string(text.substr(line->start, line->end - line->start));
}

std::string STR_ReplaceTextLine(int32_t index, std::string_view text, std::string_view newLine,
                                std::string_view lineEnd) {
  text = Impl::UpToFirstNul(text);
  // An empty text gives newLine for index 0 whatever the line end, even one that is not
  // recognised.
  if (text.empty()) return index == 0 ? std::string(newLine) : std::string();
  // Only a non-negative index throws here; a negative one reaches FindLine and returns the text
  // unchanged.
  if (lineEnd.empty() && index >= 0 && static_cast<size_t>(index) >= text.size())
    throw std::out_of_range("STR_ReplaceTextLine: index " + std::to_string(index) + " beyond a text of " +
                            std::to_string(text.size()) + " characters");
  const std::optional<LineSpan> line = FindLine(text, lineEnd, index);
  if (!line) return std::string(text);
  std::string out;
  out.reserve(text.size() - (line->end - line->start) + newLine.size());
  out.append(text.substr(0, line->start));
  out.append(newLine);
  out.append(text.substr(line->end));
  return out;
}

std::string STR_RemoveLines(std::string_view text, std::string_view prefix) {
  text = Impl::UpToFirstNul(text);
  std::string out;
  size_t start = 0;
  // Each line is taken with its "\n" but tested without it; a text ending in "\n" has no empty
  // line after it, and an empty prefix matches every line.
  while (start < text.size()) {
    const size_t lineFeed = text.find('\n', start);
    const size_t lineEnd = lineFeed == std::string_view::npos ? text.size() : lineFeed;
    const size_t next = lineFeed == std::string_view::npos ? text.size() : lineFeed + 1;
    if (!text.substr(start, lineEnd - start).starts_with(prefix))
      out.append(text.substr(start, next - start));
    start = next;
  }
  return out;
}

}  // namespace SLib
