// The floor under any producer of ours: librdkafka handed ready-made payloads and nothing else.
// Reads a file's lines, then produces COUNT keyless messages of those lines' sizes in turn from
// the first, in batches, through the producer vorla streams with (kafka/producer.h: the same
// batches, partition choice and delivery counting) and on the same heap (mimalloc), on the
// library's defaults plus any -X settings, and waits for every delivery. What this process costs
// per message is what the library costs when it is given nothing else to do.
//
// By default every payload is cut from one buffer, which the library reads without a copy: the
// least the library can be made to do. --own hands each message its line's own bytes, each line
// at its own place in memory, as a producer of distinct messages has them; --copy then has the
// library copy them, as it does a payload that is not kept until its delivery report. Together
// they are what a producer that had every payload ready would cost, encoding nothing.
//
//   produce_floor [--own [--copy]] BROKERS TOPIC LINES_FILE COUNT [-X name=value ...]
//
// Exit status 0 when every message was delivered, 1 otherwise, 2 on a usage error.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "fileio/mm_file.h"
#include "kafka/producer.h"

namespace {

constexpr size_t kBatch = 1024;

int Usage() {
  std::fprintf(stderr,
               "usage: produce_floor [--own [--copy]] BROKERS TOPIC LINES_FILE COUNT [-X name=value ...]\n");
  return 2;
}

// The lines of `text`, without their line ends.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find('\n', at), text.size());
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

}  // namespace

int main(int argc, char** argv) {
  int arg = 1;
  bool own = false;
  bool copy = false;
  for (; arg < argc && argv[arg][0] == '-' && argv[arg][1] == '-'; ++arg) {
    if (std::strcmp(argv[arg], "--own") == 0) {
      own = true;
    } else if (std::strcmp(argv[arg], "--copy") == 0) {
      copy = true;
    } else {
      return Usage();
    }
  }
  if (argc - arg < 4 || (copy && !own)) return Usage();
  // Mapped, the file costs a page fault per few pages touched rather than a copy of it whole.
  AppCore::MMFile file;
  if (!file.OpenFileWhole(argv[arg + 2], "r")) return Usage();
  std::vector<std::string_view> payloads = Lines({file.Data, file.ViewSize});
  const unsigned long long count = std::strtoull(argv[arg + 3], nullptr, 10);
  if (payloads.empty() || count == 0) return Usage();
  // Shared payloads: the lines' sizes, cut from one buffer; the file is then let go, so that
  // this floor holds no more than it sends.
  std::string shared;
  if (!own) {
    size_t longest = 0;
    for (const std::string_view payload : payloads) longest = std::max(longest, payload.size());
    shared.assign(longest, 'x');
    for (std::string_view& payload : payloads) payload = std::string_view(shared.data(), payload.size());
    file.ClearAll();
  }
  Kafka::ProducerSettings settings{argv[arg], {}, argv[arg + 1]};
  for (int i = arg + 4; i < argc; i += 2) {
    if (std::strcmp(argv[i], "-X") != 0 || i + 1 == argc) return Usage();
    settings.properties.emplace_back(argv[i + 1]);
  }

  Kafka::SetupFailure failure;
  const std::unique_ptr<Kafka::Producer> producer = Kafka::Producer::Create(settings, failure);
  if (producer == nullptr) {
    std::fprintf(stderr, "produce_floor: %s: %s\n", failure.subject.c_str(), failure.reason.c_str());
    return 2;
  }

  std::vector<Kafka::Message> batch(kBatch);
  size_t next = 0;  // the line the next message carries
  for (unsigned long long handed = 0; handed < count;) {
    const size_t size = static_cast<size_t>(std::min<unsigned long long>(kBatch, count - handed));
    for (size_t i = 0; i < size; ++i) {
      batch[i] = Kafka::Message{payloads[next], {}, {}};
      batch[i].lasting = !copy;
      next = next + 1 == payloads.size() ? 0 : next + 1;
    }
    const std::span<Kafka::Message> messages(batch.data(), size);
    while (!producer->HasRoomFor(messages)) producer->Poll(10);
    producer->ProduceBatch(messages);
    // The room check makes a full queue unexpected; a message refused anyway goes again alone.
    for (const Kafka::Message& message : messages) {
      if (!message.error.IsQueueFull()) continue;
      while (producer->Produce(message).IsQueueFull()) producer->Poll(10);
    }
    handed += size;
    producer->Poll(0);
  }
  producer->WaitForDeliveries(60000);
  const Kafka::ProducerCounts& counts = producer->Counts();
  std::fprintf(stderr, "produce_floor: handed %llu, delivered %llu, failed %llu\n", count,
               static_cast<unsigned long long>(counts.delivered),
               static_cast<unsigned long long>(counts.failed + counts.refused));
  return counts.delivered == count ? 0 : 1;
}
