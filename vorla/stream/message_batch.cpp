// A batch of messages made from rows (see message_batch.h).
#include "vorla/stream/message_batch.h"

namespace Vorla {

namespace {

// Floor division of nanoseconds to milliseconds, for instants before 1970 as well.
int64_t FloorMs(int64_t ns) {
  return ns / 1000000 - (ns % 1000000 < 0 ? 1 : 0);
}

}  // namespace

MessageBatch::MessageBatch(const StreamPlan& plan, const MiniFrad& table, EncodedRows* stored)
    : plan_(plan),
      table_(table),
      encoder_(table, plan.format),
      stored_(stored),
      headers_(kMaxRows * plan.headers.size()),
      headerTexts_(kMaxRows * plan.headers.size()) {}

bool MessageBatch::InShare(long row) {
  if (plan_.share.count == 1) return true;
  if (!plan_.keyColumn) return RowInShare(plan_.share, row);
  table_.ToString(*plan_.keyColumn, row, shareKey_);
  return KeyInShare(plan_.share, shareKey_);
}

Status MessageBatch::Fill(long first, size_t rows, std::span<const std::optional<int64_t>> events) {
  size_ = 0;
  // When every row of the batch is sent as it is (no --live, every row this instance's, none
  // kept for reuse), the rows are encoded together, which costs less than one by one.
  const bool encoded = !plan_.live && plan_.share.count == 1 && stored_ == nullptr &&
                       encoder_.EncodeRows(first, std::span(payloads_.data(), rows));
  for (size_t i = 0; i < rows; ++i) {
    const long row = first + static_cast<long>(i);
    if (!InShare(row)) continue;
    const size_t slot = size_;
    Kafka::Message& message = messages_[slot];
    message = Kafka::Message{};
    if (!PayloadAndKey(row, slot, encoded, message)) {
      return Failure("", Place::Row(static_cast<uint64_t>(row)), "has a cell that cannot be read", true);
    }
    if (plan_.partition) message.partition = *plan_.partition;
    if (plan_.eventTime && events[i]) message.timestampMs = FloorMs(*events[i] + shiftNs_);
    message.headers = Headers(row, slot);
    rowOf_[slot] = i;
    ++size_;
  }
  return {};
}

// Fill's helpers below run for every message: they are inline, so that the compiler folds them
// into Fill rather than calling them.

// The payload and key of `row` into `message`: the stored ones when the row is stored, else
// encoded into the slot's strings (and stored when there is room), unless the batch was
// `encoded` already into its slots. False when a cell of the row cannot be read.
inline bool MessageBatch::PayloadAndKey(long row, size_t slot, bool encoded, Kafka::Message& message) {
  // Rows are stored by their place in the order of sending, which starts at --start.
  const size_t position = static_cast<size_t>((row - plan_.firstRow + table_.NbRows) % table_.NbRows);
  const StoredRow* stored = stored_ != nullptr ? stored_->Find(position) : nullptr;
  if (stored == nullptr) {
    if (!encoded && !EncodeRow(row, payloads_[slot])) return false;
    std::string_view key;
    if (plan_.keyColumn) {
      table_.ToString(*plan_.keyColumn, row, keys_[slot]);
      key = keys_[slot];
    }
    if (stored_ != nullptr) stored = stored_->Add(position, payloads_[slot], key);
    if (stored == nullptr) {
      message.payload = payloads_[slot];
      message.key = key;
      return true;
    }
  }
  message.payload = stored->payload;
  message.key = stored->key;
  message.lasting = true;
  return true;
}

// Encodes `row`; with --live, its date-time cells and its event time moved by the shift.
inline bool MessageBatch::EncodeRow(long row, std::string& out) {
  if (!plan_.live) return encoder_.Encode(row, out);
  RowFormat::CellShift shift{shiftNs_};
  if (plan_.eventTime->RewritesCells() && plan_.eventTime->ShiftedText(row, shiftNs_, shiftedTime_)) {
    shift.column = plan_.eventTime->Column();
    shift.text = shiftedTime_;
  }
  return encoder_.Encode(row, out, shift);
}

// The headers of `row`, the `slot`-th message of the batch: one per --header whose cell is not
// null.
inline std::span<const Kafka::Header> MessageBatch::Headers(long row, size_t slot) {
  const size_t first = slot * plan_.headers.size();
  size_t count = 0;
  for (const auto& [name, column] : plan_.headers) {
    if (table_.ValueIsNull(column, row)) continue;
    std::string& text = headerTexts_[first + count];
    table_.ToString(column, row, text);
    headers_[first + count] = {name, text};
    ++count;
  }
  return std::span(headers_.data() + first, count);
}

}  // namespace Vorla
