// AppCore::Tools::GetStampYMDHMS: a compact local time stamp, "yymmddHHMMSS".
#pragma once

#include <ctime>
#include <string>

namespace AppCore::Tools {

// The current local time as 12 digits: two-digit year, month, day, hour (00
// to 23), minute, second. Follows the TZ setting as it is at each call and
// keeps no shared state, so threads may call it at once.
std::string GetStampYMDHMS();
// The same stamp for the time `when`; empty when `when` lies outside the
// years local time can express.
std::string GetStampYMDHMS(std::time_t when);

}  // namespace AppCore::Tools
