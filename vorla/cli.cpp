// The command line of vorla (see cli.h): one function declares each subcommand's options, then
// the chosen one runs. CLI11 reports a wrong command line as an exception of its own, caught
// here and turned into its usual message and status 2. Any other exception a subcommand lets
// out (memory that cannot be had, a failure nothing below expected) ends it with one line and
// status 1, never with a crash.
#include "vorla/cli.h"

#include <unistd.h>

#include <exception>
#include <string>

#include <CLI/CLI.hpp>

#include "kafka/producer.h"
#include "vorla/common/failure.h"
#include "vorla/export.h"
#include "vorla/import_command.h"
#include "vorla/inspect.h"
#include "vorla/metadata_command.h"
#include "vorla/named_option.h"
#include "vorla/option_names.h"
#include "vorla/stream_command.h"

namespace Vorla {

namespace {

CLI::App* AddInfoCommand(CLI::App& app, std::string& path) {
  CLI::App* command = app.add_subcommand("info", "Show a table file's name, row count and columns");
  command->add_option("FILE", path, "Table file")->required();
  return command;
}

CLI::App* AddHeadCommand(CLI::App& app, HeadOptions& options) {
  CLI::App* command = app.add_subcommand("head", "Show the first rows of a table file in a frame");
  command->add_option("FILE", options.path, "Table file")->required();
  command->add_option("-n", options.rows, "Rows to show (default 10; negative: all)");
  return command;
}

CLI::App* AddExportCommand(CLI::App& app, ExportOptions& options) {
  CLI::App* command = app.add_subcommand("export", "Write a table file's rows to standard output");
  command->add_option("FILE", options.path, "Table file")->required();
  AddNamedOption(*command, "--format", options.format, kRowFormatNames,
                 "csv (default), jsonl (or json) or messages (the messages kelvokgen publishes)");
  return command;
}

std::string VersionText() {
  return std::string("vorla ") + KELVOK_VERSION + " (librdkafka " + Kafka::LibraryVersion() + ")";
}

// Runs `subcommand`, turning an exception it lets out into its one line and status 1.
template <typename Run>
int Guarded(const char* subcommand, Run&& run) {
  try {
    return run();
  } catch (...) {
    return Report(subcommand, FailureOfException(std::current_exception()));
  }
}

}  // namespace

int RunVorla(int argc, char** argv) {
  CLI::App app{"vorla: make, inspect, export and stream table files (.vorla)", "vorla"};
  app.require_subcommand(1);
  app.set_version_flag("--version", VersionText(), "Show vorla's version and exit");
  // A wrong command line is one line, CLI11's reason, without its hint to run --help.
  app.failure_message([](const CLI::App*, const CLI::Error& e) { return std::string(e.what()) + "\n"; });

  ImportOptions import;
  std::string infoPath;
  HeadOptions head;
  ExportOptions exportOptions;
  StreamOptions stream;
  MetadataOptions metadata;
  CLI::App* importCommand = AddImportCommand(app, import);
  CLI::App* infoCommand = AddInfoCommand(app, infoPath);
  CLI::App* headCommand = AddHeadCommand(app, head);
  CLI::App* exportCommand = AddExportCommand(app, exportOptions);
  CLI::App* streamCommand = AddStreamCommand(app, stream);
  CLI::App* metadataCommand = AddMetadataCommand(app, metadata);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // app.exit prints the help or the version (status 0) or the reason; CLI11's own failure
    // codes (100 and up) all mean a wrong command line, which vorla reports as status 2.
    return app.exit(e) == 0 ? 0 : kExitBadUsage;
  }

  if (*importCommand) {
    import.progress = isatty(STDERR_FILENO) == 1;
    return Guarded("import", [&] { return RunImport(import); });
  }
  if (*infoCommand) return Guarded("info", [&] { return RunInfo(infoPath); });
  if (*headCommand) return Guarded("head", [&] { return RunHead(head); });
  if (*exportCommand) return Guarded("export", [&] { return RunExport(exportOptions); });
  if (*streamCommand) return Guarded("stream", [&] { return RunStream(stream); });
  if (*metadataCommand) return Guarded("metadata", [&] { return RunMetadata(metadata); });
  return kExitBadUsage;  // not reached: one subcommand is required
}

}  // namespace Vorla
