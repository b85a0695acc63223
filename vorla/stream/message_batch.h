// The messages of one batch of rows, ready to hand over: each row of this instance's share
// encoded in the run's format, or taken from the rows stored for reuse, with its key, headers,
// partition and event time. The messages point into buffers kept from batch to batch, so that
// once they have grown a batch allocates nothing; they stay valid until the next Fill.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kafka/producer.h"
#include "rowformat/row_encoder.h"
#include "table/mini_frad.h"
#include "vorla/common/failure.h"
#include "vorla/stream/encoded_rows.h"
#include "vorla/stream/plan.h"

namespace Vorla {

class MessageBatch {
 public:
  static constexpr size_t kMaxRows = 64;

  // Borrows the plan, its table and `stored`: the rows' messages kept from pass to pass, or null
  // to encode each row every time it is sent. Stored messages are handed over as lasting: the
  // store must outlive the producer that takes them.
  MessageBatch(const StreamPlan& plan, const MiniFrad& table, EncodedRows* stored);

  // Whether this instance sends `row`.
  bool InShare(long row);

  // With --live, every event time (message timestamps and the cells that hold them) moves by
  // `ns` more from the next Fill on.
  void ShiftEventTimes(int64_t ns) { shiftNs_ += ns; }

  // Makes the messages of this instance's rows among [first, first + rows), rows <= kMaxRows;
  // `events[i]` is the event time of row first + i. A row with a cell that cannot be read ends
  // the batch before it: the failure names the row.
  Status Fill(long first, size_t rows, std::span<const std::optional<int64_t>> events);

  std::span<Kafka::Message> Messages() { return std::span(messages_.data(), size_); }
  // The row of the k-th message, counted from the batch's first row.
  size_t RowOf(size_t k) const { return rowOf_[k]; }

 private:
  bool PayloadAndKey(long row, size_t slot, bool encoded, Kafka::Message& message);
  bool EncodeRow(long row, std::string& out);
  std::span<const Kafka::Header> Headers(long row, size_t slot);

  const StreamPlan& plan_;
  const MiniFrad& table_;
  RowFormat::Encoder encoder_;
  EncodedRows* stored_;
  int64_t shiftNs_ = 0;  // --live: added to every event time of the current pass
  std::array<Kafka::Message, kMaxRows> messages_{};
  size_t size_ = 0;
  std::array<size_t, kMaxRows> rowOf_{};
  std::array<std::string, kMaxRows> payloads_;
  std::array<std::string, kMaxRows> keys_;
  // kMaxRows slots of one header per --header each, with their cell texts.
  std::vector<Kafka::Header> headers_;
  std::vector<std::string> headerTexts_;
  std::string shareKey_;     // with --instance and --key: the key text of the row being placed
  std::string shiftedTime_;  // --live: the event time cell of the row being encoded, rewritten
};

}  // namespace Vorla
