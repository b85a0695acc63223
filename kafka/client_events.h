// What librdkafka says while a client runs, in the program's own terms: its log lines rewritten
// (library_text.h) into "PREFIX broker B: GIST" lines and folded (log_folder.h), and its error
// events classified and kept so that the caller can stop with one line naming the cause. It knows
// nothing of the program: the caller gives the line prefix and where lines go.
//
// A client routes its events here for its whole life (see Producer and ReadClusterMetadata): the
// ClientEvents must outlive every client that uses it, since librdkafka logs from its own threads
// until the client is destroyed.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "kafka/library_text.h"
#include "kafka/log_folder.h"

namespace Kafka {

// One error event, rewritten.
struct ClientProblem {
  ProblemKind kind = ProblemKind::kOther;
  int code = 0;      // librdkafka's error code
  LibraryText text;  // its reason
};

class ClientEvents {
 public:
  // Lines go to `writer` (by default standard error) as `prefix` followed by the rewritten text.
  // `verbose`: librdkafka writes its own log lines as they are instead (Routed() is false).
  ClientEvents(std::string prefix, bool verbose, LogFolder::Writer writer = WriteToStandardError);
  // Writes the lines still held back and the counts of folded repeats still pending.
  ~ClientEvents();
  ClientEvents(const ClientEvents&) = delete;
  ClientEvents& operator=(const ClientEvents&) = delete;

  // Whether log lines are to be routed here (not verbose).
  bool Routed() const { return !verbose_; }

  // A log line of librdkafka (its level, facility and text), but for the count of messages still
  // queued at the client's close (facility TERMINATE), which the caller keeps itself. Thread-safe.
  void Log(int level, std::string_view facility, std::string_view text);
  // An error event of librdkafka. Thread-safe.
  void Error(int code, std::string_view reason);

  // The first authentication or TLS failure met; none so far.
  std::optional<ClientProblem> Refusal() const;
  // Whether a refusal that no retry mends was met (not a TLS handshake cut off), which Refusal()
  // then holds: cheap, without a lock, for a caller that asks often while it runs.
  bool Refused() const { return refused_.load(std::memory_order_relaxed); }
  // The latest error event, "all brokers are down" only when nothing better was said; none so far.
  std::optional<ClientProblem> LatestProblem() const;

  // Lines are held back from the start, while the client tries to reach its cluster; once it
  // has, they are written (Release); when it could not, its caller reports the cause in one line,
  // and every later line is dropped (Silence).
  void Release() { folder_.Release(); }
  void Silence() { folder_.Silence(); }

  static void WriteToStandardError(std::string_view line);

 private:
  const std::string prefix_;
  const bool verbose_;
  LogFolder folder_;
  mutable std::mutex mutex_;  // guards the problems below
  std::optional<ClientProblem> refusal_;
  std::atomic<bool> refused_{false};  // set once refusal_ is one that no retry mends
  std::optional<ClientProblem> latest_;
};

}  // namespace Kafka
