// Frame lines of the table dumps (MiniFrad::LogRows): a run of one character,
// and a run with a title in the middle.
#pragma once

#include <cstdint>
#include <string>

namespace MF {

// `width` copies of `c`.
std::string Divider(uint64_t width, char c);

// A line of exactly `width` characters with " title " centred between runs of
// `c`, the odd character going to the right. A title that leaves room for no
// more than one `c` a side gets one on each side, whatever the width: a long
// title makes the line longer than `width`.
std::string HeaderDivider(const std::string& title, uint64_t width, char c);

}  // namespace MF
