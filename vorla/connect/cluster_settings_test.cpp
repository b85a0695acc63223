/*
 * Tests for LoadClusterSettings, each run against the real environment and files through
 * SystemReferences, with results kept in the fixture's loaded_. The fixture isolates $VORLA_CONFIG
 * and $HOME so that no settings file of the user's is read. WriteConfig makes files with chosen
 * permission bits, Failed demands a bad-usage failure and returns its message, and Listed renders
 * each loaded setting as "origin name=value". The cases cover precedence and order, which file is
 * chosen, Java and unknown settings, redaction of secrets, permission warnings, the size bound on
 * what is read, and a round trip of SASL settings through librdkafka's own configuration.
 */
#include "vorla/connect/cluster_settings.h"

#include <gtest/gtest.h>
#include <librdkafka/rdkafka.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "testing/temp_dir.h"
#include "vorla/connect/bounded_file.h"

namespace Vorla {
namespace {

// Each test runs with $VORLA_CONFIG unset and $HOME a temporary folder without a settings file;
// both are put back afterwards.
class ClusterSettingsTest : public testing::Test {
 protected:
  // Both variables are saved before either is changed; home_dir_, a member declared earlier,
  // already exists when the body points $HOME at it.
  ClusterSettingsTest() : config_(Saved("VORLA_CONFIG")), home_(Saved("HOME")) {
    unsetenv("VORLA_CONFIG");
    setenv("HOME", home_dir_.Path().c_str(), 1);
  }
  // The destructor body runs before the members are destroyed, so the variables are put back while
  // the temporary folders still exist. VORLA_TEST_SECRET is simply unset, as the tests set it.
  ~ClusterSettingsTest() override {
    Restore("VORLA_CONFIG", config_);
    Restore("HOME", home_);
    unsetenv("VORLA_TEST_SECRET");
  }

  // Keeps an unset variable apart from an empty one, so that Restore can unset it again rather
  // than set it to "".
  static std::optional<std::string> Saved(const char* name) {
    const char* value = getenv(name);
    return value == nullptr ? std::nullopt : std::optional<std::string>(value);
  }
  static void Restore(const char* name, const std::optional<std::string>& value) {
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }

  // A settings file of `text` with the permission bits `mode`.
  std::string WriteConfig(const std::string& name, const std::string& text, mode_t mode = 0600) {
    // Permissions are set explicitly, so that whether a warning is due depends on `mode` and not
    // on the process's umask; the default 0600 gives no warning.
    const std::string path = dir_.WriteFile(name, text);
    chmod(path.c_str(), mode);
    return path;
  }

  Status Load(const ConnectOptions& options) { return LoadClusterSettings(options, SystemReferences(), loaded_); }

  // An unexpected success returns "(loaded)", so a comparison fails with a readable message
  // instead of reading an empty error.
  std::string Failed(const ConnectOptions& options) {
    const Status status = Load(options);
    if (status.Ok()) return "(loaded)";
    EXPECT_EQ(status.Error().status, kExitBadUsage);
    return status.Error().Message();
  }

  std::vector<std::string> Listed() const {
    std::vector<std::string> listed;
    // The origin of a -X setting repeats its text, as in "-X compression.type=gzip
    // compression.type=gzip".
    for (const Setting& s : loaded_.settings) listed.push_back(s.origin + " " + s.name + "=" + s.value);
    return listed;
  }

  testsupport::TempDir dir_;
  testsupport::TempDir home_dir_;
  std::optional<std::string> config_;
  std::optional<std::string> home_;
  ClusterSettings loaded_;
};

TEST_F(ClusterSettingsTest, TheFileThenBrokersThenEachXInOrder) {
  const std::string file = WriteConfig("v.conf", "bootstrap.servers=file:1\nlinger.ms=7\n");
  ConnectOptions options;
  options.configPath = file;
  options.brokers = "flag:2";
  // The file's lines get origins :1 and :2; the two compression.type values are both kept, in the
  // order given.
  options.properties = {"compression.type=gzip", "bootstrap.servers=x:3", "compression.type=lz4"};
  ASSERT_TRUE(Load(options).Ok());
  EXPECT_EQ(Listed(), (std::vector<std::string>{
                          file + ":1 bootstrap.servers=file:1", file + ":2 linger.ms=7",
                          "--brokers bootstrap.servers=flag:2", "-X compression.type=gzip compression.type=gzip",
                          "-X bootstrap.servers=x:3 bootstrap.servers=x:3",
                          "-X compression.type=lz4 compression.type=lz4"}));
  // No secret is given, so there is no warning.
  EXPECT_TRUE(loaded_.warnings.empty());
}

TEST_F(ClusterSettingsTest, TheFileIsNamedByTheOptionTheVariableOrTheHomeFolder) {
  const std::string option = WriteConfig("option.conf", "client.id=option\n");
  const std::string variable = WriteConfig("variable.conf", "client.id=variable\n");
  std::filesystem::create_directories(home_dir_.Path() / ".config");
  const std::string home = (home_dir_.Path() / ".config/vorla.conf").string();
  ConnectOptions options;
  // With no -F, no $VORLA_CONFIG and no file in the temporary home, nothing is read and loading
  // still succeeds.
  ASSERT_TRUE(Load(options).Ok());  // no file anywhere: none read, no failure
  EXPECT_TRUE(loaded_.settings.empty());
  // Copied because WriteConfig writes only into dir_.
  std::filesystem::copy_file(WriteConfig("home.conf", "client.id=home\n"), home);
  ASSERT_TRUE(Load(options).Ok());
  EXPECT_EQ(Listed(), std::vector<std::string>{home + ":1 client.id=home"});
  // The variable's file is taken over the home file, and -F below over both.
  setenv("VORLA_CONFIG", variable.c_str(), 1);
  ASSERT_TRUE(Load(options).Ok());
  EXPECT_EQ(Listed(), std::vector<std::string>{variable + ":1 client.id=variable"});
  options.configPath = option;
  ASSERT_TRUE(Load(options).Ok());
  EXPECT_EQ(Listed(), std::vector<std::string>{option + ":1 client.id=option"});

  // A file named by -F or $VORLA_CONFIG must be there.
  options.configPath = dir_.File("missing.conf");
  EXPECT_EQ(Failed(options), options.configPath + ": cannot read the settings file: No such file or directory");
  options.configPath.clear();
  // With -F cleared, the variable names the missing file.
  setenv("VORLA_CONFIG", dir_.File("gone.conf").c_str(), 1);
  EXPECT_EQ(Failed(options), dir_.File("gone.conf") + ": cannot read the settings file: No such file or directory");
}

TEST_F(ClusterSettingsTest, JavaClientSettingsAndUnknownOnesAreRefusedWhereWritten) {
  const struct {
    const char* line;
    const char* reason;
  } cases[] = {
      {"sasl.jaas.config=org.apache.kafka.common.security.plain.PlainLoginModule required password=\"pw\";",
       "sasl.jaas.config is a Java client setting; write sasl.username and sasl.password instead"},
      {"ssl.truststore.location=/x/trust.jks",
       "ssl.truststore.location is a Java client setting; write ssl.ca.location (the CA certificates as a PEM "
       "file) instead"},
      {"ssl.truststore.password=pw", "ssl.truststore.password is a Java client setting; write ssl.ca.location"},
      {"ssl.keystore.location=/x/client.JKS",
       "ssl.keystore.location names a JKS keystore, which only Java clients read; write ssl.ca.location, "
       "ssl.certificate.location and ssl.key.location (PEM files) instead"},
      {"ssl.keystore.type=jks", "ssl.keystore.type names a JKS keystore"},
      {"ssl.keystore.type=PKCS12",
       "ssl.keystore.type is a Java client setting; a PKCS#12 keystore needs only ssl.keystore.location and "
       "ssl.keystore.password"},
      {"key.serializer=org.apache.kafka.common.serialization.StringSerializer",
       "key.serializer is a Java client setting; not needed: vorla writes the message bytes itself"},
      {"value.serializer=x", "value.serializer is a Java client setting; not needed"},
      {"no.such.setting=1", "No such configuration property: \"no.such.setting\""},
      {"linger.ms=soon", "Invalid value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    ConnectOptions options;
    options.configPath = WriteConfig("java.conf", std::string("# copied\nlinger.ms=5\n") + c.line + "\n");
    const std::string message = Failed(options);
    EXPECT_TRUE(message.starts_with(options.configPath + ":3: " + c.reason)) << message;
    // The "pw" in several cases must not show in the failure.
    EXPECT_EQ(message.find("pw"), std::string::npos) << message;
  }
  // A PKCS#12 keystore is the library's own.
  ConnectOptions options;
  // A location not ending in ".jks" gets no Java advice and passes the library's check.
  options.configPath = WriteConfig("p12.conf", "ssl.keystore.location=/x/client.p12\n");
  EXPECT_TRUE(Load(options).Ok());
}

TEST_F(ClusterSettingsTest, CommandLineSettingsAreRefusedAsGivenWithSecretsRedacted) {
  const struct {
    std::vector<std::string> properties;
    const char* message;  // the message's beginning
  } cases[] = {
      {{"linger.ms"}, "-X linger.ms: expected property=value"},
      {{"=5"}, "-X =5: expected property=value"},
      {{"linger.ms=5", "no.such=1"}, "-X no.such=1: No such configuration property: \"no.such\""},
      {{"my.password=topsecret"}, "-X my.password=[redacted]: No such configuration property: \"my.password\""},
      {{"sasl.password=${env:VORLA_NOPE}"},
       "-X sasl.password=[redacted]: the environment variable 'VORLA_NOPE' is not set"},
      {{"sasl.jaas.config=password=\"topsecret\""},
       "-X sasl.jaas.config=[redacted]: sasl.jaas.config is a Java client setting; write sasl.username and "
       "sasl.password instead"},
      {{"compression.type=brotli"}, "-X compression.type=brotli: Invalid value \"brotli\" for configuration"},
  };
  for (const auto& c : cases) {
    ConnectOptions options;
    options.properties = c.properties;
    const std::string message = Failed(options);
    EXPECT_TRUE(message.starts_with(c.message)) << message;
  }
  ConnectOptions options;
  // The empty --brokers value would reach the check only after every -X is read; the bad -X fails
  // first.
  options.brokers = "";
  options.properties = {"bootstrap.servers"};
  EXPECT_EQ(Failed(options), "-X bootstrap.servers: expected property=value");
}

// Every secret name rule: its value, written as itself, shows in no failure nor warning.
TEST_F(ClusterSettingsTest, NoSecretValueShowsInFailuresOrWarnings) {
  // Names matched by the secret rules, both the library's own and made-up ones ending in password
  // or secret.
  for (const char* name : {"sasl.password", "ssl.key.password", "ssl.keystore.password", "ssl.key.pem",
                           "sasl.oauthbearer.client.secret", "sasl.oauthbearer.config", "my.password",
                           "my.secret"}) {
    SCOPED_TRACE(name);
    ConnectOptions options;
    // Mode 0644 makes the file warning fire, so warnings are produced before the load fails;
    // no.such=1 makes every load fail, at the latest in the check.
    options.configPath = WriteConfig("s.conf", std::string(name) + "=topsecret\n", 0644);
    options.properties = {std::string(name) + "=topsecret", "no.such=1"};
    const Status status = Load(options);
    ASSERT_FALSE(status.Ok());
    EXPECT_EQ(status.Error().Message().find("topsecret"), std::string::npos) << status.Error().Message();
    for (const std::string& warning : loaded_.warnings) EXPECT_EQ(warning.find("topsecret"), std::string::npos);
  }
}

TEST_F(ClusterSettingsTest, SecretsWrittenAsThemselvesWhereOthersMaySeeThemAreWarnedOf) {
  setenv("VORLA_TEST_SECRET", "pw", 1);
  const struct {
    const char* name;
    const char* file;
    mode_t mode;
    std::vector<std::string> properties;
    // Each "{file}" is replaced below with the path WriteConfig returned.
    std::vector<std::string> warnings;  // "{file}" stands for the file's path
  } cases[] = {
      {"private file", "sasl.password=pw\n", 0600, {}, {}},
      {"group may read", "sasl.password=pw\n", 0640,  {},
       {"{file} holds the value of sasl.password and others than its owner may read it: chmod 600 {file}, or "
        "write the value as ${env:NAME} or ${file:PATH}"}},
      {"others may read", "sasl.username=u\nssl.key.password=pw\nsasl.password=pw\n", 0604, {},
       {"{file} holds the value of ssl.key.password and others than its owner may read it: chmod 600 {file}, "
        "or write the value as ${env:NAME} or ${file:PATH}"}},
      {"a reference", "sasl.password=${env:VORLA_TEST_SECRET}\n", 0644, {}, {}},
      {"no secret", "sasl.username=u\n", 0644, {}, {}},
      {"a secret on the command line", "", 0600, {"sasl.password=pw", "sasl.username=u"},
       {"-X sasl.password: values on the command line show in process listings; write "
        "-X sasl.password=${env:NAME} or put it in a settings file (-F)"}},
      {"a reference on the command line", "", 0600, {"sasl.password=${env:VORLA_TEST_SECRET}"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ConnectOptions options;
    options.configPath = WriteConfig("w.conf", c.file, c.mode);
    options.properties = c.properties;
    ASSERT_TRUE(Load(options).Ok());
    std::vector<std::string> expected;
    for (std::string warning : c.warnings) {
      // Replaces every "{file}" in the line; 6 is the length of "{file}".
      for (size_t at; (at = warning.find("{file}")) != std::string::npos;) warning.replace(at, 6, options.configPath);
      expected.push_back(warning);
    }
    EXPECT_EQ(loaded_.warnings, expected);
  }
  // A reference is resolved on the command line too.
  ConnectOptions options;
  // No -F and no home file, so the only setting is this one and at(0) reaches it.
  options.properties = {"sasl.password=${env:VORLA_TEST_SECRET}"};
  ASSERT_TRUE(Load(options).Ok());
  EXPECT_EQ(loaded_.settings.at(0).value, "pw");
}

TEST_F(ClusterSettingsTest, WhatIsReadIsBounded) {
  ConnectOptions options;
  // One byte past the bound fails as a whole file, before any line is parsed.
  options.configPath = WriteConfig("big.conf", std::string(kMaxSettingsFileBytes + 1, '#'));
  EXPECT_EQ(Failed(options), options.configPath + ": cannot read the settings file: larger than 1 MiB, the most vorla reads");
  const std::string big = dir_.WriteFile("big.pem", std::string(kMaxSettingsFileBytes + 1, 'x'));
  // A relative path resolves from the settings file's folder, and the message adds that full path
  // in parentheses.
  options.configPath = WriteConfig("ref.conf", "ssl.ca.pem=${file:big.pem}\n");
  EXPECT_EQ(Failed(options), options.configPath + ":1: ssl.ca.pem: cannot read ${file:big.pem} (" + big +
                                 "): larger than 1 MiB, the most vorla reads");
  // /dev/zero never ends; the bound turns it into a size failure instead of an endless read.
  options.configPath = WriteConfig("dev.conf", "ssl.ca.pem=${file:/dev/zero}\n");
  EXPECT_NE(Failed(options).find("larger than 1 MiB"), std::string::npos);
  // A folder passed as the settings file fails with the system's reason.
  options.configPath = dir_.Path().string();  // a folder
  EXPECT_EQ(Failed(options), options.configPath + ": cannot read the settings file: Is a directory");
  // Exactly the bound is read.
  options.configPath = WriteConfig("full.conf", std::string(kMaxSettingsFileBytes, '#'));
  EXPECT_TRUE(Load(options).Ok());
}

// The SASL settings of a managed cluster, from a file, reach the producer library unchanged.
TEST_F(ClusterSettingsTest, SaslSettingsFromAFileReachTheLibraryUnchanged) {
  for (const char* mechanism : {"PLAIN", "SCRAM-SHA-256", "SCRAM-SHA-512"}) {
    SCOPED_TRACE(mechanism);
    // The value holds '=' and spaces: it must reach the library as is, not trimmed and not split
    // again.
    setenv("VORLA_TEST_SECRET", "p@ss=word with spaces", 1);
    ConnectOptions options;
    // Spaces around '=' are trimmed from the name and the value, so "sasl.mechanisms = PLAIN"
    // becomes "PLAIN".
    options.configPath = WriteConfig("sasl.conf", std::string("security.protocol = sasl_ssl\n"
                                                              "sasl.mechanisms = ") +
                                                      mechanism +
                                                      "\nsasl.username = alice\n"
                                                      "sasl.password = ${env:VORLA_TEST_SECRET}\n");
    ASSERT_TRUE(Load(options).Ok());
    // Each setting is applied to a real librdkafka configuration, which must accept every one,
    // then read back.
    std::unique_ptr<rd_kafka_conf_t, void (*)(rd_kafka_conf_t*)> conf(rd_kafka_conf_new(), rd_kafka_conf_destroy);
    char error[512];
    for (const Setting& s : loaded_.settings) {
      ASSERT_EQ(rd_kafka_conf_set(conf.get(), s.name.c_str(), s.value.c_str(), error, sizeof error), RD_KAFKA_CONF_OK)
          << error;
    }
    const auto read = [&conf](const char* name) {
      char value[256];
      size_t size = sizeof value;
      // A value the configuration cannot give back reads "(none)", so the expectations below fail
      // with a readable value.
      if (rd_kafka_conf_get(conf.get(), name, value, &size) != RD_KAFKA_CONF_OK) return std::string("(none)");
      return std::string(value);
    };
    EXPECT_EQ(read("security.protocol"), "sasl_ssl");
    EXPECT_EQ(read("sasl.mechanisms"), mechanism);
    EXPECT_EQ(read("sasl.username"), "alice");
    EXPECT_EQ(read("sasl.password"), "p@ss=word with spaces");
  }
}

}  // namespace
}  // namespace Vorla
