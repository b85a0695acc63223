/*
 * Tests ParseCsv and SplitCsvRecords through a sink that collects each record's fields as strings,
 * with a null shown as "<null>". Table-driven cases check well-formed records, malformed quoting
 * and its record number, delimiter refusal, the byte-order mark, which fields are views into the
 * input, very long fields, round trips through AppendCsvField, progress reports and a sink that
 * stops the read. ParsePieces parses split pieces in order, counting record numbers across them,
 * and ExpectPiecesTile checks that the pieces cover the text. Together they check that parsing
 * pieces gives the same outcome as parsing the whole text.
 */
#include "vorla/import/csv_reader.h"
#include "rowformat/csv_field.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Records as parsed; an absent (null) field shows as "<null>".
struct Collected {
  // Starts with one open, empty record: Field appends to the last record and EndRecord opens the
  // next one. For "a\n" this ends as {{"a"},{}} before Parse pops the trailing open record.
  std::vector<std::vector<std::string>> records{{}};
  // The number of records after which EndRecord returns false; SIZE_MAX never stops.
  size_t stopAfterRecords = SIZE_MAX;
};

Vorla::ReadResult Parse(std::string_view text, Collected& out, char delimiter = ',', bool skipByteOrderMark = true) {
  const Vorla::FieldSink sink{
      &out,
      [](void* c, const Vorla::InputField& f) {
        static_cast<Collected*>(c)->records.back().push_back(f.present ? std::string(f.text) : "<null>");
        return true;
      },
      [](void* c) {
        auto* collected = static_cast<Collected*>(c);
        collected->records.emplace_back();
        // records.size() - 1 is the count of ended records. With stopAfterRecords 2, the first
        // EndRecord gives 1 < 2 and goes on, and the second gives 2 < 2, which stops the read.
        return collected->records.size() - 1 < collected->stopAfterRecords;
      }};
  const Vorla::ReadResult result = Vorla::ParseCsv(text, delimiter, sink, skipByteOrderMark);
  // Drops the open record, which is empty after a clean end or a stop at EndRecord. After a
  // failure it holds the fields already read from the failing record, so those fields are
  // discarded as well.
  out.records.pop_back();
  return result;
}

using Records = std::vector<std::vector<std::string>>;

// The failure of a read, as a message; empty when it went well.
std::string Why(const Vorla::ReadResult& result) {
  // A failed status converts to false, and its Message is the reason followed by the place, as the
  // expected strings below show.
  return result.status ? "" : result.status.Error().Message();
}

TEST(ParseCsv, ReadsRfc4180Records) {
  const struct {
    const char* name;
    std::string text;
    Records records;
    // Defaults to a comma, so only the cases with another delimiter name one.
    char delimiter = ',';
  } cases[] = {
      {"plain", "a,b\n1,2\n", {{"a", "b"}, {"1", "2"}}},
      {"no final line end", "a,b\n1,2", {{"a", "b"}, {"1", "2"}}},
      {"crlf", "a,b\r\n1,2\r\n", {{"a", "b"}, {"1", "2"}}},
      {"quoted delimiter", "\"x,y\",z\n", {{"x,y", "z"}}},
      {"doubled quotes", "\"say \"\"hi\"\"\",z\n", {{"say \"hi\"", "z"}}},
      {"line breaks inside quotes", "\"l1\nl2\r\nl3\",z\n", {{"l1\nl2\r\nl3", "z"}}},
      {"byte-order mark", "\xEF\xBB\xBFid,v\n1,2\n", {{"id", "v"}, {"1", "2"}}},
      {"spaces kept", " a , b \n", {{" a ", " b "}}},
      {"empty unquoted is null, quoted is empty",
       "a,,\"\"\n,x,\n",
       {{"a", "<null>", ""}, {"<null>", "x", "<null>"}}},
      {"blank lines are no records", "a\n\n\nb\n", {{"a"}, {"b"}}},
      {"utf-8 and bytes kept", "\xC3\xA9t\xC3\xA9,\x01\n", {{"\xC3\xA9t\xC3\xA9", "\x01"}}},
      {"nothing", "", {}},
      {"only line ends", "\r\n\n\r", {}},
      {"lone cr ends a record", "a,b\r1,2\r\r3\n", {{"a", "b"}, {"1", "2"}, {"3"}}},
      {"cr inside quotes kept", "\"a\rb\"\rc\n", {{"a\rb"}, {"c"}}},
      {"empty last field before a line end", "a,\r\n,\n", {{"a", "<null>"}, {"<null>", "<null>"}}},
      {"empty last field at the end", "a,", {{"a", "<null>"}}},
      {"quoted field at the end", "a,\"b\"", {{"a", "b"}}},
      {"quoted field before cr", "\"a\"\r\"b\",\"\"\r", {{"a"}, {"b", ""}}},
      {"only doubled quotes", "\"\"\"\"\"\",\"\"\"\"\n", {{"\"\"", "\""}}},
      {"doubled quote first and last", "\"\"\"a\"\"\"\n", {{"\"a\""}}},
      {"byte-order mark inside a field is kept", "a\xEF\xBB\xBF,\xEF\xBB\xBF\n", {{"a\xEF\xBB\xBF", "\xEF\xBB\xBF"}}},
      {"nul bytes kept", std::string("a\0b,\0\n", 6), {{std::string("a\0b", 3), std::string(1, '\0')}}},
      {"fields across 64-byte blocks",
       std::string(63, 'x') + "," + std::string(64, 'y') + ",\"" + std::string(130, 'z') + "\"\n" + std::string(200, 'w'),
       {{std::string(63, 'x'), std::string(64, 'y'), std::string(130, 'z')}, {std::string(200, 'w')}}},
      {"tab delimiter, comma kept", "a\tb,c\t\"d\te\"\n", {{"a", "b,c", "d\te"}}, '\t'},
      {"semicolon delimiter, empty fields", ";\"\";\n", {{"<null>", "", "<null>"}}, ';'},
      {"delimiter byte above 0x7f", "a\xA7" "b\xA7\"\xA7\"\n", {{"a", "b", "\xA7"}}, '\xA7'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Collected got;
    const Vorla::ReadResult result = Parse(c.text, got, c.delimiter);
    EXPECT_TRUE(result.Ok()) << Why(result);
    EXPECT_EQ(got.records, c.records);
    // Only records whose EndRecord returned true are counted, so this matches the collected
    // records one for one.
    EXPECT_EQ(result.records, c.records.size());
  }
}

TEST(ParseCsv, OtherDelimiter) {
  Collected got;
  ASSERT_TRUE(Parse("a;\"b;c\";d,e\n", got, ';').Ok());
  EXPECT_EQ(got.records, (Records{{"a", "b;c", "d,e"}}));
}

TEST(ParseCsv, MalformedQuotingFailsWithTheRecordNumber) {
  const struct {
    const char* name;
    std::string text;
    const char* message;
  } cases[] = {
      {"quote inside an unquoted field", "a,b\nx\"y,z\n", "a quote inside an unquoted field in record 2"},
      {"text after the closing quote", "a,b\n\"x\"y,z\n", "text after the closing quote in record 2"},
      {"unterminated quote", "a,b\n\"open,z\n", "an unterminated quoted field in record 2"},
      {"space before the opening quote", "a,b\n \"x\",z\n", "a quote inside an unquoted field in record 2"},
      {"space after the closing quote", "a,b\n\"x\" ,z\n", "text after the closing quote in record 2"},
      {"quote late in a long field", "a,b\n" + std::string(100, 'x') + "\"\n", "a quote inside an unquoted field in record 2"},
      {"unterminated after a doubled quote", "a,b\nx,\"y\"\"", "an unterminated quoted field in record 2"},
      {"text after a doubled then closing quote", "a,b\n\"x\"\"\"y\n", "text after the closing quote in record 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Collected got;
    const Vorla::ReadResult result = Parse(c.text, got);
    ASSERT_FALSE(result.status);
    // Malformed text is a failure of the text itself, not a stop by the sink.
    EXPECT_FALSE(result.stopped);
    EXPECT_EQ(result.status.Error().where.unit, Vorla::Place::Unit::kRecord);
    // Each text has a well-formed first record, so every failure lands in record 2.
    EXPECT_EQ(result.status.Error().where.number, 2u);
    EXPECT_EQ(Why(result), c.message);
  }
}

TEST(ParseCsv, RefusesALineEndOrQuoteAsDelimiter) {
  // Each of these is refused before tokenizing begins, so the sink never sees a field.
  for (const char delimiter : {'"', '\r', '\n'}) {
    Collected got;
    const Vorla::ReadResult result = Parse("a,b\n", got, delimiter);
    EXPECT_EQ(Why(result), "the delimiter cannot be a quote, CR or LF");
    EXPECT_TRUE(got.records.empty());
  }
}

TEST(ParseCsv, KeepsTheByteOrderMarkWhenNotSkipping) {
  Collected got;
  // With skipping off, the mark's three bytes become the start of the first field.
  ASSERT_TRUE(Parse("\xEF\xBB\xBFid,v\n", got, ',', false).Ok());
  EXPECT_EQ(got.records, (Records{{"\xEF\xBB\xBFid", "v"}}));
  // A quoted first field after a kept mark is a quote inside an unquoted field.
  EXPECT_FALSE(Parse("\xEF\xBB\xBF\"id\"\n", got, ',', false).Ok());
}

// Fields without doubled quotes are views into the input; a field with doubled quotes is copied.
TEST(ParseCsv, ViewsTheInputUnlessQuotesAreDoubled) {
  const struct {
    const char* name;
    std::string text;
    // One flag per field: whether its bytes lie wholly inside the input text rather than in the
    // reader's buffer.
    std::vector<bool> viewed;
  } cases[] = {
      {"unquoted", "ab,c\n", {true, true}},
      {"quoted", "\"a,b\",\"\"\n", {true, true}},
      {"doubled quotes", "\"a\"\"b\",\"\"\"\"\n", {false, false}},
      {"mixed", "x,\"y\"\"\",\"z\"\n", {true, false, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    struct Viewed {
      std::string_view input;
      std::vector<bool> viewed;
    } seen{c.text, {}};
    const Vorla::FieldSink sink{&seen,
                              [](void* v, const Vorla::InputField& f) {
                                auto* s = static_cast<Viewed*>(v);
                                const auto* begin = s->input.data();
                                // A field is counted as viewed only when both its start and its
                                // end fall within the input's byte range.
                                s->viewed.push_back(f.text.data() >= begin &&
                                                    f.text.data() + f.text.size() <= begin + s->input.size());
                                return true;
                              },
                              [](void*) { return true; }};
    ASSERT_TRUE(Vorla::ParseCsv(c.text, ',', sink).Ok());
    EXPECT_EQ(seen.viewed, c.viewed);
  }
}

TEST(ParseCsv, ReadsFieldsOfSeveralMegabytes) {
  // 5 MiB, far larger than the 64-byte scan block and the 1 MiB progress step.
  const std::string big(5 << 20, 'b');
  std::string quoted = big;
  // A quote in an unquoted field fails to parse, so the writer must quote this field and double
  // its quote. That sends the reader through the copying path for doubled quotes.
  quoted[1000] = '"';
  std::string written;
  RowFormat::AppendCsvField(written, big, ',');
  written += ',';
  RowFormat::AppendCsvField(written, quoted, ',');
  written += ",x\n";
  Collected got;
  ASSERT_TRUE(Parse(written, got).Ok());
  ASSERT_EQ(got.records.size(), 1u);
  ASSERT_EQ(got.records[0].size(), 3u);
  // A plain == keeps a failure from printing megabytes of field text.
  EXPECT_TRUE(got.records[0][0] == big);
  EXPECT_TRUE(got.records[0][1] == quoted);
  EXPECT_EQ(got.records[0][2], "x");
}

// Records written with AppendCsvField (an absent field as nothing) read back as written; the
// fields are drawn from bytes that matter to the tokenizer, at lengths around its block size.
TEST(ParseCsv, ReadsBackWrittenRecords) {
  // A fixed seed makes the drawn records the same on every run.
  std::mt19937 random(7);
  // These bytes include every delimiter tried, the quote, CR, LF and the byte-order-mark bytes, so
  // fields often need quoting.
  const std::string bytes = "ab ;,\"\r\n\t\xEF\xBB\xBF";
  for (const char delimiter : {',', ';', '\t'}) {
    Records records;
    std::string text;
    for (int r = 0; r < 300; ++r) {
      auto& record = records.emplace_back();
      // At least two fields per record: a record with a single null field would be written as a
      // blank line, which reads back as no record.
      const size_t fields = 2 + random() % 6;
      for (size_t f = 0; f < fields; ++f) {
        if (f > 0) text += delimiter;
        // About one field in eight is null; it is written as nothing and read back as "<null>".
        if (random() % 8 == 0) {
          record.push_back("<null>");
          continue;
        }
        // A quarter of the fields are 60 to 139 bytes long and so cross a 64-byte block boundary;
        // the rest are 0 to 11 bytes.
        const size_t length = random() % 4 == 0 ? 60 + random() % 80 : random() % 12;
        std::string field;
        for (size_t i = 0; i < length; ++i) field += bytes[random() % bytes.size()];
        RowFormat::AppendCsvField(text, field, delimiter);
        record.push_back(field);
      }
      // Mixes LF and CRLF record ends within one text.
      text += random() % 2 == 0 ? "\n" : "\r\n";
    }
    SCOPED_TRACE(delimiter);
    Collected got;
    const Vorla::ReadResult result = Parse(text, got, delimiter);
    ASSERT_TRUE(result.Ok()) << Why(result);
    EXPECT_EQ(got.records, records);
  }
}

TEST(ParseCsv, ReportsProgressUpToTheTotal) {
  std::string text;
  while (text.size() < (3u << 20)) text += "12345,\"quoted\",x\n";
  std::vector<std::pair<size_t, size_t>> calls;
  const Vorla::FieldSink sink{&calls, [](void*, const Vorla::InputField&) { return true; }, [](void*) { return true; },
                            [](void* c, size_t done, size_t total) {
                              static_cast<std::vector<std::pair<size_t, size_t>>*>(c)->emplace_back(done, total);
                            }};
  ASSERT_TRUE(Vorla::ParseCsv(text, ',', sink).Ok());
  ASSERT_GE(calls.size(), 3u);
  // Reported positions strictly increase, so no position is reported twice.
  for (size_t i = 1; i < calls.size(); ++i) EXPECT_LT(calls[i - 1].first, calls[i].first);
  // The last report is the total against itself, whatever step the earlier reports ended on.
  EXPECT_EQ(calls.back(), std::make_pair(text.size(), text.size()));
}

TEST(ParseCsv, SinkStopsTheParse) {
  std::string text;
  for (int i = 0; i < 200000; ++i) text += "1,2,3\n";
  Collected got;
  got.stopAfterRecords = 2;
  const Vorla::ReadResult result = Parse(text, got);
  EXPECT_FALSE(result.Ok());
  EXPECT_TRUE(result.stopped);
  EXPECT_TRUE(result.status);
  // At the second record, whose end the sink refused.
  EXPECT_EQ(result.records, 1u);
  EXPECT_EQ(result.stoppedAt.unit, Vorla::Place::Unit::kRecord);
  EXPECT_EQ(result.stoppedAt.number, 2u);
  // Stops within the first piece handed to the parser, well before the end.
  EXPECT_LT(got.records.size(), 200000u);
}

// What parsing gives: the records, and a failure as its kind and the record it names.
struct Outcome {
  Records records;
  bool ok = true;
  // The bare reason: a record number counted within one piece would differ from one counted over
  // the whole text.
  std::string error;  // why, without its place
  // Counted over all pieces: the records of the earlier pieces plus the number within the failing
  // piece.
  uint64_t errorRecord = 0;

  bool operator==(const Outcome&) const = default;
};

// Parses `pieces` in order as the import would, each record number counted over the pieces
// before it, up to the first failure.
Outcome ParsePieces(const std::vector<std::string_view>& pieces) {
  Outcome out;
  // Records taken by the earlier pieces, added to each piece's own record numbers.
  uint64_t before = 0;
  for (size_t i = 0; i < pieces.size(); ++i) {
    Collected got;
    // Only the first piece may start with a byte-order mark, so only it is parsed with skipping
    // on.
    const Vorla::ReadResult result = Parse(pieces[i], got, ',', i == 0);
    // Keeps the records the failing piece ended before its failure, as a whole-text parse would.
    out.records.insert(out.records.end(), got.records.begin(), got.records.end());
    if (!result.status) {
      const Vorla::Failure& failure = result.status.Error();
      EXPECT_EQ(failure.where.unit, Vorla::Place::Unit::kRecord) << failure.Message();
      out.ok = false;
      out.error = failure.why;
      out.errorRecord = before + failure.where.number;
      // The failing record is always the one after the last record the piece ended.
      EXPECT_EQ(out.errorRecord, before + result.records + 1);
      return out;
    }
    before += result.records;
  }
  return out;
}

// The pieces must tile the text and each but the last end with an LF, at least `pieceBytes` in.
void ExpectPiecesTile(std::string_view text, const std::vector<std::string_view>& pieces, size_t pieceBytes) {
  const char* next = text.data();
  for (size_t i = 0; i < pieces.size(); ++i) {
    EXPECT_EQ(pieces[i].data(), next) << "piece " << i;
    EXPECT_FALSE(pieces[i].empty()) << "piece " << i;
    next = pieces[i].data() + pieces[i].size();
    if (i + 1 < pieces.size()) {
      // Every piece but the last must reach pieceBytes and end just after an LF.
      EXPECT_GE(pieces[i].size(), pieceBytes) << "piece " << i;
      EXPECT_TRUE(pieces[i].ends_with('\n')) << "piece " << i;
    }
  }
  // The pieces together end exactly at the end of the text, with no gap and no overlap.
  EXPECT_EQ(next, text.data() + text.size());
}

TEST(SplitCsvRecords, CutsAfterLineEndsOutsideQuotes) {
  const struct {
    const char* name;
    std::string text;
    size_t pieceBytes;
    std::vector<std::string> pieces;
  } cases[] = {
      {"nothing", "", 4, {}},
      {"one line per piece", "a\nb\nc", 1, {"a\n", "b\n", "c"}},
      {"no line end", "abcdef", 2, {"abcdef"}},
      {"at least pieceBytes", "ab\ncd\nef\ngh\n", 4, {"ab\ncd\n", "ef\ngh\n"}},
      {"shorter last piece", "abcd\ne\n", 4, {"abcd\n", "e\n"}},
      {"line end exactly at pieceBytes", "abc\nde\n", 4, {"abc\n", "de\n"}},
      {"zero pieceBytes is one", "a\n\nb", 0, {"a\n", "\n", "b"}},
      {"quoted line ends", "\"a\nb\"\n\"c\r\nd\"\n", 1, {"\"a\nb\"\n", "\"c\r\nd\"\n"}},
      {"doubled quotes keep parity", "\"x\"\"\ny\"\nz\n", 1, {"\"x\"\"\ny\"\n", "z\n"}},
      {"crlf", "a\r\nb\r\n", 1, {"a\r\n", "b\r\n"}},
      {"lone cr is no cut", "a\rb\rc\nd", 1, {"a\rb\rc\n", "d"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string_view> pieces = Vorla::SplitCsvRecords(c.text, c.pieceBytes);
    EXPECT_EQ(std::vector<std::string>(pieces.begin(), pieces.end()), c.pieces);
    ExpectPiecesTile(c.text, pieces, c.pieceBytes);
  }
}

// Parsing the pieces in order gives the records of the whole text, or for malformed quoting the
// same records up to the same first failure, whatever the piece size.
TEST(SplitCsvRecords, PiecesParseAsTheWholeText) {
  // A quote, 100 q's, an LF, a doubled quote, 50 commas and a closing quote: one quoted field
  // whose LF and commas must not split it, even when pieces are much shorter.
  const std::string longQuoted =
      std::string(1, '"').append(100, 'q').append("\n\"\"").append(50, ',').append(1, '"');
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"plain", "a,b\n1,2\n3,4\n5,6"},
      {"byte-order mark", "\xEF\xBB\xBFid,v\n1,2\n"},
      {"quoted line ends and doubled quotes", "\"a\nb\",\"c\"\"\n\"\"d\"\r\n\"\",x\n\"\n\n\"\n"},
      {"blank lines and crlf", "\n\r\na\r\n\r\n\nb,c\n\n"},
      {"lone cr", "a\rb\r\nc\rd\n"},
      {"long quoted fields", longQuoted + "," + longQuoted + "\n" + longQuoted + "\n"},
      {"empty fields", ",\n\"\",\n,\"\"\n"},
      {"quote inside an unquoted field", "a\nb\"\nc\"\nd\ne\n"},
      {"stray quote opens a false quoted stretch", "a\nb,x\"y\n\"c\nd\n\"e\"\n"},
      {"text after a closing quote", "a\n\"b\"c\nd\"\ne\n"},
      {"unterminated quote", "a\nb\n\"c\nd\ne\n"},
      {"unterminated after doubled quotes", "a\n\"b\"\"\nc\"\"\n"},
      {"failure late after good records", "a,b\n\"1\n\",2\n3,4\n5,\"6\"x\n7,8\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Parsing the whole text as one piece gives the reference outcome.
    const Outcome whole = ParsePieces({c.text});
    // Sizes from one byte, which cuts at almost every LF, to more than any text here, which leaves
    // one piece.
    for (const size_t pieceBytes : {1, 2, 3, 5, 8, 64, 1000}) {
      SCOPED_TRACE(pieceBytes);
      const std::vector<std::string_view> pieces = Vorla::SplitCsvRecords(c.text, pieceBytes);
      ExpectPiecesTile(c.text, pieces, pieceBytes);
      EXPECT_EQ(ParsePieces(pieces), whole);
    }
  }
}

}  // namespace
