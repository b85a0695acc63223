// kelvokgen [updateRate] [path]: replays the table stored in a table file into the Kafka topic
// "klv_kafka_stream.topic", one row per message every updateRate ms, until SIGINT.
// Exit status: 0 after a run, 1 when the path is missing or the generator fails to start.
#include <cstdio>
#include <variant>

#include "kelvokgen/command_line.h"
#include "kelvokgen/stream_gen.h"

namespace {

// Constructs the generator, drives it through Init, Run and Quit, and gives the exit status.
int RunStreamGenerator(const std::string& path, unsigned long updateRate) {
  StreamGEN generator;
  if (!generator.Init(path, updateRate)) {
    std::printf("Failed to initialize StreamGEN\n");
    generator.Quit();
    return 1;
  }
  std::printf("Initialize StreamGEN\n");
  generator.Run();
  generator.Quit();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // One line at a time, also into a pipe or a file: the SIGINT handler writes its line straight
  // to the descriptor, and it must land after the lines printed before it, not ahead of a buffer.
  std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);

  const auto inputs = App::ParseCommandLine(argc, argv);
  if (const auto* usage = std::get_if<App::UsageOutcome>(&inputs)) {
    std::printf("%.*s\n", static_cast<int>(usage->text.size()), usage->text.data());
    return usage->exitStatus;
  }
  const auto& run_inputs = std::get<App::RunInputs>(inputs);
  return RunStreamGenerator(run_inputs.path, run_inputs.updateRate);
}
