// librdkafka's texts rewritten (see library_text.h).
#include "kafka/library_text.h"

#include <librdkafka/rdkafka.h>

#include <algorithm>
#include <cctype>
#include <utility>

namespace Kafka {

namespace {

bool StartsWith(std::string_view text, std::string_view lead) {
  return text.substr(0, lead.size()) == lead;
}

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// Drops "[thrd:NAME]: " at the start.
std::string_view WithoutThread(std::string_view text) {
  if (!StartsWith(text, "[thrd:")) return text;
  const size_t end = text.find("]: ");
  return end == std::string_view::npos ? text : text.substr(end + 3);
}

// Drops the client's own name ("rdkafka#producer-1: ") at the start.
std::string_view WithoutClientName(std::string_view text) {
  const size_t colon = text.find(": ");
  if (!StartsWith(text, "rdkafka#") || colon == std::string_view::npos) return text;
  return text.substr(colon + 2);
}

// A broker's name in librdkafka's texts: [PROTOCOL://]HOST:PORT/ID or .../bootstrap, one word.
// Returns HOST:PORT, or nothing when `word` is not one.
std::string_view BrokerAddress(std::string_view word) {
  if (word.empty() || Contains(word, " ")) return {};
  const size_t slash = word.rfind('/');
  if (slash == std::string_view::npos || slash == 0) return {};
  const std::string_view id = word.substr(slash + 1);
  bool numeric = !id.empty();
  for (char c : id) numeric = numeric && std::isdigit(static_cast<unsigned char>(c)) != 0;
  if (!numeric && id != "bootstrap") return {};
  std::string_view address = word.substr(0, slash);
  if (const size_t scheme = address.find("://"); scheme != std::string_view::npos) {
    address = address.substr(scheme + 3);
  }
  return Contains(address, ":") ? address : std::string_view{};
}

// Drops the " (after 5ms in state CONNECT[, 1 identical error(s) suppressed])" tail, which
// differs between two tellings of the same event.
std::string_view WithoutStateTail(std::string_view text) {
  const size_t tail = text.rfind(" (after ");
  if (tail == std::string_view::npos || text.back() != ')') return text;
  return text.substr(0, tail);
}

// Drops OpenSSL's "error:0A000086:SSL routines::" code in front of its reason, wherever it is.
std::string WithoutOpenSslCode(std::string text) {
  constexpr size_t kLongestLibrary = 40;
  for (size_t at = text.find("error:"); at != std::string::npos; at = text.find("error:", at + 1)) {
    const size_t code = at + 6;
    const size_t colon = text.find(':', code);
    if (colon == std::string::npos || colon == code) continue;
    const bool hex = std::all_of(text.begin() + static_cast<long>(code), text.begin() + static_cast<long>(colon),
                                 [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
    const size_t library = text.find("::", colon);
    if (hex && library != std::string::npos && library - colon <= kLongestLibrary) text.erase(at, library + 2 - at);
  }
  return text;
}

// The first letter lowered when it starts a word of lower case ("Disconnected", not "SASL").
std::string LowerFirst(std::string text) {
  if (text.size() > 1 && std::isupper(static_cast<unsigned char>(text[0])) &&
      std::islower(static_cast<unsigned char>(text[1]))) {
    text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  }
  return text;
}

// The short wording of a known kind of text, or the text itself.
std::string Gist(std::string_view text) {
  struct Rewrite {
    std::string_view lead;     // the text starts with this
    std::string_view becomes;  // then reads this, followed by what comes after `after`
    std::string_view after;    // empty: right after the lead
  };
  static constexpr Rewrite kRewrites[] = {
      {"Connect to ", "connect failed: ", " failed: "},
      {"Failed to resolve '", "cannot resolve the address: ", "': "},
      {"SSL handshake failed: ", "TLS handshake failed: ", ""},
      {"Failed to initialize SASL authentication: ", "SASL authentication failed: ", ""},
      {"SASL authentication error: ", "SASL authentication failed: ", ""},
  };
  for (const Rewrite& rewrite : kRewrites) {
    if (!StartsWith(text, rewrite.lead)) continue;
    size_t rest = rewrite.lead.size();
    if (!rewrite.after.empty()) {
      const size_t after = text.find(rewrite.after, rest);
      if (after == std::string_view::npos) continue;
      rest = after + rewrite.after.size();
    }
    return std::string(rewrite.becomes) + std::string(text.substr(rest));
  }
  // "1/1 brokers are down", "3/3 brokers are down": librdkafka says it when all are.
  constexpr std::string_view kDown = " brokers are down";
  if (text.size() > kDown.size() && text.substr(text.size() - kDown.size()) == kDown && Contains(text, "/")) {
    return "all brokers are down";
  }
  return LowerFirst(std::string(text));
}

}  // namespace

std::string LibraryText::Line() const {
  return broker.empty() ? gist : "broker " + broker + ": " + gist;
}

LibraryText RewriteLibraryText(std::string_view text) {
  LibraryText out;
  text = WithoutClientName(WithoutThread(text));
  if (const size_t colon = text.find(": "); colon != std::string_view::npos) {
    const std::string_view broker = BrokerAddress(text.substr(0, colon));
    if (!broker.empty()) {
      out.broker = std::string(broker);
      text = text.substr(colon + 2);
    }
  }
  out.gist = WithoutOpenSslCode(Gist(WithoutStateTail(text)));
  return out;
}

ProblemKind ClassifyError(int code, std::string_view reason) {
  switch (code) {
    case RD_KAFKA_RESP_ERR__AUTHENTICATION:
      return ProblemKind::kAuthentication;
    case RD_KAFKA_RESP_ERR__SSL:
      return ProblemKind::kTls;
    case RD_KAFKA_RESP_ERR__ALL_BROKERS_DOWN:
      return ProblemKind::kAllBrokersDown;
    default:
      break;
  }
  // A connection dropped before the first answer makes the library guess "broker might require
  // SASL authentication"; that is also what a broker going away looks like, so it is no refusal.
  if (Contains(reason, "SASL") && !Contains(reason, "might require SASL")) return ProblemKind::kAuthentication;
  if (Contains(reason, "SSL handshake failed") || Contains(reason, "alert certificate required")) {
    return ProblemKind::kTls;
  }
  return ProblemKind::kOther;
}

}  // namespace Kafka
