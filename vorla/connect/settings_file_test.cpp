/*
 * Tests ParseSettingsFile against a fake ReferenceSource. FakeReferences answers ${env:NAME} from
 * its variables map and ${file:PATH} from its files map, which is keyed by full path. The first
 * test runs table cases that must parse, checking each setting's name, value, "FILE:LINE" origin
 * and referenced flag. The second runs lines that must fail as bad usage and checks the exact
 * message, which names the file and the line. Relative file references are looked up under the
 * settings file's folder, so the fake is keyed by absolute paths such as /etc/vorla/ca.txt.
 */
#include "vorla/connect/settings_file.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace Vorla {
namespace {

// Environment variables and files as a test sets them; a file not listed cannot be read.
class FakeReferences : public ReferenceSource {
 public:
  // Variable name to value. A name absent here is reported as not set, while an entry holding an
  // empty value counts as set and resolves to "".
  std::map<std::string, std::string> variables;
  std::map<std::string, std::string> files;

  std::optional<std::string> Environment(const std::string& name) const override {
    const auto found = variables.find(name);
    if (found == variables.end()) return std::nullopt;
    return found->second;
  }
  // Mimics a failed read: `why` becomes the text after "cannot read ${file:...}: " in the parser's
  // message, as the missing-file cases expect.
  bool File(const std::string& path, std::string& content, std::string& why) const override {
    const auto found = files.find(path);
    if (found == files.end()) {
      why = "No such file or directory";
      return false;
    }
    content = found->second;
    return true;
  }
};

// One setting a case expects. `line` is the 1-based line that ends the origin, and `referenced` is
// true only for a value resolved from a whole ${env:} or ${file:} reference.
struct Expected {
  std::string name;
  std::string value;
  int line;
  bool referenced = false;
};

TEST(SettingsFileTest, LinesAreReadIntoSettingsWithTheirLines) {
  FakeReferences refs;
  refs.variables = {{"PW", "s3cret"}, {"EMPTY", ""}};
  // Keys are absolute: "ca.txt" relative to /etc/vorla/v.conf resolves to /etc/vorla/ca.txt. The
  // contents show that at most one trailing line end, LF or CRLF, is dropped from a file's
  // content, so "a\n\n" yields "a\n".
  refs.files = {{"/etc/vorla/ca.txt", "/etc/ssl/ca.pem\n"},
                {"/abs/crlf", "line\r\n"},
                {"/abs/two", "a\n\n"},
                {"/abs/none", "x"}};
  const struct {
    const char* name;
    std::string text;
    std::vector<Expected> settings;
  } cases[] = {
      {"empty file", "", {}},
      {"comments and blanks", "# c\n! c\n   # indented\n\t! tab\n\n   \nlinger.ms=5\n", {{"linger.ms", "5", 7}}},
      {"spaces around = and at the ends", "  acks  =  all  \n", {{"acks", "all", 1}}},
      {"= in a value", "sasl.oauthbearer.config=a=b c=d\n", {{"sasl.oauthbearer.config", "a=b c=d", 1}}},
      {"an empty value", "client.id=\n", {{"client.id", "", 1}}},
      {"a # inside a value stays", "client.id=a#b\n", {{"client.id", "a#b", 1}}},
      {"CRLF and no final line end", "a=1\r\n\r\nb=2", {{"a", "1", 1}, {"b", "2", 3}}},
      {"a byte order mark", "\xEF\xBB\xBFlinger.ms=5\n", {{"linger.ms", "5", 1}}},
      {"environment", "sasl.password=${env:PW}\nclient.id=${env:EMPTY}\n",
       {{"sasl.password", "s3cret", 1, true}, {"client.id", "", 2, true}}},
      {"a relative file from the file's folder", "ssl.ca.location = ${file:ca.txt}\n",
       {{"ssl.ca.location", "/etc/ssl/ca.pem", 1, true}}},
      {"one CRLF dropped", "a=${file:/abs/crlf}", {{"a", "line", 1, true}}},
      {"only one line end dropped", "a=${file:/abs/two}", {{"a", "a\n", 1, true}}},
      {"no line end to drop", "a=${file:/abs/none}", {{"a", "x", 1, true}}},
      {"not a whole reference", "a=${env:PW}x\nb=x${env:PW}\nc=${vault:PW}\n",
       {{"a", "${env:PW}x", 1}, {"b", "x${env:PW}", 2}, {"c", "${vault:PW}", 3}}},
  };
  // Every case parses under the same file name, so each origin and relative reference is rooted in
  // /etc/vorla. Comment and blank lines still count toward line numbers: linger.ms on the seventh
  // line of the comments case has origin /etc/vorla/v.conf:7.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Setting> settings;
    const Status status = ParseSettingsFile(c.text, "/etc/vorla/v.conf", refs, settings);
    // ASSERT ends this case at the first failure and shows the parser's own message.
    ASSERT_TRUE(status.Ok()) << status.Error().Message();
    ASSERT_EQ(settings.size(), c.settings.size());
    for (size_t i = 0; i < settings.size(); ++i) {
      EXPECT_EQ(settings[i].name, c.settings[i].name);
      EXPECT_EQ(settings[i].value, c.settings[i].value);
      EXPECT_EQ(settings[i].origin, "/etc/vorla/v.conf:" + std::to_string(c.settings[i].line));
      EXPECT_EQ(settings[i].referenced, c.settings[i].referenced);
    }
  }
}

// Each text must fail the whole parse with kExitBadUsage at its first bad line. The message starts
// with the file name as given and the line; for a reference that cannot be resolved, the setting's
// name follows.
TEST(SettingsFileTest, AWrongLineIsBadUsageNamingFileAndLine) {
  FakeReferences refs;
  refs.variables = {{"PW", "s3cret"}};
  const struct {
    const char* name;
    std::string text;
    const char* message;
  } cases[] = {
      {"no =", "# c\nlinger.ms 5\n", "v.conf:2: expected name=value"},
      {"empty name", "a=1\n  = 5\n", "v.conf:2: expected a setting's name before '='"},
      {"NUL byte", std::string("a=1\nb=x\0y\n", 10), "v.conf:2: the line holds a NUL byte"},
      {"missing variable", "\n\nsasl.password=${env:NOPE}\n",
       "v.conf:3: sasl.password: the environment variable 'NOPE' is not set"},
      {"empty variable name", "a=${env:}\n", "v.conf:1: a: the environment variable '' is not set"},
      {"missing file", "ssl.ca.location=${file:/no/ca}\n",
       "v.conf:1: ssl.ca.location: cannot read ${file:/no/ca}: No such file or directory"},
      {"relative missing file", "a=${file:ca}\n", "v.conf:1: a: cannot read ${file:ca}: No such file or directory"},
      {"no file named", "a=${file:}\n", "v.conf:1: a: ${file:} names no file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Setting> settings;
    const Status status = ParseSettingsFile(c.text, "v.conf", refs, settings);
    ASSERT_FALSE(status.Ok());
    EXPECT_EQ(status.Error().status, kExitBadUsage);
    EXPECT_EQ(status.Error().Message(), c.message);
  }
  // A NUL byte in a referenced file's content fails separately from a NUL in the line itself. The
  // explicit length 3 keeps the NUL inside the std::string.
  refs.files = {{"/abs/nul", std::string("a\0b", 3)}};
  std::vector<Setting> settings;
  const Status nul = ParseSettingsFile("a=${file:/abs/nul}", "v.conf", refs, settings);
  ASSERT_FALSE(nul.Ok());
  EXPECT_EQ(nul.Error().Message(), "v.conf:1: a: ${file:/abs/nul} holds a NUL byte");
}

}  // namespace
}  // namespace Vorla
