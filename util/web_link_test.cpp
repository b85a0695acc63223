// OpenWebLink: the opener is a stand-in script placed first on PATH that
// records the arguments it received.
#include "util/web_link.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "testing/capture.h"
#include "testing/temp_dir.h"

namespace AppCore::Tools {
namespace {

// Sets PATH for the scope and puts the old value back.
class PathSetting {
 public:
  explicit PathSetting(const std::string& path) {
    if (const char* old = std::getenv("PATH")) old_ = old;
    setenv("PATH", path.c_str(), 1);
  }
  ~PathSetting() {
    if (old_) {
      setenv("PATH", old_->c_str(), 1);
    } else {
      unsetenv("PATH");
    }
  }
  PathSetting(const PathSetting&) = delete;
  PathSetting& operator=(const PathSetting&) = delete;

 private:
  std::optional<std::string> old_;
};

class OpenWebLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(bin_);
    std::filesystem::create_directory(empty_);
  }

  // Installs an "xdg-open" in bin_ that runs `first` (shell lines), then
  // writes its argument count and each argument followed by a zero byte to
  // record_, and `last`.
  void InstallOpener(const std::string& first = "", const std::string& last = "") {
    const std::string script =
        "#!/bin/sh\n" + first +
        "\n{ printf '%s\\n' \"$#\"; for a in \"$@\"; do printf '%s' \"$a\"; printf '\\000'; "
        "done; } > '" +
        record_ + "'\n" + last + "\n";
    const std::string opener = (bin_ / "xdg-open").string();
    ASSERT_FALSE(dir_.WriteFile("bin/xdg-open", script).empty());
    ASSERT_EQ(chmod(opener.c_str(), 0755), 0);
  }

  // The record of one argument, as the stand-in writes it.
  static std::string OneArgument(const std::string& argument) { return "1\n" + argument + '\0'; }

  std::string PathWithOpener() const {
    const char* old = std::getenv("PATH");
    return bin_.string() + ":" + (old != nullptr ? old : "/usr/bin:/bin");
  }

  testsupport::TempDir dir_;
  const std::filesystem::path bin_ = dir_.Path() / "bin";
  const std::filesystem::path empty_ = dir_.Path() / "empty";
  const std::string record_ = dir_.File("record");
};

TEST_F(OpenWebLinkTest, LinkReachesTheOpenerAsOneUnchangedArgument) {
  InstallOpener();
  PathSetting path(PathWithOpener());
  const std::string injected = dir_.File("injected");
  const std::string links[] = {
      "https://example.com/page",
      "https://example.com/a b  c",
      "  leading and trailing blanks  ",
      "https://example.com/?q='single'&r=\"double\"",
      "https://example.com/;echo hi;",
      "$(touch " + injected + ")`touch " + injected + "`",
      "a|b>c<d&e",
      "*?[a-z]~ #comment",
      "back\\slash \\\" tab\tnew\nline",
      "%s %d %n",
      "-h",
      "",
      "https://example.com/\xC3\xA4",
  };
  for (const std::string& link : links) {
    std::filesystem::remove(record_);
    OpenWebLink(link);
    EXPECT_EQ(testsupport::ReadFile(record_), OneArgument(link)) << link;
  }
  EXPECT_FALSE(std::filesystem::exists(injected));
}

TEST_F(OpenWebLinkTest, WaitsForTheOpenerToExit) {
  InstallOpener("sleep 0.3");
  PathSetting path(PathWithOpener());
  OpenWebLink("https://example.com/");
  // Read at once: the record exists only if the call waited.
  EXPECT_EQ(testsupport::ReadFile(record_), OneArgument("https://example.com/"));
}

TEST_F(OpenWebLinkTest, IgnoresTheOpenersExitStatus) {
  InstallOpener("", "exit 7");
  PathSetting path(PathWithOpener());
  const testsupport::Captured output = testsupport::CaptureOutput([] { OpenWebLink("x"); });
  EXPECT_EQ(testsupport::ReadFile(record_), OneArgument("x"));
  EXPECT_EQ(output.out, "");
  EXPECT_EQ(output.err, "");
}

TEST_F(OpenWebLinkTest, MissingOpenerReportsNothing) {
  PathSetting path(empty_.string());
  const testsupport::Captured output =
      testsupport::CaptureOutput([] { OpenWebLink("https://example.com/"); });
  EXPECT_EQ(output.out, "");
  EXPECT_EQ(output.err, "");
}

TEST_F(OpenWebLinkTest, LinkHoldingAZeroByteStartsNothing) {
  InstallOpener();
  PathSetting path(PathWithOpener());
  OpenWebLink(std::string("https://example.com/\0tail", 25));
  EXPECT_FALSE(std::filesystem::exists(record_));
}

}  // namespace
}  // namespace AppCore::Tools
