// GetStampYMDHMS: the stamp of known instants in fixed time zones, and of now.
#include "util/time_stamp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <optional>

namespace AppCore::Tools {
namespace {

// Sets TZ for the scope and puts the old value back. It does not call tzset:
// picking the change up is the stamp's own job.
class ZoneSetting {
 public:
  explicit ZoneSetting(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", zone, 1);
  }
  ~ZoneSetting() {
    if (old_) {
      setenv("TZ", old_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  ZoneSetting(const ZoneSetting&) = delete;
  ZoneSetting& operator=(const ZoneSetting&) = delete;

 private:
  std::optional<std::string> old_;
};

constexpr std::time_t kHour = 3600;
// 2031-01-02 09:05:03 UTC.
constexpr std::time_t kJanuary2031 = 1925111103;
// 2000-01-01 00:00:00 UTC.
constexpr std::time_t kYear2000 = 946684800;

TEST(TimeStampTest, StampsKnownInstants) {
  struct Case {
    const char* zone;  // POSIX zone texts: name, then hours west of UTC
    std::time_t when;
    const char* expected;
  };
  const Case cases[] = {
      {"UTC0", kJanuary2031, "310102090503"},
      {"XST-3", kJanuary2031 - 3 * kHour, "310102090503"},  // 09:05:03 local, three hours east
      {"XST-3", kJanuary2031, "310102120503"},
      {"XST+10", kYear2000, "991231140000"},  // the local date is still the day before
      {"UTC0", kYear2000, "000101000000"},
      {"UTC0", kYear2000 - 1, "991231235959"},  // the hour counts to 23
      {"UTC0", -1, "691231235959"},
      {"UTC0", std::numeric_limits<std::time_t>::max(), ""},  // no year can hold it
  };
  for (const Case& c : cases) {
    ZoneSetting zone(c.zone);
    EXPECT_EQ(GetStampYMDHMS(c.when), c.expected) << c.zone << " " << c.when;
  }
}

TEST(TimeStampTest, StampsTheCurrentTime) {
  ZoneSetting zone("UTC0");  // no daylight saving change can turn the clock back
  const std::string before = GetStampYMDHMS(std::time(nullptr));
  const std::string now = GetStampYMDHMS();
  const std::string after = GetStampYMDHMS(std::time(nullptr));
  ASSERT_EQ(now.size(), 12u);
  EXPECT_EQ(now.find_first_not_of("0123456789"), std::string::npos) << now;
  EXPECT_LE(before, now);
  EXPECT_LE(now, after);
}

}  // namespace
}  // namespace AppCore::Tools
