/*
 * Tests vorla import end to end: each test writes its input into a fresh temporary folder, runs
 * RunImport with standard error captured, then opens the table file and checks its description or
 * its cells exported as CSV or JSON. Import keeps the last run's error text in errors_, so a
 * failing ASSERT prints why. The small option helpers each set one field and are copied and
 * changed further by the tests. Many cases run twice, read whole and in pieces of one byte, so
 * that no result or message may depend on how the input is split. After a failure, the folder must
 * hold no file other than the inputs.
 */
#include "vorla/import/import.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "vorla/export.h"
#include "vorla/inspect.h"
#include "vorla/common/table_file.h"
#include "testing/alloc_failure.h"
#include "testing/capture.h"
#include "testing/file_size_limit.h"
#include "testing/temp_dir.h"

namespace {

// Imports `csv` (written to in.csv) into out.vorla of a fresh folder.
class ImportTest : public testing::Test {
 protected:
  // Each call rewrites the input file and errors_, and unless the options name an output, it
  // writes out.vorla, replacing the table of any earlier call in the same test.
  int Import(const std::string& csv, Vorla::ImportOptions options = {}, const char* inputName = "in.csv") {
    options.input = dir_.WriteFile(inputName, csv);
    if (options.output.empty()) options.output = Out();
    int status = -1;
    // Only standard error is kept, since that is where RunImport reports failures and skipped
    // counts.
    errors_ = testsupport::CaptureOutput([&] { status = Vorla::RunImport(options); }).err;
    return status;
  }
  std::string Out() const { return dir_.File("out.vorla"); }

  // The table at `path` exported in `format`; empty when it cannot be opened.
  static std::string Export(const std::string& path, RowFormat::Format format = RowFormat::Format::kCsv) {
    Vorla::TableFile file;
    if (!Vorla::OpenTableFile(path, file)) return "";
    // The export goes to a temporary stream, and its size is the stream position once the export
    // is done; after a rewind, one fread must return exactly that many bytes.
    std::FILE* out = std::tmpfile();
    const Vorla::Status exported = Vorla::ExportTable(file.table, format, out);
    // A failed export is recorded but its partial text is still returned, so the caller's
    // comparison shows what was written.
    EXPECT_TRUE(exported) << exported.Error().Message();
    std::string text(static_cast<size_t>(std::ftell(out)), '\0');
    std::rewind(out);
    EXPECT_EQ(std::fread(text.data(), 1, text.size(), out), text.size());
    std::fclose(out);
    return text;
  }
  static std::string Describe(const std::string& path) {
    Vorla::TableFile file;
    const Vorla::Status opened = Vorla::OpenTableFile(path, file);
    // On failure the open error's message takes the description's place, so a mismatch shows why
    // the file would not open.
    return opened ? Vorla::DescribeTable(file.table) : opened.Error().Message();
  }
  int ImportJsonLines(const std::string& lines, Vorla::ImportOptions options = {}) {
    return Import(lines, options, "in.jsonl");
  }
  // Names of the files in the folder other than the inputs.
  std::vector<std::string> OtherFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) {
      // Every file whose stem is "in" counts as an input. Anything else counts, out.vorla
      // included, as does any file left beside the output.
      if (entry.path().stem() != "in") names.push_back(entry.path().filename().string());
    }
    return names;
  }

  testsupport::TempDir dir_;
  std::string errors_;
};

Vorla::ImportOptions Types(const char* types) {
  Vorla::ImportOptions o;
  o.types = types;
  return o;
}
Vorla::ImportOptions Delimiter(char delimiter) {
  Vorla::ImportOptions o;
  o.delimiter = delimiter;
  return o;
}
Vorla::ImportOptions NoHeader() {
  Vorla::ImportOptions o;
  o.header = false;
  return o;
}
// With a piece size of one byte, each piece ends at the next record end, so a piece holds about
// one record and the work is spread over the threads.
Vorla::ImportOptions Pieces(size_t bytes, unsigned threads) {
  Vorla::ImportOptions o;
  o.pieceBytes = bytes;
  o.threads = threads;
  return o;
}
Vorla::ImportOptions SkipBad() {
  Vorla::ImportOptions o;
  o.skipBad = true;
  return o;
}
Vorla::ImportOptions Output(const char* path) {
  Vorla::ImportOptions o;
  o.output = path;
  return o;
}

// CRLF line ends, a quoted delimiter, doubled quotes, an embedded line break, empty fields, the
// word NULL, integers beyond 32 bits, two date-time shapes and a leap day. id stays INT because
// 2147483647 still fits in 32 bits, while 3000000000 makes big a BIG INT.
constexpr const char* kMixed =
    "id,name,score,big,when,day,note\r\n"
    "1,\"Smith, J\",2.5,3000000000,2024-01-05 13:07:09.123,1/5/2024,\"line1\nline2\"\r\n"
    "-2,\"say \"\"hi\"\"\",,-9223372036854775807,2023-12-31 00:00:00.000,12/31/2024,\"\"\r\n"
    "3,,0.1234567890123456789,7,,2/29/2024,\xC3\xA9t\xC3\xA9\r\n"
    "2147483647,NULL,-1e-300,,1999-01-01 23:59:59.999,,\" padded \"\r\n";

TEST_F(ImportTest, RoundTripKeepsCells) {
  ASSERT_EQ(Import(kMixed), 0) << errors_;
  EXPECT_EQ(Describe(Out()),
            "name: out\nrows: 4\ncolumns: 7\n"
            "  #    name   type        size    format\n"
            "  0    id     INT         4\n"
            "  1    name   TEXT        8\n"
            "  2    score  BIG FLOAT   8\n"
            "  3    big    BIG INT     8\n"
            "  4    when   DATETIME    8       yyyy-mm-dd HH:mm:ss.mss\n"
            "  5    day    DATETIME    8       m/d/yyyy\n"
            "  6    note   TEXT        11\n");
  const std::string csv = Export(Out());
  // The export ends lines with LF only. 0.1234567890123456789 returns as 0.12345678901234568, the
  // shortest text of the stored double. In note, the quoted empty field exports as "" (empty
  // text), while in name the unquoted empty field exports as nothing (null). NULL stays a word.
  EXPECT_EQ(csv,
            "id,name,score,big,when,day,note\n"
            "1,\"Smith, J\",2.5,3000000000,2024-01-05 13:07:09.123,1/5/2024,\"line1\nline2\"\n"
            "-2,\"say \"\"hi\"\"\",,-9223372036854775807,2023-12-31 00:00:00.000,12/31/2024,\"\"\n"
            "3,,0.12345678901234568,7,,2/29/2024,\xC3\xA9t\xC3\xA9\n"
            "2147483647,NULL,-1e-300,,1999-01-01 23:59:59.999,, padded \n");
  // Exported, imported again: the same columns and the same cells.
  ASSERT_EQ(Import(csv), 0) << errors_;
  EXPECT_EQ(Export(Out()), csv);
  // Only the first 128 bytes, the first row's line, are compared: numbers bare, date-times as
  // strings in their column's format, the line break escaped.
  EXPECT_EQ(
      Export(Out(), RowFormat::Format::kJson).substr(0, 128),
      "{\"id\":1,\"name\":\"Smith, J\",\"score\":2.5,\"big\":3000000000,\"when\":\"2024-01-05 13:07:09.123\","
      "\"day\":\"1/5/2024\",\"note\":\"line1\\nline2\"}\n");
}

TEST_F(ImportTest, CsvCornerCases) {
  const struct {
    const char* name;
    std::string csv;
    Vorla::ImportOptions options;
    std::string exported;
  } cases[] = {
      {"byte-order mark", "\xEF\xBB\xBFk,v\n1,a\n", {}, "k,v\n1,a\n"},
      {"no final line end", "k,v\n1,a", {}, "k,v\n1,a\n"},
      {"blank lines skipped", "k,v\n\n1,a\n\n", {}, "k,v\n1,a\n"},
      {"semicolons", "k;v\n1;\"a;b\"\n", Delimiter(';'), "k,v\n1,a;b\n"},
      {"no header", "1,a\n2,b\n", NoHeader(), "Column0,Column1\n1,a\n2,b\n"},
      {"header only", "k,v\n", {}, "k,v\n"},
      {"quoted empty in a number column is a null", "k\n1\n\"\"\n", {}, "k\n1\n\n"},
      {"given types", "a,b,c,d\n1,2,2.5,x\n", Types("big int,FLOAT,text,TEXT"), "a,b,c,d\n1,2,2.5,x\n"},
      {"given codes", "a,b\n7,x\n", Types("5,6"), "a,b\n7,x\n"},
      {"given date-times", "d\n2024-01-05\n", Types("DATETIME"), "d\n2024-01-05\n"},
      {"invalid UTF-8 kept as bytes", "k,v\n\xff\xfe,\xc3\n", {}, "k,v\n\xff\xfe,\xc3\n"},
  };
  // Every case writes the same out.vorla, so each import replaces the previous case's table.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Import(c.csv, c.options), 0) << errors_;
    EXPECT_EQ(Export(Out()), c.exported);
  }
}

TEST_F(ImportTest, GivenTypesDecideTheColumns) {
  ASSERT_EQ(Import("a,b\n1,2\n", Types("BIG INT,TEXT")), 0) << errors_;
  const std::string info = Describe(Out());
  // The description pads each name into a column, so the name, the spaces and the type are matched
  // as one text.
  EXPECT_NE(info.find("a     BIG INT"), std::string::npos) << info;
  EXPECT_NE(info.find("b     TEXT"), std::string::npos) << info;
}

// The guess weighs every value of a column: one late value can widen it (30000000000 to BIG INT,
// 0.5 to BIG FLOAT) or turn it to TEXT.
TEST_F(ImportTest, InfersEachColumnFromAllItsValues) {
  const struct {
    const char* name;
    std::string csv;
    std::vector<const char*> columns;  // expected "name type" lines of the description
  } cases[] = {
      {"quoted numbers are numbers",
       "a,b\n\"12\",\"1.5\"\n\"-3\",\"+2\"\n",
       {"a     INT", "b     BIG FLOAT"}},
      {"an integer late in the column widens it", "a\n1\n2\n30000000000\n", {"a     BIG INT"}},
      {"a decimal after integers", "a\n1\n2\n0.5\n", {"a     BIG FLOAT"}},
      {"a word after numbers", "a\n1\n2.5\nx\n", {"a     TEXT"}},
      {"nulls take no part", "a,b\n,1\n2,\n,\n", {"a     INT", "b     INT"}},
      {"a date-time after a number", "a\n1\n2024-01-05\n", {"a     TEXT"}},
      {"numbers with spaces are text", "a\n1\n\" 2\"\n", {"a     TEXT"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Import(c.csv), 0) << errors_;
    const std::string info = Describe(Out());
    // Each expected line need only appear somewhere in the description; other columns and sizes go
    // unchecked.
    for (const char* column : c.columns) EXPECT_NE(info.find(column), std::string::npos) << info;
  }
}

// Columns of ISO 8601 date-times in no single shape: DATETIME of the UTC instants, exported in
// the column's format without a zone.
TEST_F(ImportTest, IsoDateTimesBecomeUtc) {
  // Worked case: 2024-12-31T23:30:00-01:00 is one hour behind UTC, so it is stored as
  // 2025-01-01T00:30:00. Fractions of one and four digits give a microsecond format; a nine-digit
  // fraction gives nanoseconds.
  const struct {
    const char* name;
    std::string csv;
    Vorla::ImportOptions options;
    const char* column;  // the expected "name type size format" line of the description
    std::string exported;
  } cases[] = {
      {"mixed fraction lengths and zulu",
       "t\n2024-01-05T13:07:09.1Z\n2024-01-05T13:07:09.1234Z\n",
       {},
       "t     DATETIME    8       yyyy-mm-ddTHH:mm:ss.uss\n",
       "t\n2024-01-05T13:07:09.100000\n2024-01-05T13:07:09.123400\n"},
      {"offsets across day, month, leap day and year",
       "t\n2024-12-31T23:30:00-01:00\n2025-01-01T00:15:00+01:00\n2024-03-01T00:30:00+0100\n"
       "2024-01-31T22:00-0500\n",
       {},
       "t     DATETIME    8       yyyy-mm-ddTHH:mm:ss\n",
       "t\n2025-01-01T00:30:00\n2024-12-31T23:15:00\n2024-02-29T23:30:00\n2024-02-01T03:00:00\n"},
      {"zoned and unzoned, nulls and empty fields",
       "t,k\n2024-01-05 13:07:09,1\n,2\n\"\",3\n2024-01-05 13:07:09.123456789+02:00,4\n",
       {},
       "t     DATETIME    8       yyyy-mm-dd HH:mm:ss.nss\n",
       "t,k\n2024-01-05 13:07:09.000000000,1\n,2\n,3\n2024-01-05 11:07:09.123456789,4\n"},
      {"fractions that do not render back in the shape",
       "t\n2024-01-05T13:07:09.12\n2024-01-05T13:07:09.34\n",
       {},
       "t     DATETIME    8       yyyy-mm-ddTHH:mm:ss.mss\n",
       "t\n2024-01-05T13:07:09.120\n2024-01-05T13:07:09.340\n"},
      {"given DATETIME with zones",
       "t\n2024-01-05T13:07:09Z\n2024-01-05T13:07:09-01:00\n",
       Types("DATETIME"),
       "t     DATETIME    8       yyyy-mm-ddTHH:mm:ss\n",
       "t\n2024-01-05T13:07:09\n2024-01-05T14:07:09\n"},
      {"given DATETIME, zones among other date-times",
       "t\n2024-01-05\n2024-01-05T13:07:09+01:00\n",
       Types("DATETIME"),
       "t     DATETIME    8\n",
       "t\n2024-01-05 00:00:00.000000\n2024-01-05 12:07:09.000000\n"},
      {"one value off the grammar",
       "t\n2024-01-05T13:07:09Z\n2024-01-05T13:07:09+1\n",
       {},
       "t     TEXT        ",
       "t\n2024-01-05T13:07:09Z\n2024-01-05T13:07:09+1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Import(c.csv, c.options), 0) << errors_;
    const std::string info = Describe(Out());
    // The expected column line need only appear in the description; the TEXT case matches just the
    // name and type.
    EXPECT_NE(info.find(c.column), std::string::npos) << info;
    EXPECT_EQ(Export(Out()), c.exported);
    // The exported UTC texts import again to the same cells.
    ASSERT_EQ(Import(c.exported), 0) << errors_;
    EXPECT_EQ(Export(Out()), c.exported);
  }
  // JSON lines carry the UTC texts as strings in the column's format.
  ASSERT_EQ(Import("t,k\n2024-12-31T23:30:00.5-01:00,1\n2024-01-05T13:07:09Z,2\n"), 0) << errors_;
  EXPECT_EQ(Export(Out(), RowFormat::Format::kJson),
            "{\"t\":\"2025-01-01T00:30:00.500\",\"k\":1}\n{\"t\":\"2024-01-05T13:07:09.000\",\"k\":2}\n");
}

TEST_F(ImportTest, LongFieldsKeepEveryByte) {
  // The longest text a cell holds, with quotes, delimiters and line breaks inside, between
  // short fields, with and without a header.
  std::string longText(65535, 'y');
  // Every 997th byte becomes a quote, a comma or a line break, taken in turn by i % 3: byte 0 a
  // quote, byte 997 a comma, byte 1994 a line break.
  for (size_t i = 0; i < longText.size(); i += 997) longText[i] = "\",\n"[i % 3];
  std::string quoted = "\"";
  // Each quote is doubled inside the quoted field, as CSV quoting requires, so the text has more
  // than 65535 bytes on disk but 65535 as a cell.
  for (char ch : longText) quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
  quoted += "\"";
  // Without a header the long field lies in the first record, which is read on its own to learn
  // the column count.
  for (const bool header : {true, false}) {
    SCOPED_TRACE(header ? "header" : "no header");
    Vorla::ImportOptions options;
    options.header = header;
    const std::string top = header ? "a,b,c\n" : "";
    ASSERT_EQ(Import(top + "1," + quoted + ",x\n2,short,y\n", options), 0) << errors_;
    const std::string names = header ? "a,b,c\n" : "Column0,Column1,Column2\n";
    EXPECT_EQ(Export(Out()), names + "1," + quoted + ",x\n2,short,y\n");
  }
}

TEST_F(ImportTest, FailuresLeaveNoOutput) {
  // 70000 bytes is over the 65535-byte cell limit, so that case must fail rather than cut the
  // text.
  const std::string longText(70000, 'x');
  const struct {
    const char* name;
    std::string csv;
    Vorla::ImportOptions options;
    int status;
    const char* message;
  } cases[] = {
      {"too many fields", "a,b\n1,2\n3,4,5\n", {}, 1, "record 3 has more than 2 fields"},
      {"too few fields", "a,b\n1,2\n3\n", {}, 1, "record 3 has 1 fields, expected 2"},
      {"malformed quote", "a,b\n1,x\"y\n", {}, 1, "record 2"},
      {"unterminated quote", "a,b\n1,\"open\n", {}, 1, "record 2"},
      {"empty file", "", {}, 1, "no records"},
      {"types of the wrong count", "a,b\n1,2\n", Types("INT"), 2, "--types lists 1 types for 2 columns"},
      {"unknown type", "a\n1\n", Types("NUMBER"), 2, "'NUMBER' is not a column type"},
      {"classless type", "a\n1\n", Types("DROP"), 2, "'DROP' is not a column type"},
      {"value of another type", "a\n1\nx\n", Types("INT"), 1, "record 3, column 'a': 'x' is not a INT"},
      {"int32 null value as INT", "a\n-2147483648\n", Types("INT"), 1, "is not a INT"},
      {"not a date-time", "a\n2024-01-05\nlater\n", Types("DATETIME"), 1, "'later' is not a date-time"},
      {"zone off the grammar", "a\n2024-01-05T13:07:09Z\n2024-01-05T13:07:09+1\n", Types("DATETIME"), 1,
       "record 3, column 'a': '2024-01-05T13:07:09+1' is not a date-time"},
      {"text too long", "a\n" + longText + "\n", {}, 1, "a text of 70000 bytes is longer than the 65535"},
      {"unwritable output", "a\n1\n", Output("/nonexistent-dir/out.vorla"), 1, "/nonexistent-dir/out.vorla"},
  };
  for (const auto& c : cases) {
    // Read whole, and in pieces of about one record on three threads: the same record named.
    for (const size_t pieceBytes : {size_t{1} << 20, size_t{1}}) {
      SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(pieceBytes));
      Vorla::ImportOptions options = c.options;
      options.pieceBytes = pieceBytes;
      options.threads = 3;
      EXPECT_EQ(Import(c.csv, options), c.status);
      EXPECT_NE(errors_.find(c.message), std::string::npos) << errors_;
      // rfind from position 0 checks that the message starts with the subcommand's prefix.
      EXPECT_EQ(errors_.rfind("vorla import: ", 0), 0u) << errors_;
      EXPECT_TRUE(OtherFiles().empty());
    }
  }
}

// Whatever the pieces and threads, the very same table file: rows in input order, each text
// column's texts in row order.
TEST_F(ImportTest, PiecesAndThreadsGiveTheSameFile) {
  std::string many = "id,name,when,score\n";
  for (int i = 0; i < 300; ++i) {
    // Every seventh name is a null and the others are quoted texts holding a comma and a line
    // break. Every fifth date-time is a null, and every row ends in CRLF.
    many += std::to_string(i) + "," + (i % 7 == 0 ? "" : "\"n" + std::to_string(i % 13) + ",\nx\"") + "," +
            (i % 5 == 0 ? "" : "2024-01-0" + std::to_string(1 + i % 9) + " 10:00:00") + "," +
            std::to_string(i * 0.25) + "\r\n";
  }
  std::string lines;
  for (int i = 0; i < 200; ++i) {
    // Every third line adds the key later, and lines past 150 add last, so some keys first appear
    // deep in the input, in later pieces. A blank line follows every fiftieth line.
    lines += "{\"id\":" + std::to_string(i) + (i % 3 == 0 ? ",\"later\":\"k" + std::to_string(i) + "\"" : "") +
             (i > 150 ? ",\"last\":true" : "") + "}\n" + (i % 50 == 0 ? "\n" : "");
  }
  const struct {
    const char* name;
    std::string text;
    const char* inputName;
  } inputs[] = {{"mixed", kMixed, "in.csv"}, {"many", many, "in.csv"}, {"json lines", lines, "in.jsonl"}};
  for (const auto& input : inputs) {
    ASSERT_EQ(Import(input.text, {}, input.inputName), 0) << errors_;
    // The file from the default options is the reference; each of the twelve piece and thread
    // settings must reproduce it byte for byte.
    const std::string whole = testsupport::ReadFile(Out());
    for (const size_t pieceBytes : {1, 7, 100, 1000}) {
      for (const unsigned threads : {1u, 2u, 3u}) {
        SCOPED_TRACE(std::string(input.name) + ", pieces of " + std::to_string(pieceBytes) + ", threads " +
                     std::to_string(threads));
        ASSERT_EQ(Import(input.text, Pieces(pieceBytes, threads), input.inputName), 0) << errors_;
        EXPECT_EQ(testsupport::ReadFile(Out()), whole);
      }
    }
  }
}

TEST_F(ImportTest, JsonLinesBecomeColumnsOfTheirKeys) {
  // CRLF, a blank line, leading spaces and no final line end. Key order differs between lines, and
  // arrays and objects appear as values.
  const std::string lines =
      "{\"id\":1,\"price\":1.50,\"ok\":true,\"name\":\"a\\\"b\\u00e9\",\"at\":\"2024-01-05T13:07:09Z\"}\r\n"
      "\n"
      "{\"id\":2,\"price\":null,\"ok\":false,\"tags\":[1, \"x\"],\"at\":\"2024-01-05T14:07:09+01:00\"}\n"
      "  {\"ok\":true,\"id\":3,\"name\":\"\",\"meta\":{\"k\": {}},\"price\":-0.25}";
  ASSERT_EQ(ImportJsonLines(lines), 0) << errors_;
  EXPECT_EQ(Describe(Out()),
            "name: out\nrows: 3\ncolumns: 7\n"
            "  #    name   type        size    format\n"
            "  0    id     INT         4\n"
            "  1    price  BIG FLOAT   8\n"
            "  2    ok     INT         4\n"
            "  3    name   TEXT        5\n"
            "  4    at     DATETIME    8       yyyy-mm-ddTHH:mm:ss\n"
            "  5    tags   TEXT        8\n"
            "  6    meta   TEXT        9\n");
  // A key a line lacks is a null there, while name's "" stays the empty text. 14:07:09+01:00 is
  // stored as 13:07:09 UTC.
  EXPECT_EQ(Export(Out(), RowFormat::Format::kJson),
            "{\"id\":1,\"price\":1.5,\"ok\":1,\"name\":\"a\\\"b\xC3\xA9\",\"at\":\"2024-01-05T13:07:09\",\"tags\":null,"
            "\"meta\":null}\n"
            "{\"id\":2,\"price\":null,\"ok\":0,\"name\":null,\"at\":\"2024-01-05T13:07:09\",\"tags\":\"[1, \\\"x\\\"]\","
            "\"meta\":null}\n"
            "{\"id\":3,\"price\":-0.25,\"ok\":1,\"name\":\"\",\"at\":null,\"tags\":null,\"meta\":\"{\\\"k\\\": {}}\"}\n");
}

TEST_F(ImportTest, JsonLinesFailuresNameTheLine) {
  const struct {
    const char* name;
    std::string lines;
    Vorla::ImportOptions options;
    const char* message;
  } cases[] = {
      {"not an object", "{\"a\":1}\n\n[1]\n", {}, "in.jsonl: line 3: "},
      {"broken JSON", "{\"a\":1}\n{\"a\":\n", {}, "in.jsonl: line 2: "},
      {"value of another type", "{\"a\":1}\n\n{\"a\":\"x\"}\n", Types("INT"), "in.jsonl: line 3, column 'a': 'x' is not a INT"},
      {"nothing", "", {}, "no records, so no columns"},
      {"objects without keys", "{}\n{}\n", {}, "no keys, so no columns"},
  };
  for (const auto& c : cases) {
    for (const size_t pieceBytes : {size_t{1} << 20, size_t{1}}) {
      SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(pieceBytes));
      Vorla::ImportOptions options = c.options;
      options.pieceBytes = pieceBytes;
      EXPECT_EQ(ImportJsonLines(c.lines, options), 1);
      EXPECT_NE(errors_.find(c.message), std::string::npos) << errors_;
      EXPECT_TRUE(OtherFiles().empty());
    }
  }
}

TEST_F(ImportTest, SkipBadPassesOverRecordsAndLinesAndCountsThem) {
  for (const size_t pieceBytes : {size_t{1} << 20, size_t{1}}) {
    SCOPED_TRACE(pieceBytes);
    Vorla::ImportOptions options = SkipBad();
    options.pieceBytes = pieceBytes;
    // "2" has too few fields and "3,y,z" too many; both are skipped, and the count of 2 is told
    // once with the plural of the format's unit.
    ASSERT_EQ(Import("a,b\n1,x\n2\n3,y,z\n4,w\n", options), 0) << errors_;
    EXPECT_EQ(Export(Out()), "a,b\n1,x\n4,w\n");
    EXPECT_EQ(errors_, "vorla import: skipped 2 bad records\n");
    ASSERT_EQ(ImportJsonLines("{\"a\":1}\nnot json\n{\"a\":2}\n", options), 0) << errors_;
    EXPECT_EQ(Export(Out()), "a\n1\n2\n");
    // For JSON Lines the unit is the line, and one skip takes the singular.
    EXPECT_EQ(errors_, "vorla import: skipped 1 bad line\n");
    // A value refused after a skipped line is named by its own line.
    options.types = "INT";
    EXPECT_EQ(ImportJsonLines("{\"a\":1}\nnot json\n\n{\"a\":\"x\"}\n", options), 1);
    EXPECT_NE(errors_.find("in.jsonl: line 4, column 'a': 'x' is not a INT"), std::string::npos) << errors_;
    options.types.clear();
  }
}

// A write that fails part way (here at the file size limit; a full disk alike) names the
// output and leaves no file behind.
TEST_F(ImportTest, OutputThatCannotGrowLeavesNothing) {
  std::string csv = "a,b\n";
  for (int i = 0; i < 2000; ++i) csv += std::to_string(i) + ",some text\n";
  const std::string input = dir_.WriteFile("in.csv", csv);
  Vorla::ImportOptions options;
  options.input = input;
  options.output = Out();
  int status = 0;
  {
    // The limit lives only in this block, so it is lifted before OtherFiles looks at the folder.
    // 2000 rows need more than 16384 bytes.
    testsupport::FileSizeLimit limit(16384);
    errors_ = testsupport::CaptureOutput([&] { status = Vorla::RunImport(options); }).err;
  }
  EXPECT_EQ(status, 1);
  EXPECT_NE(errors_.find(Out() + ": cannot write: File too large"), std::string::npos) << errors_;
  EXPECT_TRUE(OtherFiles().empty());
}

// A worker that cannot have the memory it asks for ends the import with one line, status 1
// and no file left. Here the second pass's workers: a line naming 1000 text columns, then
// lines "{}", each a row of 1000 nulls whose cells (11 bytes each) a worker reserves for its
// whole piece, about 110 MB, while the address space may grow by a fraction of that.
TEST_F(ImportTest, AWorkerOutOfMemoryEndsTheImportWithOneLine) {
  // An allocator that aborts would end the test process instead of returning the failure this test
  // checks.
  if (!testsupport::AllocationFailuresReturnNull()) GTEST_SKIP() << "this build's allocator aborts instead";
  std::string lines = "{\"c0\":\"x\"";
  for (int c = 1; c < 1000; ++c) lines += ",\"c" + std::to_string(c) + "\":\"x\"";
  lines += "}\n";
  for (int row = 0; row < 20000; ++row) lines += "{}\n";
  // Pieces of half the input on two threads, so two second-pass workers reserve their cells at the
  // same time.
  Vorla::ImportOptions options = Pieces(lines.size() / 2, 2);
  options.input = dir_.WriteFile("in.jsonl", lines);
  options.output = Out();
  int status = 0;
  errors_ = testsupport::CaptureOutput([&] {
              // The address space may grow by 32 << 20 bytes, 32 MiB, during the run, well below
              // the roughly 110 MB one worker asks for.
              status = testsupport::RunWithAddressSpaceLimit(32 << 20, [&] { return Vorla::RunImport(options); });
            }).err;
  EXPECT_EQ(status, 1);
  EXPECT_EQ(errors_, "vorla import: out of memory\n");
  EXPECT_TRUE(OtherFiles().empty());
}

TEST_F(ImportTest, UnreadableInputIsReported) {
  Vorla::ImportOptions options;
  options.output = Out();
  // A missing file and a folder are both refused with status 1 and a message naming the input; no
  // output is created.
  for (const std::string& input : {dir_.File("missing.csv"), dir_.Path().string()}) {
    options.input = input;
    int status = 0;
    const std::string err = testsupport::CaptureOutput([&] { status = Vorla::RunImport(options); }).err;
    EXPECT_EQ(status, 1);
    EXPECT_NE(err.find(input), std::string::npos) << err;
  }
  EXPECT_FALSE(std::filesystem::exists(Out()));
}

TEST_F(ImportTest, FailedImportKeepsTheOldOutput) {
  ASSERT_EQ(Import("a\n1\n"), 0);
  const std::string before = testsupport::ReadFile(Out());
  // A too-short second record fails the new import, and the earlier out.vorla must remain byte for
  // byte, with no other file left beside it.
  EXPECT_EQ(Import("a,b\n1\n"), 1);
  EXPECT_EQ(testsupport::ReadFile(Out()), before);
  EXPECT_EQ(OtherFiles(), std::vector<std::string>{"out.vorla"});
}

}  // namespace
