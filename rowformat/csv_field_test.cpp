#include "rowformat/csv_field.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(AppendCsvField, QuotesOnlyWhenNeeded) {
  const struct {
    std::string text;
    const char* written;
  } cases[] = {
      {"plain", "plain"},       {"", "\"\""},
      {"a,b", "\"a,b\""},       {"say \"x\"", "\"say \"\"x\"\"\""},
      {"l1\nl2", "\"l1\nl2\""}, {"cr\r", "\"cr\r\""},
      {" padded ", " padded "}, {"\xEF\xBB\xBFx", "\"\xEF\xBB\xBFx\""},
      {"\"", "\"\"\"\""},         {"\"\"x\"", "\"\"\"\"\"x\"\"\""},
  };
  for (const auto& c : cases) {
    std::string out = "<";
    RowFormat::AppendCsvField(out, c.text, ',');
    EXPECT_EQ(out, std::string("<") + c.written);
  }
  std::string out;
  RowFormat::AppendCsvField(out, "a;b", ';');
  EXPECT_EQ(out, "\"a;b\"");
  // A byte that needs quotes is found at any place of a longer text, whichever eight bytes it
  // is read with.
  for (const char special : {'"', '\r', '\n', ';'}) {
    for (size_t at = 0; at < 19; ++at) {
      std::string text(19, 'x');
      text[at] = special;
      out.clear();
      RowFormat::AppendCsvField(out, text, ';');
      EXPECT_EQ(out.front(), '"') << int{special} << " at " << at;
    }
  }
}

}  // namespace
