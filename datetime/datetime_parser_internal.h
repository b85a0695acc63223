// DatetimeParser's detection without its fixed-offset shortcuts for the most
// common shapes, so that tests can hold the two readers against each other.
#pragma once

#include <cstdint>

#include "datetime/datetime_parser.h"

namespace IO_Datetimes::internal {

// DetectDatetime on `parser`, read by the general reader alone; same
// arguments, result and effects.
bool DetectDatetimeGeneral(DatetimeParser& parser, const char* text, int32_t length, int32_t& position);

}  // namespace IO_Datetimes::internal
