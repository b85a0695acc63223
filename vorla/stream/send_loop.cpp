// The send loop of a run (see send_loop.h).
#include "vorla/stream/send_loop.h"

#include <unistd.h>

#include <algorithm>
#include <span>
#include <utility>

#include "util/clock.h"
#include "vorla/stream/stop_signals.h"
#include "vorla/stream/summary.h"

namespace Vorla {

namespace {

using AppCore::Tools::MonotonicNs;

constexpr int64_t kSecondNs = 1000000000;

// Unpaced, delivery reports are served once per this many messages (and whenever the
// producer's queue is full) rather than after every message: they wait in the producer's
// queue meanwhile, and the sending loop spends its time on sending.
constexpr uint64_t kPollEvery = 1024;

}  // namespace

SendLoop::SendLoop(const SendSetup& setup)
    : plan_(setup.plan),
      table_(setup.table),
      sink_(setup.sink),
      schedule_(setup.schedule),
      stats_(setup.stats),
      batch_(setup.plan, setup.table, setup.stored),
      progress_(isatty(STDERR_FILENO) == 1),
      row_(setup.plan.firstRow) {
  if (plan_.eventTime) eventOrder_.emplace(*plan_.eventTime);
  // --live: the first row sent with an event time happens at the start.
  if (plan_.live && plan_.firstEventTime) {
    batch_.ShiftEventTimes(schedule_.startWallNs - *plan_.firstEventTime);
  }
}

SendOutcome SendLoop::Run() {
  // A start still to come (--start-at) is waited for, unpaced runs included.
  SleepUntil(schedule_.startNs);
  runStartNs_ = MonotonicNs();
  nextReportNs_ = runStartNs_ + kSecondNs;
  while (!StopRequested() && !sink_.Refused() && (plan_.count == 0 || handed_ < plan_.count)) {
    const uint64_t rows = WaitForDueRows();
    if (StopRequested()) break;
    const int64_t now = MonotonicNs();
    if (!SendRows(rows, now) || !MovePast(rows)) break;
    ShowProgress(now);
  }
  return Settle();
}

// Waits until rows are due and says how many go in the next batch. Paced, rows go on absolute
// due times, so that the time spent producing does not add up over the run: by event time the
// next row alone, periodically every row due by now. Unpaced, a whole batch. No batch passes the
// table's end or the count.
uint64_t SendLoop::WaitForDueRows() {
  uint64_t rows = kBatchRows;
  if (schedule_.byEventTime) {
    events_[0] = EventTimeOf(row_);
    eventDueNs_ = schedule_.byEventTime->Next(events_[0]);
    // A row of another instance's share takes its place in the schedule without a wait.
    if (batch_.InShare(row_)) SleepUntil(eventDueNs_);
    rows = 1;
  } else if (!schedule_.periodic.Unpaced()) {
    SleepUntil(schedule_.periodic.Due(handed_));
    rows = std::max<uint64_t>(schedule_.periodic.DueBy(MonotonicNs()), handed_ + 1) - handed_;
  }
  rows = std::min({rows, static_cast<uint64_t>(kBatchRows), static_cast<uint64_t>(table_.NbRows - row_)});
  if (plan_.count != 0) rows = std::min(rows, plan_.count - handed_);
  return rows;
}

// Hands the next `rows` rows over at `now` and counts their sends. False when the run ends here:
// the sink was stopped while waiting for room, or a row cannot be read (the rows before it are
// handed over).
bool SendLoop::SendRows(uint64_t rows, int64_t now) {
  if (!schedule_.byEventTime && eventOrder_) {
    for (uint64_t i = 0; i < rows; ++i) events_[i] = EventTimeOf(row_ + static_cast<long>(i));
  }
  Status filled = batch_.Fill(row_, rows, std::span(events_.data(), rows));
  const bool readable = filled.Ok();
  if (!readable) end_ = std::move(filled);
  const std::span<Kafka::Message> messages = batch_.Messages();
  if (!messages.empty()) {
    if (firstSendNs_ == 0) firstSendNs_ = now;
    lastSendNs_ = now;
  }
  if (!sink_.Hand(messages)) return false;
  for (size_t k = 0; k < messages.size(); ++k) stats_.Sent(now, LatenessOf(now, batch_.RowOf(k)));
  return readable;
}

// How late a send at `now` of the batch's row `rowInBatch` is; none when the run is unpaced.
std::optional<int64_t> SendLoop::LatenessOf(int64_t now, size_t rowInBatch) const {
  if (schedule_.byEventTime) return now - eventDueNs_;
  if (!schedule_.periodic.Unpaced()) return now - schedule_.periodic.Due(handed_ + rowInBatch);
  return std::nullopt;
}

// Moves past the `rows` rows just sent: serves delivery reports when it is time to, and starts
// another pass at the table's end. False when the run ends there, not looping.
bool SendLoop::MovePast(uint64_t rows) {
  handed_ += rows;
  if (schedule_.Paced() || handed_ - polledAt_ >= kPollEvery) {
    sink_.Poll(0);
    polledAt_ = handed_;
  }
  row_ += static_cast<long>(rows);
  if (row_ < table_.NbRows) return true;
  if (!plan_.loop) return false;
  row_ = 0;
  NextPass();
  return true;
}

// The table starts again at row 0: event times count from the new pass's start.
void SendLoop::NextPass() {
  if (eventOrder_) eventOrder_->NextPass();
  if (schedule_.byEventTime) schedule_.byEventTime->NextLoop();
  if (plan_.live) batch_.ShiftEventTimes(plan_.loopTiming.span);
}

std::optional<int64_t> SendLoop::EventTimeOf(long row) {
  const std::optional<int64_t> event = eventOrder_->Next(row);
  if (!event && eventOrder_->Counts().unparsedTime == 1) PrintNoEventTime(row, plan_.timeColumn);
  return event;
}

// Rewrites the progress line once a second.
void SendLoop::ShowProgress(int64_t now) {
  if (!progress_ || now < nextReportNs_) return;
  PrintProgress(sink_.Counts(), stats_, (now - runStartNs_) / 1e9);
  nextReportNs_ += kSecondNs;
}

double SendLoop::SecondsSinceStart() const {
  return (MonotonicNs() - runStartNs_) / 1e9;
}

// Waits for the outstanding deliveries (what is still undelivered after the bounded wait is
// counted as such) and sums the run up.
SendOutcome SendLoop::Settle() {
  SendOutcome outcome;
  // A cluster that refused the client delivers nothing more: the run ends with why, at once.
  if (sink_.Refused() && end_) end_ = sink_.Refusal();
  const uint64_t handedOver = sink_.Counts().accepted;
  const int64_t sendingNs = lastSendNs_ - firstSendNs_;
  sink_.Finish(plan_.flushTimeoutMs, [&] {
    if (progress_) PrintProgress(sink_.Counts(), stats_, SecondsSinceStart());
  });
  outcome.totals = StreamTotals::Of(sink_.Counts());
  outcome.totals.sendingSeconds = sendingNs / 1e9;
  if (handedOver > 1) outcome.totals.meanIntervalMs = sendingNs / 1e6 / (handedOver - 1);
  if (progress_) EndProgress();
  outcome.totals.seconds = SecondsSinceStart();
  if (eventOrder_) outcome.eventTimes = eventOrder_->Counts();
  outcome.end = std::move(end_);
  return outcome;
}

}  // namespace Vorla
