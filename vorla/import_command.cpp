// The command line of vorla import (see import_command.h).
#include "vorla/import_command.h"

#include <string>

#include "vorla/named_option.h"
#include "vorla/option_names.h"

namespace Vorla {

namespace {

// A field delimiter as given: one character, or a tab named "tab" or written "\t" (which a
// shell passes as those two characters).
bool IsTabName(const std::string& text) {
  // The "\\t" literal is the two characters backslash and t, as a shell passes them.
  return text == "tab" || text == "\\t";
}

// A CLI11 validator returns an empty string to accept and an error message to refuse. Both tab
// names are accepted before the one-character rule. An empty text fails that rule, so the option
// callback only ever sees a tab name or a single character.
std::string CheckDelimiter(const std::string& text) {
  if (IsTabName(text)) return {};
  if (text.size() != 1) return "must be one character, or tab";
  if (text == "\"" || text == "\r" || text == "\n") return "cannot be a quote or a line break";
  return {};
}

}  // namespace

// Options and callbacks write through references into `options`, so it must outlive the parse.
CLI::App* AddImportCommand(CLI::App& app, ImportOptions& options) {
  CLI::App* command = app.add_subcommand(
      "import",
      "Import a CSV (RFC 4180) or JSON Lines file into a table file. The input is read twice, in "
      "memory that does not grow with its size; standard input or a pipe is first copied to a "
      "temporary file next to the output.");
  // IN and OUT.vorla are positional and required.
  command->add_option("IN", options.input, "CSV or JSON Lines file to read (- for standard input)")->required();
  command->add_option("OUT.vorla", options.output, "Table file to write")->required();
  command->add_option("--name", options.name, "Table name (default: the output file's name without extension)");
  command->add_option("--types", options.types,
                      "Column types, comma-separated, one per column: INT, BIG INT, FLOAT, BIG FLOAT, "
                      "TEXT, DATETIME or any type name or code of the catalogue (default: inferred)");
  // The accepted spellings come from kInputFormatNames.
  AddNamedOption(*command, "--input-format", options.inputFormat, kInputFormatNames,
                 "csv or jsonl (default: jsonl for a name ending in .jsonl or .ndjson, else csv). "
                 "JSON Lines: one object per line; the columns are the keys in first-seen order; a "
                 "missing key or null is a null; true and false are the INT values 1 and 0; a nested "
                 "object or array is kept as its JSON text");
  // The callback stores a tab for either tab name and otherwise the one character. CheckDelimiter
  // rejects anything else before it runs.
  command
      ->add_option_function<std::string>(
          "--delimiter",
          [&options](const std::string& text) { options.delimiter = IsTabName(text) ? '\t' : text[0]; },
          "CSV field delimiter: one character, or tab (also written \\t) for tab-separated input (default ,)")
      ->check(CheckDelimiter);
  // `header` becomes false only when the flag is given. Otherwise it keeps the default set in
  // ImportOptions.
  command->add_flag_callback("--no-header", [&options] { options.header = false; },
                             "CSV: the first record is data; columns are named Column0, Column1, ...");
  command->add_flag("--skip-bad", options.skipBad,
                    "Skip and count CSV records of the wrong width and lines that are not a JSON object, "
                    "instead of failing");
  // Unless --threads is given, `options.threads` keeps its default. A given value outside 1..1024
  // is refused at parse time.
  command->add_option("--threads", options.threads, "Threads to read with (default: one per core)")
      ->check(CLI::Range(1u, 1024u));
  return command;
}

}  // namespace Vorla
