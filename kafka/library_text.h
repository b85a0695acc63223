// librdkafka's texts (log lines and error event reasons) taken apart into what a user needs: the
// broker a text is about and its gist, without the thread tag, the protocol, the broker's id, the
// OpenSSL error code or the "(after 5ms in state CONNECT)" tail, so that one-line reports can be
// built from them and so that the same event told twice reads the same.
#pragma once

#include <string>
#include <string_view>

namespace Kafka {

struct LibraryText {
  std::string broker;  // "127.0.0.1:9093", without protocol nor "/1" or "/bootstrap"; empty: none
  std::string gist;    // "connect failed: Connection refused"

  // "broker B: GIST", or the gist alone when no broker is named.
  std::string Line() const;
};

// Rewrites the text of a log line (librdkafka's "[thrd:NAME]: BROKER: TEXT ...") or the reason of
// an error event. Known kinds get short wordings ("connect failed: ...", "cannot resolve the
// address: ...", "TLS handshake failed: ...", "SASL authentication failed: ...", "disconnected",
// "all brokers are down"); any other text is kept with only the framing removed.
LibraryText RewriteLibraryText(std::string_view text);

// What an error event means for a client that has not reached its cluster yet.
enum class ProblemKind {
  kOther,           // e.g. a refused connection: worth trying again until a deadline
  kAuthentication,  // the cluster refused the credentials, or the SASL exchange failed
  kTls,             // the TLS handshake failed, or the broker wanted a client certificate
  kAllBrokersDown,  // every known broker is down at the moment
};

// Classifies an error event by its librdkafka code and reason. librdkafka 2.0.2 reports a broker
// that requires a client certificate the client lacks as a transport error ("alert certificate
// required"), and a SASL handshake a broker does not support under other codes than the
// authentication one: the reason tells them apart.
ProblemKind ClassifyError(int code, std::string_view reason);

}  // namespace Kafka
