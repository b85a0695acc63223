/*
 * Builds ClusterContact and SetupFailure values by hand, so no cluster is contacted. The first
 * test runs every failing outcome through ContactStatus with topic "t" and a 2000 ms timeout, and
 * checks each gives one status-1 message naming the cause; it then checks that an answered contact
 * is ok. The second test feeds setup failures to ClientSetupFailed. It checks that a refused
 * setting is bad usage under its origin, that an unknown index falls back to the setting's text,
 * and that a refusal of the producer as a whole is status 1.
 */
#include "vorla/connect/cluster_contact.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Vorla {
namespace {

using Outcome = Kafka::ClusterContact::Outcome;

// problemKnown is set only for a non-empty gist, so a contact built without a gist reports "no
// broker answered".
Kafka::ClusterContact Contact(Outcome outcome, Kafka::ProblemKind kind = Kafka::ProblemKind::kOther,
                              std::string broker = "", std::string gist = "", int topicError = 0) {
  Kafka::ClusterContact contact;
  contact.outcome = outcome;
  contact.problem = {kind, 0, {std::move(broker), std::move(gist)}};
  contact.problemKnown = !contact.problem.text.gist.empty();
  contact.topicError = Kafka::Error(topicError);
  return contact;
}

TEST(ClusterContactTest, EachOutcomeIsOneLineNamingTheCause) {
  struct Case {
    Kafka::ClusterContact contact;
    std::string brokers;
    const char* message;
  };
  const Case cases[] = {
      {Contact(Outcome::kUnreachable, Kafka::ProblemKind::kOther, "127.0.0.1:9093", "connect failed: Connection refused"),
       "127.0.0.1:9093",
       "cannot reach the cluster at 127.0.0.1:9093 within 2000 ms: connect failed: Connection refused"},
      // Several bootstrap brokers: the one that failed last is named.
      {Contact(Outcome::kUnreachable, Kafka::ProblemKind::kOther, "b:2", "connect failed: Connection refused"),
       "a:1,b:2", "cannot reach the cluster at a:1,b:2 within 2000 ms: broker b:2: connect failed: Connection refused"},
      {Contact(Outcome::kUnreachable), "a:1", "cannot reach the cluster at a:1 within 2000 ms: no broker answered"},
      {Contact(Outcome::kRefused, Kafka::ProblemKind::kTls, "a:1", "TLS handshake failed: certificate verify failed"),
       "a:1", "TLS handshake with broker a:1 failed: certificate verify failed"},
      {Contact(Outcome::kRefused, Kafka::ProblemKind::kTls, "a:1", "receive failed: tlsv13 alert certificate required"),
       "a:1", "TLS handshake with broker a:1 failed: receive failed: tlsv13 alert certificate required"},
      {Contact(Outcome::kRefused, Kafka::ProblemKind::kAuthentication, "a:1",
               "SASL authentication failed: SASL Handshake not supported by broker"),
       "a:1", "authentication with broker a:1 failed: SASL Handshake not supported by broker"},
      {Contact(Outcome::kUnknownTopic, Kafka::ProblemKind::kOther, "", "", 3), "a:1",
       "topic \"t\" does not exist on the cluster at a:1"},
      {Contact(Outcome::kUnknownTopic, Kafka::ProblemKind::kOther, "", "", 29), "a:1",
       "topic \"t\": Broker: Topic authorization failed"},
      {Contact(Outcome::kStopped), "a:1", "stopped before the cluster at a:1 answered"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // The target pairs each case's bootstrap list with topic "t" and a 2000 ms timeout, which is
    // the 2000 in the expected messages.
    const Status status = ContactStatus(c.contact, {c.brokers, "t", 2000});
    ASSERT_FALSE(status.Ok());
    EXPECT_EQ(status.Error().Message(), c.message);
    EXPECT_EQ(status.Error().status, kExitFailed);
  }
  EXPECT_TRUE(ContactStatus(Contact(Outcome::kAnswered), {"a:1", "t", 2000}).Ok());
}

TEST(ClusterContactTest, RefusedSettingsAreBadUsageAtTheirOrigin) {
  using Step = Kafka::SetupFailure::Step;
  // Two settings with distinct origins, a settings file line and a -X option, so the index in a
  // failure picks which one is named.
  const std::vector<Setting> settings = {{"linger.ms", "5", "cluster.conf:3"}, {"x", "1", "-X x=1"}};
  EXPECT_EQ(ClientSetupFailed({Step::kProperty, "linger.ms=5", "why", 0}, settings, "client").Message(),
            "cluster.conf:3: why");
  EXPECT_EQ(ClientSetupFailed({Step::kProperty, "x=1", "No such configuration property", 1}, settings, "client")
                .Message(),
            "-X x=1: No such configuration property");
  EXPECT_EQ(ClientSetupFailed({Step::kProperty, "x=1", "why", 1}, settings, "client").status, kExitBadUsage);
  // A place the settings do not have: the setting as the library saw it.
  EXPECT_EQ(ClientSetupFailed({Step::kProperty, "y=2", "why", 7}, settings, "client").Message(), "-X y=2: why");
  EXPECT_EQ(ClientSetupFailed({Step::kBrokers, "", "why"}, settings, "client").Message(), "--brokers: why");
  // The client word given, "producer", appears in the message, and the status stays 1 rather than
  // bad usage.
  const Failure whole = ClientSetupFailed({Step::kProducer, "", "why"}, settings, "producer");
  EXPECT_EQ(whole.Message(), "cannot create the producer: why");
  EXPECT_EQ(whole.status, kExitFailed);
}

}  // namespace
}  // namespace Vorla
