// A first contact's failure (see cluster_contact.h).
#include "vorla/connect/cluster_contact.h"

#include <string_view>

namespace Vorla {

namespace {

using Outcome = Kafka::ClusterContact::Outcome;

// The gist without a lead that the failure's own words already say ("TLS handshake failed: ").
std::string WithoutLead(const std::string& gist, std::string_view lead) {
  // The lead is removed only when it starts the gist; for example, "TLS handshake failed:
  // certificate verify failed" becomes "certificate verify failed", and any other gist is kept
  // whole.
  return gist.compare(0, lead.size(), lead) == 0 ? gist.substr(lead.size()) : gist;
}

std::string BrokerName(const Kafka::LibraryText& text, const std::string& brokers) {
  // When the problem names no broker, the bootstrap list as given stands in for it.
  return text.broker.empty() ? brokers : text.broker;
}

// Why no broker answered: the latest problem, naming its broker unless the bootstrap list is that
// one broker already.
std::string Unreached(const Kafka::ClusterContact& contact, const std::string& brokers) {
  // With no recorded problem, a fixed reason replaces an empty one.
  if (!contact.problemKnown) return "no broker answered";
  const Kafka::LibraryText& text = contact.problem.text;
  // The broker-prefixed Line() form appears only when a named broker differs from the whole
  // bootstrap list; the tests show it as "broker b:2: connect failed: ...".
  return text.broker.empty() || text.broker == brokers ? text.gist : text.Line();
}

}  // namespace

Failure RefusalFailure(const Kafka::ClientProblem& problem, const std::string& brokers) {
  const std::string broker = BrokerName(problem.text, brokers);
  // Every kind other than kTls is reported as an authentication failure.
  if (problem.kind == Kafka::ProblemKind::kTls) {
    return Failure("TLS handshake with broker " + broker + " failed",
                   WithoutLead(problem.text.gist, "TLS handshake failed: "));
  }
  return Failure("authentication with broker " + broker + " failed",
                 WithoutLead(problem.text.gist, "SASL authentication failed: "));
}

Failure ClientSetupFailed(const Kafka::SetupFailure& failure, const std::vector<Setting>& settings,
                          const std::string& client) {
  switch (failure.step) {
    case Kafka::SetupFailure::Step::kBrokers:
      return BadUsage("--brokers", failure.reason);
    case Kafka::SetupFailure::Step::kProperty:
      // A setting index within `settings` is reported under that setting's own origin, such as
      // "cluster.conf:3" or "-X x=1". An index outside them falls back to "-X " plus the setting
      // as the library saw it.
      if (failure.index < settings.size()) return BadUsage(settings[failure.index].origin, failure.reason);
      return BadUsage("-X " + failure.subject, failure.reason);
    case Kafka::SetupFailure::Step::kTopic:
      return BadUsage("--topic " + failure.subject, failure.reason);
    case Kafka::SetupFailure::Step::kProducer:
      // kProducer, and any step not listed, end as a status-1 failure of creating the client as a
      // whole.
      break;
  }
  return Failure("cannot create the " + client, failure.reason);
}

Status ContactStatus(const Kafka::ClusterContact& contact, const ContactTarget& target) {
  switch (contact.outcome) {
    case Outcome::kAnswered:
      return {};
    case Outcome::kUnreachable:
      // The `what` carries the bootstrap list and the timeout, for example "cannot reach the
      // cluster at a:1 within 2000 ms"; Unreached supplies the reason.
      return Failure("cannot reach the cluster at " + target.brokers + " within " + std::to_string(target.timeoutMs) +
                         " ms",
                     Unreached(contact, target.brokers));
    case Outcome::kRefused:
      return RefusalFailure(contact.problem, target.brokers);
    case Outcome::kUnknownTopic:
      // A topic that truly does not exist gets one sentence with no `what`. Any other topic error
      // keeps the quoted topic as `what` and the error's text as the reason.
      if (contact.topicError.IsUnknownTopic()) {
        return Failure("", "topic \"" + target.topic + "\" does not exist on the cluster at " + target.brokers);
      }
      return Failure("topic \"" + target.topic + "\"", contact.topicError.Text());
    case Outcome::kStopped:
      // kStopped, and any outcome not listed, end in the "stopped before" failure.
      break;
  }
  return Failure("", "stopped before the cluster at " + target.brokers + " answered");
}

}  // namespace Vorla
