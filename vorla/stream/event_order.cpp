// Event times in sending order (see event_order.h).
#include "vorla/stream/event_order.h"

namespace Vorla {

std::optional<int64_t> EventOrder::Next(long row) {
  const std::optional<int64_t> event = column_.At(row);
  if (!event) {
    ++counts_.unparsedTime;
  } else if (latest_ && *event < *latest_) {
    ++counts_.outOfOrder;
  } else {
    latest_ = event;
  }
  return event;
}

}  // namespace Vorla
