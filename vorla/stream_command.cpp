// The command line of vorla stream (see stream_command.h). Where kcat has a short option for
// the same thing (-b, -t, -p, -c), it is the same letter here.
#include "vorla/stream_command.h"

#include <cstdint>
#include <string>

#include "vorla/connect_command_line.h"
#include "vorla/named_option.h"
#include "vorla/option_names.h"

namespace Vorla {

// Each option writes into a field of `options`, and several callbacks capture `options` by
// reference. It must therefore stay alive, and at the same address, until the command line has
// been parsed.
CLI::App* AddStreamCommand(CLI::App& app, StreamOptions& options) {
  CLI::App* command = app.add_subcommand("stream", "Publish a table file's rows to a Kafka topic");
  // FILE is positional and required, so parsing fails when it is not given.
  command->add_option("FILE", options.path, "Table file")->required();
  AddConnectOptions(*command, options.connect);
  // The default topic's name is built into the help text when the option is registered.
  command->add_option("-t,--topic", options.topic, std::string("Topic (default ") + KafkaDefaults::kTopic + ")");
  CLI::Option* interval =
      command->add_option("--interval", options.intervalMs,
                          "Milliseconds between messages (default 100; 0: no pause, as fast as the producer "
                          "takes them, with linger.ms=50 unless -X sets it)");
  // Like --speed, --max-gap and --partition, --rate stores its value through a callback that runs
  // only when the option appears. An absent option leaves the field at its default.
  CLI::Option* rate = command->add_option_function<double>(
      "--rate", [&options](double r) { options.rate = r; },
      "Messages per second, fractional, on exact due times (instead of --interval)");
  CLI::Option* speed = command->add_option_function<double>(
      "--speed", [&options](double x) { options.speed = x; },
      "Send rows at their event times played this many times faster (needs --time-column; instead of "
      "--interval)");
  // The three pacing options exclude each other in both directions, so giving any two of them is a
  // parse error.
  interval->excludes(rate)->excludes(speed);
  rate->excludes(interval)->excludes(speed);
  speed->excludes(interval)->excludes(rate);
  command->add_option_function<uint64_t>(
      "--max-gap", [&options](uint64_t ms) { options.maxGapMs = ms; },
      "With --speed: the longest wait between two rows, in milliseconds");
  command->add_option("--time-column", options.timeColumn,
                      "Column of each row's event time (DATETIME, ISO 8601 text or integer epoch): the "
                      "message's timestamp");
  AddNamedOption(*command, "--time-unit", options.timeUnit, kEpochUnitNames,
                 "Unit of an integer epoch time column: s, ms (default), us or ns");
  command->add_flag("--live", options.live,
                    "Shift event times so that the first row sent happens now: timestamps and date-time "
                    "cells move by the same offset, and each new pass by the table's span (needs --time-column)");
  // The count is read straight into its field; without the option, the field keeps its default.
  command->add_option("-c,--count", options.count,
                      "Stop after this many messages (default: no limit); with --instance, after this many rows "
                      "of the whole replay, of which this instance sends its share");
  command->add_option("--start", options.start, "First row (default 0)");
  // The flag has no value of its own: its presence sets `loop` to false, and without it `loop` is
  // left as it was.
  command->add_flag_callback("--no-loop", [&options] { options.loop = false; },
                             "Stop after the last row instead of starting again at row 0");
  command->add_option("--key", options.keyColumn, "Column whose cell text is each message's key");
  // With extra arguments disallowed, each --header takes exactly one NAME=COLUMN, so several
  // headers need the option repeated (--header a=x --header b=y).
  command
      ->add_option("--header", options.headers,
                   "NAME=COLUMN: a header NAME with the cell text of COLUMN, left out for a null cell "
                   "(repeatable)")
      ->allow_extra_args(false);
  // The partition is read as a signed 64-bit number before it is stored.
  command->add_option_function<int64_t>(
      "-p,--partition", [&options](int64_t p) { options.partition = p; },
      "Send every message to this partition (default: librdkafka's partitioner; -X "
      "partitioner=murmur2_random chooses as the Java client does)");
  command->add_flag("--dry-run", options.dryRun,
                    "Write the messages to standard output as JSON lines instead of sending them");
  command->add_option("--stats", options.statsPath, "Write the run's statistics as JSON to this file");
  AddNamedOption(*command, "--format", options.format, kRowFormatNames,
                 "Payload: messages (default), json (or jsonl) or csv, each row as export --format "
                 "messages, json or csv writes it, without the line end");
  command->add_option("--flush-timeout", options.flushTimeoutMs,
                      "Milliseconds to wait for outstanding deliveries at the end, also after Ctrl-C or "
                      "SIGTERM (a second Ctrl-C ends the wait; default 10000)");
  // The instance is kept as the text given (such as "2/4"); nothing here checks its form.
  command->add_option("--instance", options.instance,
                      "I/N: send only instance I's share of N instances sharing the replay (by the key's "
                      "hash with --key, else row mod N); the pace stays the whole replay's. Default: "
                      "$VORLA_INSTANCE, else every row");
  command->add_option("--start-at", options.startAt,
                      "Start the schedule at this time (epoch milliseconds or ISO 8601, within 7 days of now) "
                      "so that instances started apart stay aligned; with --live, the time the first row "
                      "happens (default: now)");
  // The footer is printed after the option list in the subcommand's help.
  command->footer(
      "The producer is idempotent by default (enable.idempotence=true: acks from all in-sync replicas, "
      "retries without duplicates, order kept per partition); -X enable.idempotence=false or -X acks=0|1 "
      "turns it off.");
  return command;
}

}  // namespace Vorla
