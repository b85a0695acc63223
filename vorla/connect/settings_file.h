// The settings file: producer-library settings, one "name=value" a line.
//
//   # a comment (so is a line whose first non-blank character is '!'); blank lines are skipped
//   bootstrap.servers = broker1:9093,broker2:9093
//   sasl.password = ${env:KAFKA_PASSWORD}
//   ssl.ca.location = ${file:ca-path.txt}
//
// Blanks around '=' and at the ends of a line are dropped; the value is the rest of the line
// after the first '=' and may hold '='. A value that is wholly "${env:NAME}" or "${file:PATH}"
// is resolved as setting_reference.h says, a relative PATH from the file's own folder.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "vorla/common/failure.h"
#include "vorla/connect/setting.h"
#include "vorla/connect/setting_reference.h"

namespace Vorla {

// Parses `text`, the content of the settings file named `fileName`, appending its settings to
// `out` in line order, each with the origin "FILE:LINE". A failure (bad usage) names the file and
// the line: a line without '=' or with an empty name, a NUL byte, a reference that cannot be
// resolved. `out` may then hold the settings of the lines before.
Status ParseSettingsFile(std::string_view text, const std::string& fileName, const ReferenceSource& source,
                         std::vector<Setting>& out);

// Reads the settings file at `path` (at most kMaxSettingsFileBytes) and parses it. A file that
// cannot be read is bad usage naming it.
Status ReadSettingsFile(const std::string& path, const ReferenceSource& source, std::vector<Setting>& out);

}  // namespace Vorla
