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

void ClientEvents::Log(int, std::string_view, std::string_view text) {
  folder_.Add(prefix_ + RewriteLibraryText(text).Line());
}

void ClientEvents::Error(int code, std::string_view reason) {
  ClientProblem problem{ClassifyError(code, reason), code, RewriteLibraryText(reason)};
  std::lock_guard lock(mutex_);
  const bool refusal = problem.kind == ProblemKind::kAuthentication || problem.kind == ProblemKind::kTls;
  if (refusal && !refusal_) {
    refusal_ = problem;
    refused_.store(true, std::memory_order_relaxed);
  }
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
