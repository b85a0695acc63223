// A client's events in the program's terms (see client_events.h).
#include "kafka/client_events.h"

#include <cstdio>

namespace Kafka {

ClientEvents::ClientEvents(std::string prefix, bool verbose, LogFolder::Writer writer)
    : prefix_(std::move(prefix)), verbose_(verbose), folder_(std::move(writer)) {
  // A client starts connecting as soon as it is made, before its caller waits for the cluster.
  folder_.Hold();
}

ClientEvents::~ClientEvents() {
  folder_.Release();
  folder_.Flush();
}

void ClientEvents::WriteToStandardError(std::string_view line) {
  // One call per line, so that lines from several threads never interleave within a line.
  std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

void ClientEvents::Log(int, std::string_view facility, std::string_view text) {
  // At its close the library counts the messages it still holds and advises a flush: the caller
  // has waited for them already and counts them itself, as undelivered.
  if (facility == "TERMINATE") return;
  folder_.Add(prefix_ + RewriteLibraryText(text).Line());
}

void ClientEvents::Error(int code, std::string_view reason) {
  ClientProblem problem{ClassifyError(code, reason), code, RewriteLibraryText(reason)};
  std::lock_guard lock(mutex_);
  const bool refusal = problem.kind == ProblemKind::kAuthentication || problem.kind == ProblemKind::kTls;
  // A TLS handshake cut off ("SSL handshake failed: Disconnected") is what a plaintext broker
  // does to a TLS client, but also what a proxy does while the broker behind it restarts: it
  // ends a first contact, not a run that has reached its cluster.
  const bool definite = refusal && reason.find("Disconnected") == std::string_view::npos;
  if (refusal && (!refusal_ || (definite && !Refused()))) refusal_ = problem;
  if (definite) refused_.store(true, std::memory_order_relaxed);
  if (problem.kind != ProblemKind::kAllBrokersDown || !latest_) latest_ = std::move(problem);
}

std::optional<ClientProblem> ClientEvents::Refusal() const {
  std::lock_guard lock(mutex_);
  return refusal_;
}

std::optional<ClientProblem> ClientEvents::LatestProblem() const {
  std::lock_guard lock(mutex_);
  return latest_;
}

}  // namespace Kafka
