// The command line of vorla (see cli.h). CLI11 reports parse failures as exceptions of
// its own; they are caught right here and turned into its usual messages and status 2.
#include "vorla/cli.h"

#include <unistd.h>

#include <CLI/CLI.hpp>

#include "vorla/export.h"
#include "vorla/import.h"
#include "vorla/inspect.h"
#include "vorla/stream.h"

namespace Vorla {

int RunVorla(int argc, char** argv) {
  CLI::App app{"vorla: make, inspect, export and stream table files (.vorla)", "vorla"};
  app.require_subcommand(1);

  ImportOptions import;
  std::string delimiter = ",";
  bool noHeader = false;
  CLI::App* importCmd = app.add_subcommand(
      "import",
      "Import a CSV (RFC 4180) or JSON Lines file into a table file. The input is read twice, in "
      "memory that does not grow with its size; standard input or a pipe is first copied to a "
      "temporary file next to the output.");
  importCmd->add_option("IN", import.input, "CSV or JSON Lines file to read (- for standard input)")->required();
  importCmd->add_option("OUT.vorla", import.output, "Table file to write")->required();
  importCmd->add_option("--name", import.name,
                        "Table name (default: the output file's name without extension)");
  importCmd->add_option("--types", import.types,
                        "Column types, comma-separated, one per column: INT, BIG INT, FLOAT, BIG FLOAT, "
                        "TEXT, DATETIME or any type name or code of the catalogue (default: inferred)");
  importCmd->add_option("--input-format", import.inputFormat,
                        "csv or jsonl (default: jsonl for a name ending in .jsonl or .ndjson, else csv). "
                        "JSON Lines: one object per line; the columns are the keys in first-seen order; a "
                        "missing key or null is a null; true and false are the INT values 1 and 0; a nested "
                        "object or array is kept as its JSON text")
      ->check(CLI::IsMember({"csv", "jsonl"}));
  importCmd->add_option("--delimiter", delimiter, "CSV field delimiter, one character (default ,)")
      ->check([](const std::string& d) {
        if (d.size() != 1) return std::string("must be one character");
        return d == "\"" || d == "\r" || d == "\n" ? std::string("cannot be a quote or a line break") : std::string();
      });
  importCmd->add_flag("--no-header", noHeader,
                      "CSV: the first record is data; columns are named Column0, Column1, ...");
  importCmd->add_flag("--skip-bad", import.skipBad,
                      "Skip and count CSV records of the wrong width and lines that are not a JSON object, "
                      "instead of failing");
  importCmd->add_option("--threads", import.threads, "Threads to read with (default: one per core)")
      ->check(CLI::Range(1u, 1024u));

  std::string infoPath;
  CLI::App* infoCmd = app.add_subcommand("info", "Show a table file's name, row count and columns");
  infoCmd->add_option("FILE", infoPath, "Table file")->required();

  std::string headPath;
  long headRows = 10;
  CLI::App* headCmd = app.add_subcommand("head", "Show the first rows of a table file in a frame");
  headCmd->add_option("FILE", headPath, "Table file")->required();
  headCmd->add_option("-n", headRows, "Rows to show (default 10; negative: all)");

  std::string exportPath;
  std::string exportFormat = "csv";
  CLI::App* exportCmd = app.add_subcommand("export", "Write a table file's rows to standard output");
  exportCmd->add_option("FILE", exportPath, "Table file")->required();
  exportCmd->add_option("--format", exportFormat, "csv, jsonl or messages (the messages kelvokgen publishes)")
      ->check(CLI::IsMember({"csv", "jsonl", "messages"}));

  StreamOptions stream;
  bool noLoop = false;
  CLI::App* streamCmd = app.add_subcommand("stream", "Publish a table file's rows to a Kafka topic");
  streamCmd->add_option("FILE", stream.path, "Table file")->required();
  streamCmd->add_option("--brokers", stream.brokers, std::string("Bootstrap brokers (default ") + KafkaDefaults::kBrokers + ")");
  streamCmd->add_option("--topic", stream.topic, std::string("Topic (default ") + KafkaDefaults::kTopic + ")");
  CLI::Option* interval = streamCmd->add_option("--interval", stream.intervalMs,
                                                 "Milliseconds between messages (default 100; 0: no pause, as fast as the producer "
                                                 "takes them, with linger.ms=50 unless -X sets it)");
  CLI::Option* rate = streamCmd->add_option_function<double>(
      "--rate", [&stream](double r) { stream.rate = r; },
      "Messages per second, fractional, on exact due times (instead of --interval)");
  CLI::Option* speed = streamCmd->add_option_function<double>(
      "--speed", [&stream](double x) { stream.speed = x; },
      "Send rows at their event times played this many times faster (needs --time-column; instead of "
      "--interval)");
  interval->excludes(rate)->excludes(speed);
  rate->excludes(interval)->excludes(speed);
  speed->excludes(interval)->excludes(rate);
  streamCmd->add_option_function<uint64_t>(
      "--max-gap", [&stream](uint64_t ms) { stream.maxGapMs = ms; },
      "With --speed: the longest wait between two rows, in milliseconds");
  streamCmd->add_option("--time-column", stream.timeColumn,
                        "Column of each row's event time (DATETIME, ISO 8601 text or integer epoch): the "
                        "message's timestamp");
  streamCmd->add_option("--time-unit", stream.timeUnit, "Unit of an integer epoch time column: s, ms (default), us or ns")
      ->check(CLI::IsMember({"s", "ms", "us", "ns"}));
  streamCmd->add_flag("--live", stream.live,
                      "Shift event times so that the first row sent happens now: timestamps and date-time "
                      "cells move by the same offset, and each new pass by the table's span (needs --time-column)");
  streamCmd->add_option("--count", stream.count,
                        "Stop after this many messages (default: no limit); with --instance, after this many rows "
                        "of the whole replay, of which this instance sends its share");
  streamCmd->add_option("--start", stream.start, "First row (default 0)");
  streamCmd->add_flag("--no-loop", noLoop, "Stop after the last row instead of starting again at row 0");
  streamCmd->add_option("--key", stream.keyColumn, "Column whose cell text is each message's key");
  streamCmd->add_option("--header", stream.headers,
                        "NAME=COLUMN: a header NAME with the cell text of COLUMN, left out for a null cell "
                        "(repeatable)")
      ->allow_extra_args(false);
  streamCmd->add_option_function<int64_t>(
      "--partition", [&stream](int64_t p) { stream.partition = p; },
      "Send every message to this partition (default: librdkafka's partitioner; -X "
      "partitioner=murmur2_random chooses as the Java client does)");
  streamCmd->add_flag("--dry-run", stream.dryRun,
                      "Write the messages to standard output as JSON lines instead of sending them");
  streamCmd->add_option("--stats", stream.statsPath, "Write the run's statistics as JSON to this file");
  streamCmd->add_option("--format", stream.format,
                        "Payload: messages (default), json or csv, each row as export --format messages, "
                        "jsonl or csv writes it, without the line end")
      ->check(CLI::IsMember({"messages", "json", "csv"}));
  streamCmd->add_option("-X", stream.properties,
                        "librdkafka setting property=value (repeatable). The producer is idempotent by default "
                        "(enable.idempotence=true: acks from all in-sync replicas, retries without duplicates, "
                        "order kept per partition); -X enable.idempotence=false or -X acks=0|1 turns it off")
      ->allow_extra_args(false);
  streamCmd->add_option("--flush-timeout", stream.flushTimeoutMs,
                        "Milliseconds to wait for outstanding deliveries at the end, also after Ctrl-C or "
                        "SIGTERM (a second Ctrl-C ends the wait; default 10000)");
  streamCmd->add_option("--instance", stream.instance,
                        "I/N: send only instance I's share of N instances sharing the replay (by the key's "
                        "hash with --key, else row mod N); the pace stays the whole replay's. Default: "
                        "$VORLA_INSTANCE, else every row");
  streamCmd->add_option("--start-at", stream.startAt,
                        "Start the schedule at this time (epoch milliseconds or ISO 8601, within 7 days of now) "
                        "so that instances started apart stay aligned; with --live, the time the first row "
                        "happens (default: now)");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // app.exit prints the help (status 0) or the reason; CLI11's own failure codes (100 and
    // up) all mean a wrong command line, which vorla reports as status 2.
    return app.exit(e) == 0 ? 0 : 2;
  }

  if (*importCmd) {
    import.delimiter = delimiter[0];
    import.header = !noHeader;
    import.progress = isatty(STDERR_FILENO) == 1;
    return RunImport(import);
  }
  if (*infoCmd) return RunInfo(infoPath);
  if (*headCmd) return RunHead(headPath, headRows);
  if (*exportCmd) return RunExport(exportPath, exportFormat);
  stream.loop = !noLoop;
  return RunStream(stream);
}

}  // namespace Vorla
