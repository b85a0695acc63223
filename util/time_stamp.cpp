// AppCore::Tools::GetStampYMDHMS: local time through localtime_r and strftime.
#include "util/time_stamp.h"

namespace AppCore::Tools {

std::string GetStampYMDHMS() {
  return GetStampYMDHMS(std::time(nullptr));
}

std::string GetStampYMDHMS(std::time_t when) {
  // localtime_r, unlike localtime, need not reread TZ: tzset does.
  tzset();
  std::tm local{};
  if (localtime_r(&when, &local) == nullptr) return std::string();
  char text[80];
  const size_t length = std::strftime(text, sizeof text, "%y%m%d%H%M%S", &local);
  return std::string(text, length);
}

}  // namespace AppCore::Tools
