// The sending of a run: rows taken from the table in order, from the plan's first row, in
// batches when several are due at once, handed to the sink on their due times, each send
// counted in the run's statistics with its lateness; then a bounded wait for the deliveries
// still outstanding.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "table/mini_frad.h"
#include "vorla/common/failure.h"
#include "vorla/stream/encoded_rows.h"
#include "vorla/stream/event_order.h"
#include "vorla/stream/message_batch.h"
#include "vorla/stream/message_sink.h"
#include "vorla/stream/plan.h"
#include "vorla/stream/run_schedule.h"
#include "vorla/stream/stream_stats.h"

namespace Vorla {

// What a send loop works with, all made ready before it starts. The loop borrows everything but
// the schedule, which it advances.
struct SendSetup {
  const StreamPlan& plan;
  const MiniFrad& table;  // the plan's
  MessageSink& sink;
  // The rows' messages kept from pass to pass; null to encode each row every time it is sent. It
  // must outlive the sink's producer, which takes the stored messages without a copy.
  EncodedRows* stored;
  RunSchedule schedule;
  StreamStats& stats;  // what the loop measures goes here
};

// What a run comes to.
struct SendOutcome {
  StreamTotals totals;
  EventTimeCounts eventTimes;
  Status end;  // what ended the run early: a row with a cell that cannot be read, a refusal of the cluster
};

class SendLoop {
 public:
  explicit SendLoop(const SendSetup& setup);

  // Sends until the plan's count, the table's end without a loop, a stop request or a row that
  // cannot be read; then waits for the outstanding deliveries, as long as the plan allows.
  // Call once.
  SendOutcome Run();

 private:
  static constexpr size_t kBatchRows = MessageBatch::kMaxRows;

  uint64_t WaitForDueRows();
  bool SendRows(uint64_t rows, int64_t now);
  std::optional<int64_t> LatenessOf(int64_t now, size_t rowInBatch) const;
  bool MovePast(uint64_t rows);
  void NextPass();
  std::optional<int64_t> EventTimeOf(long row);
  void ShowProgress(int64_t now);
  double SecondsSinceStart() const;
  SendOutcome Settle();

  const StreamPlan& plan_;
  const MiniFrad& table_;
  MessageSink& sink_;
  RunSchedule schedule_;
  StreamStats& stats_;
  MessageBatch batch_;
  std::optional<EventOrder> eventOrder_;  // with --time-column
  const bool progress_;                   // a progress line on standard error (a terminal)

  long row_;                // the next row to send
  uint64_t handed_ = 0;     // rows taken from the table so far
  uint64_t polledAt_ = 0;   // `handed_` when delivery reports were last served
  int64_t eventDueNs_ = 0;  // paced by event time: when the row in hand is due
  // The event times of the rows in hand, from the batch's first.
  std::array<std::optional<int64_t>, kBatchRows> events_{};
  Status end_;
  int64_t runStartNs_ = 0;
  int64_t nextReportNs_ = 0;
  int64_t firstSendNs_ = 0;  // when the first message and the latest were handed over; 0: none yet
  int64_t lastSendNs_ = 0;
};

}  // namespace Vorla
