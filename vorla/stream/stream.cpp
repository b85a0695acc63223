// vorla stream (see stream.h), step by step: the options and the cluster settings checked, the
// table opened, the plan made and the statistics file created, all before anything is sent; then the rows sent and the run
// summed up. A failure is printed once, here.
#include "vorla/stream/stream.h"

#include <algorithm>
#include <optional>

#include "kafka/producer.h"
#include "util/clock.h"
#include "vorla/common/failure.h"
#include "vorla/common/table_file.h"
#include "vorla/connect/cluster_settings.h"
#include "vorla/stream/destination.h"
#include "vorla/stream/encoded_rows.h"
#include "vorla/stream/plan.h"
#include "vorla/stream/producer_properties.h"
#include "vorla/stream/run_schedule.h"
#include "vorla/stream/send_loop.h"
#include "vorla/stream/stats_file.h"
#include "vorla/stream/stop_signals.h"
#include "vorla/stream/stream_stats.h"
#include "vorla/stream/stream_stats_json.h"
#include "vorla/stream/summary.h"

namespace Vorla {

namespace {

constexpr const char* kSubcommand = "stream";

// The most bytes of encoded messages a run keeps for reuse: a table whose messages need more
// has its rows past that encoded in every pass.
constexpr size_t kReuseBytes = 64 << 20;

// What a run comes to, with the measures it took.
struct RunResult {
  SendOutcome sent;
  std::optional<StreamStats> stats;  // made when the schedule starts
};

// Without --live a row's message is the same in every pass: when the run sends some row more
// than once, each is encoded once and kept for the run. A single pass keeps nothing: it would
// only copy.
bool KeepsEncodedRows(const StreamPlan& plan, const MiniFrad& table) {
  const bool sendsRowsAgain =
      plan.loop && (plan.count == 0 || plan.count > static_cast<uint64_t>(table.NbRows));
  return !plan.live && sendsRowsAgain;
}

// Counts each delivery report in `stats` as the producer serves it.
void ObserveDeliveries(Kafka::Producer& producer, StreamStats& stats) {
  producer.ObserveDeliveries([&stats](const Kafka::DeliveryReport& report) {
    if (report.error.IsNone()) {
      stats.Delivered(report.reportedNs, report.reportedNs - report.handedOverNs);
    } else {
      stats.Failed(report.reportedNs);
    }
  });
}

// Sends the plan's rows to the destination the options name. The statistics file, when there is
// one, is created once the destination is open, so that a run refused before it sends anything
// leaves no file behind, nor empties one that was there. The producer is closed before this
// returns, so that nothing it reports comes after the summary.
Status Publish(const StreamOptions& options, const ClusterSettings& cluster, const StreamPlan& plan,
               const MiniFrad& table, StatsFile& statsFile, RunResult& result) {
  // Declared before the destination: stored rows outlive the producer, which takes them without
  // a copy.
  std::optional<EncodedRows> stored;
  if (KeepsEncodedRows(plan, table)) stored.emplace(kReuseBytes);
  Destination destination;
  // Caught before the destination opens, so that a stop request also ends the wait for the cluster.
  CatchStopSignals();
  if (Status opened = OpenDestination(options, ProducerProperties(options, cluster.settings), destination);
      !opened) {
    return opened;
  }
  if (!options.statsPath.empty()) {
    if (Status created = statsFile.Create(options.statsPath); !created) return created;
  }
  const RunSchedule schedule = StartSchedule(plan);
  StreamStats& stats = result.stats.emplace(std::max(schedule.startNs, AppCore::Tools::MonotonicNs()));
  if (destination.producer != nullptr) ObserveDeliveries(*destination.producer, stats);
  SendLoop loop({plan, table, *destination.sink, stored ? &*stored : nullptr, schedule, stats});
  result.sent = loop.Run();
  if (destination.producer != nullptr) destination.producer->ObserveDeliveries(nullptr);
  return {};
}

// Writes the statistics file, when there is one, and prints what ended the run early; returns
// the exit status.
int Finish(const RunResult& result, StatsFile& statsFile) {
  const StreamTotals& totals = result.sent.totals;
  int status = totals.failed + totals.undelivered == 0 ? 0 : kExitFailed;
  if (statsFile.IsOpen()) {
    const Status written = statsFile.Write(StreamStatsJson(totals, *result.stats, result.sent.eventTimes));
    if (!written) status = Report(kSubcommand, written.Error());
  }
  if (!result.sent.end) return Report(kSubcommand, result.sent.end.Error());
  return status;
}

}  // namespace

int RunStream(const StreamOptions& options) {
  TableFile file;
  StreamPlan plan;
  StatsFile statsFile;
  RunResult result;
  ClusterSettings cluster;
  Status ready = CheckOptions(options);
  if (ready) ready = LoadClusterSettings(options.connect, SystemReferences(), cluster);
  if (ready) ready = OpenTableFile(options.path, file);
  if (ready) ready = MakePlan(options, file.table, plan);
  if (!ready) return Report(kSubcommand, ready.Error());
  for (const std::string& warning : cluster.warnings) ReportWarning(kSubcommand, warning);
  ready = Publish(options, cluster, plan, file.table, statsFile, result);
  if (!ready) return Report(kSubcommand, ready.Error());
  PrintSummary(result.sent.totals, *result.stats, result.sent.eventTimes);
  return Finish(result, statsFile);
}

}  // namespace Vorla
