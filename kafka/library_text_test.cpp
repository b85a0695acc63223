/*
 * Checks the two functions of library_text.h against texts as librdkafka gives them. Each text,
 * rewritten and put through LibraryText::Line, must read as the expected one-line report, and each
 * error code with its reason must fall in the expected ProblemKind. Both tests walk a table of
 * rows in one loop, and SCOPED_TRACE names the failing input so that a failure points at its row.
 * Some rows are the same event told twice, to hold that both tellings give the same line.
 */
#include "kafka/library_text.h"

#include <gtest/gtest.h>
#include <librdkafka/rdkafka.h>

#include <string>

namespace Kafka {
namespace {

// One row: the raw text and what Line() must return for it, either "broker HOST:PORT: GIST" or the
// gist alone.
struct Case {
  const char* text;  // as librdkafka 2.0.2 gives it to a log callback or an error callback
  const char* line;
};

TEST(LibraryTextTest, RewritesRealLinesIntoBrokerAndGist) {
  const Case cases[] = {
      {"[thrd:127.0.0.1:1/bootstrap]: 127.0.0.1:1/bootstrap: Connect to ipv4#127.0.0.1:1 failed: Connection "
       "refused (after 0ms in state CONNECT)",
       "broker 127.0.0.1:1: connect failed: Connection refused"},
      // The same event told again, with librdkafka's own count of what it suppressed.
      {"[thrd:127.0.0.1:1/bootstrap]: 127.0.0.1:1/bootstrap: Connect to ipv4#127.0.0.1:1 failed: Connection "
       "refused (after 0ms in state CONNECT, 1 identical error(s) suppressed)",
       "broker 127.0.0.1:1: connect failed: Connection refused"},
      // An error event's reason: no thread tag.
      {"127.0.0.1:1/bootstrap: Connect to ipv4#127.0.0.1:1 failed: Connection refused (after 0ms in state CONNECT)",
       "broker 127.0.0.1:1: connect failed: Connection refused"},
      {"[thrd:nosuchhost.invalid:9092/bootstrap]: nosuchhost.invalid:9092/bootstrap: Failed to resolve "
       "'nosuchhost.invalid:9092': Name or service not known (after 8ms in state CONNECT)",
       "broker nosuchhost.invalid:9092: cannot resolve the address: Name or service not known"},
      {"[thrd:ssl://127.0.0.1:39441/bootstrap]: ssl://127.0.0.1:39441/bootstrap: SSL handshake failed: "
       "error:0A000086:SSL routines::certificate verify failed: broker certificate could not be verified, verify "
       "that ssl.ca.location is correctly configured or root CA certificates are installed (install "
       "ca-certificates package) (after 5ms in state SSL_HANDSHAKE)",
       "broker 127.0.0.1:39441: TLS handshake failed: certificate verify failed: broker certificate could not be "
       "verified, verify that ssl.ca.location is correctly configured or root CA certificates are installed "
       "(install ca-certificates package)"},
      {"[thrd:ssl://127.0.0.1:36539/bootstrap]: ssl://127.0.0.1:36539/bootstrap: SSL handshake failed: "
       "Disconnected: connecting to a PLAINTEXT broker listener? (after 0ms in state SSL_HANDSHAKE)",
       "broker 127.0.0.1:36539: TLS handshake failed: Disconnected: connecting to a PLAINTEXT broker listener?"},
      {"[thrd:ssl://127.0.0.1:39442/bootstrap]: ssl://127.0.0.1:39442/bootstrap: Receive failed: "
       "error:0A00045C:SSL routines::tlsv13 alert certificate required: SSL alert number 116 (after 0ms in state "
       "APIVERSION_QUERY)",
       "broker 127.0.0.1:39442: receive failed: tlsv13 alert certificate required: SSL alert number 116"},
      {"[thrd:sasl_plaintext://127.0.0.1:36539/bootstrap]: sasl_plaintext://127.0.0.1:36539/bootstrap: Failed to "
       "initialize SASL authentication: SASL Handshake not supported by broker (required by mechanism PLAIN) (after "
       "0ms in state AUTH_LEGACY)",
       "broker 127.0.0.1:36539: SASL authentication failed: SASL Handshake not supported by broker (required by "
       "mechanism PLAIN)"},
      {"[thrd:sasl_ssl://b1:9093/1]: sasl_ssl://b1:9093/1: SASL authentication error: Authentication failed: "
       "Invalid username or password (after 5ms in state AUTH_REQ)",
       "broker b1:9093: SASL authentication failed: Authentication failed: Invalid username or password"},
      // A broker known by its id, mid-run.
      {"[thrd:127.0.0.1:40000/1]: 127.0.0.1:40000/1: Disconnected (after 1523ms in state UP)",
       "broker 127.0.0.1:40000: disconnected"},
      {"[thrd:127.0.0.1:1/bootstrap]: 1/1 brokers are down", "all brokers are down"},
      {"[thrd:127.0.0.1:40000/bootstrap]: 3/3 brokers are down", "all brokers are down"},
      // Kinds it does not know keep their words, without the framing.
      {"[thrd:app]: Producer terminating with 1 message (19 bytes) still in queue or transit: use flush() to wait "
       "for outstanding message delivery",
       "producer terminating with 1 message (19 bytes) still in queue or transit: use flush() to wait for "
       "outstanding message delivery"},
      {"[thrd:app]: rdkafka#producer-1: 127.0.0.1:1/bootstrap: Something new (after 3ms in state UP)",
       "broker 127.0.0.1:1: something new"},
      {"[thrd:main]: SASL mechanism PLAIN needs sasl.username", "SASL mechanism PLAIN needs sasl.username"},
      // Words that look like a broker but are not one stay where they are.
      {"[thrd:main]: topic/partition: not a broker", "topic/partition: not a broker"},
      {"", ""},
      {"[thrd:", "[thrd:"},
      {"a/7: x", "a/7: x"},
  };
  // SCOPED_TRACE puts the input text into any failure message from this iteration.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(RewriteLibraryText(c.text).Line(), c.line);
  }
}

// The authentication, SSL and all-brokers-down codes decide the kind by the code alone. A
// transport code goes by its reason: "SASL" without "might require SASL" gives kAuthentication,
// "SSL handshake failed" or "alert certificate required" gives kTls, and anything else, including
// a resolve failure, gives kOther.
TEST(LibraryTextTest, ClassifiesErrorsByCodeAndReason) {
  struct Classified {
    int code;
    const char* reason;
    ProblemKind kind;
  };
  const Classified cases[] = {
      {RD_KAFKA_RESP_ERR__AUTHENTICATION, "b:9092/1: SASL authentication error: Authentication failed",
       ProblemKind::kAuthentication},
      {RD_KAFKA_RESP_ERR__TRANSPORT,
       "127.0.0.1:1/bootstrap: Failed to initialize SASL authentication: SASL Handshake not supported by broker",
       ProblemKind::kAuthentication},
      {RD_KAFKA_RESP_ERR__SSL, "ssl://x:1/bootstrap: SSL handshake failed: certificate verify failed",
       ProblemKind::kTls},
      {RD_KAFKA_RESP_ERR__TRANSPORT,
       "ssl://x:1/bootstrap: Receive failed: error:0A00045C:SSL routines::tlsv13 alert certificate required",
       ProblemKind::kTls},
      {RD_KAFKA_RESP_ERR__TRANSPORT, "ssl://x:1/bootstrap: SSL handshake failed: Disconnected", ProblemKind::kTls},
      {RD_KAFKA_RESP_ERR__ALL_BROKERS_DOWN, "1/1 brokers are down", ProblemKind::kAllBrokersDown},
      // A broker that went down: the library's guess at SASL is no refusal.
      {RD_KAFKA_RESP_ERR__TRANSPORT,
       "x:1/2: Disconnected: verify that security.protocol is correctly configured, broker might require SASL "
       "authentication",
       ProblemKind::kOther},
      {RD_KAFKA_RESP_ERR__TRANSPORT, "x:1/bootstrap: Connect to ipv4#1.2.3.4:1 failed: Connection refused",
       ProblemKind::kOther},
      {RD_KAFKA_RESP_ERR__RESOLVE, "Failed to resolve 'x:1'", ProblemKind::kOther},
  };
  // Each row's reason is traced so that a failing case names its text.
  for (const Classified& c : cases) {
    SCOPED_TRACE(c.reason);
    EXPECT_EQ(ClassifyError(c.code, c.reason), c.kind);
  }
}

}  // namespace
}  // namespace Kafka
