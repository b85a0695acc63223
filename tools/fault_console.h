// The fault console of mock_broker: a thread that reads fault commands from a file descriptor,
// applies each to the running mock cluster and answers every command with one line,
//   ok <command>            or            error <command>: <why>
// flushed at once, so that a driver behind a pipe can wait for each answer. Blank lines are
// skipped without an answer. At end of input (or a read error) the thread stops reading; the
// cluster keeps running. Nothing the input holds ends the broker.
#pragma once

// rdkafka_mock.h needs rdkafka.h first.
#include <librdkafka/rdkafka.h>
#include <librdkafka/rdkafka_mock.h>

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "tools/cluster_options.h"
#include "tools/fault_commands.h"

// Carries out `command` on `cluster`; the mock's error when it refuses.
rd_kafka_resp_err_t ApplyFaultCommand(rd_kafka_mock_cluster_t* cluster, const FaultCommand& command);

// Cuts a byte stream into lines at '\n', dropping a '\r' before it. A line longer than
// `max_line` bytes is handed over cut to its first `max_line` bytes and marked `cut`; the rest
// of it is skipped, so memory stays bounded whatever the input.
class LineSplitter {
 public:
  using LineHandler = std::function<void(std::string_view line, bool cut)>;

  explicit LineSplitter(size_t max_line) : max_line_(max_line) {}

  // Takes the next bytes of the stream; calls `on_line` for each line they complete.
  void Feed(std::string_view bytes, const LineHandler& on_line);
  // The stream ended: hands over a last line that had no line end.
  void Finish(const LineHandler& on_line);

 private:
  void Emit(const LineHandler& on_line);

  size_t max_line_;
  std::string pending_;
  bool cut_ = false;
};

// The console thread. Start() at most once; Stop() (or destruction) wakes the thread, waits for
// it and returns; after that no command reaches the cluster, which the caller may then destroy.
class FaultConsole {
 public:
  // `cluster` and `options` must outlive the console; answers go to `out`.
  FaultConsole(rd_kafka_mock_cluster_t* cluster, const ClusterOptions& options, FILE* out)
      : cluster_(cluster), options_(options), out_(out) {}
  ~FaultConsole() { Stop(); }
  FaultConsole(const FaultConsole&) = delete;
  FaultConsole& operator=(const FaultConsole&) = delete;

  // Starts reading commands from `input_fd`. False (with errno set) when the wake-up pipe
  // cannot be made.
  bool Start(int input_fd);
  void Stop();

  // Lines longer than this are answered with an error.
  static constexpr size_t kMaxLine = 1024;

 private:
  void Run(int input_fd);
  // Parses and applies one command: empty when it was carried out, else why not.
  std::string CarryOut(std::string_view line);
  void Answer(std::string_view line, bool cut);

  rd_kafka_mock_cluster_t* cluster_;
  const ClusterOptions& options_;
  FILE* out_;
  int wake_read_ = -1;
  int wake_write_ = -1;
  std::thread thread_;
};
