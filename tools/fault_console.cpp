// The fault console of mock_broker (see fault_console.h).
#include "tools/fault_console.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace {

// Overloaded lambdas for std::visit.
template <typename... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};
// Spelled out for compilers without deduction for aggregates (clang before 17).
template <typename... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

// An empty line is blank too, since find_first_not_of then returns npos; a line holding a '\r' is
// not, but Emit has already dropped one trailing '\r'.
bool IsBlank(std::string_view line) {
  return line.find_first_not_of(" \t") == std::string_view::npos;
}

}  // namespace

rd_kafka_resp_err_t ApplyFaultCommand(rd_kafka_mock_cluster_t* cluster,
                                      const FaultCommand& command) {
  // std::visit picks the lambda for whichever alternative the command holds, and each lambda
  // passes on the mock's result code.
  return std::visit(
      Overloaded{
          [&](const BrokerDown& down) { return rd_kafka_mock_broker_set_down(cluster, down.broker); },
          [&](const BrokerUp& up) { return rd_kafka_mock_broker_set_up(cluster, up.broker); },
          [&](const MoveLeader& move) {
            return rd_kafka_mock_partition_set_leader(cluster, move.topic.c_str(), move.partition,
                                                      move.broker);
          },
          [&](const FailProduce& fail) {
            // Builds `count` copies of the error, so count 2 with NOT_ENOUGH_REPLICAS queues two
            // entries and the next two produce requests fail with it, one each. The push returns
            // no result, so the lambda reports success.
            const std::vector<rd_kafka_resp_err_t> errors(fail.count, fail.error);
            constexpr int16_t kProduceApiKey = 0;
            rd_kafka_mock_push_request_errors_array(cluster, kProduceApiKey, errors.size(),
                                                    errors.data());
            return RD_KAFKA_RESP_ERR_NO_ERROR;
          },
          [&](const DelayBroker& delay) {
            return rd_kafka_mock_broker_set_rtt(cluster, delay.broker, delay.rtt_ms);
          },
      },
      command);
}

void LineSplitter::Feed(std::string_view bytes, const LineHandler& on_line) {
  while (!bytes.empty()) {
    const size_t end = bytes.find('\n');
    const std::string_view part = bytes.substr(0, end);
    // pending_ never grows past max_line_, so room cannot wrap. With max 8 and "123456789\n", room
    // is 8, "12345678" is kept and the 9-byte part sets cut_.
    const size_t room = max_line_ - pending_.size();
    pending_.append(part.substr(0, room));
    // Once pending_ is full, room is 0, so later chunks of the same line are appended as nothing
    // and only set cut_.
    if (part.size() > room) cut_ = true;
    // With no '\n' the line is unfinished: it stays in pending_ until the next Feed or Finish.
    if (end == std::string_view::npos) return;
    Emit(on_line);
    // Skips the '\n' itself, so consecutive line ends give empty lines.
    bytes.remove_prefix(end + 1);
  }
}

void LineSplitter::Finish(const LineHandler& on_line) {
  // A stream that ended right after a '\n' leaves nothing pending and emits nothing more.
  if (!pending_.empty() || cut_) Emit(on_line);
}

void LineSplitter::Emit(const LineHandler& on_line) {
  std::string_view line = pending_;
  // Only an uncut line loses its '\r'; a cut line's last kept byte is not its real end.
  if (!cut_ && !line.empty() && line.back() == '\r') line.remove_suffix(1);
  on_line(line, cut_);
  // Resetting both fields here starts the next line from empty.
  pending_.clear();
  cut_ = false;
}

bool FaultConsole::Start(int input_fd) {
  int wake[2];
  if (pipe(wake) != 0) return false;
  wake_read_ = wake[0];
  wake_write_ = wake[1];
  // The thread starts only after both wake ends are stored, because Run polls wake_read_.
  thread_ = std::thread([this, input_fd] { Run(input_fd); });
  return true;
}

void FaultConsole::Stop() {
  if (thread_.joinable()) {
    const char byte = 0;
    // The byte only wakes poll(); a full pipe already wakes it just as well.
    [[maybe_unused]] const ssize_t written = write(wake_write_, &byte, 1);
    thread_.join();
  }
  // The ends are closed only after the join, so Run never polls a closed descriptor. Setting them
  // to -1 makes a second Stop, such as the destructor's, do nothing.
  for (int* fd : {&wake_read_, &wake_write_}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

void FaultConsole::Run(int input_fd) {
  LineSplitter splitter(kMaxLine);
  const auto on_line = [this](std::string_view line, bool cut) { Answer(line, cut); };
  char buffer[4096];
  for (;;) {
    pollfd fds[2] = {{input_fd, POLLIN, 0}, {wake_read_, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // The wake pipe is checked first, so Stop ends the thread even while input is waiting; an
    // unfinished line is then dropped without an answer.
    if (fds[1].revents != 0) return;
    if (fds[0].revents == 0) continue;
    const ssize_t got = read(input_fd, buffer, sizeof buffer);
    // EAGAIN can only come from a non-blocking input; retrying returns to poll.
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // End of input, a closed descriptor or a read error (EIO for a terminal we may not read
    // from): the commands are over.
    if (got <= 0) {
      splitter.Finish(on_line);
      return;
    }
    splitter.Feed(std::string_view(buffer, static_cast<size_t>(got)), on_line);
  }
}

std::string FaultConsole::CarryOut(std::string_view line) {
  const ParsedFaultCommand parsed = ParseFaultCommand(line, options_);
  if (!parsed.command) return parsed.error;
  const rd_kafka_resp_err_t err = ApplyFaultCommand(cluster_, *parsed.command);
  return err == RD_KAFKA_RESP_ERR_NO_ERROR ? std::string() : rd_kafka_err2str(err);
}

void FaultConsole::Answer(std::string_view line, bool cut) {
  // A cut line is answered even if all its kept bytes are blanks.
  if (!cut && IsBlank(line)) return;
  const std::string why =
      cut ? "line longer than " + std::to_string(kMaxLine) + " characters" : CarryOut(line);
  std::string answer = why.empty() ? "ok " : "error ";
  answer.append(line);
  if (cut) answer += "...";
  if (!why.empty()) answer += ": " + why;
  answer += '\n';
  std::fwrite(answer.data(), 1, answer.size(), out_);
  // Flushing each answer lets a reader behind a pipe see it at once.
  std::fflush(out_);
}
