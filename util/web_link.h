// AppCore::Tools::OpenWebLink: hands a link to the desktop's link opener.
#pragma once

#include <string>

namespace AppCore::Tools {

// Runs the opener program "xdg-open", found through PATH, with `link` as its
// one and only argument. The program is started directly, not through a
// shell, so no character of the link is interpreted. Waits for the opener to
// exit. Reports nothing: an opener that cannot be started and its exit status
// are both ignored. A link holding a zero byte cannot be passed whole and
// starts nothing.
void OpenWebLink(const std::string& link);

}  // namespace AppCore::Tools
