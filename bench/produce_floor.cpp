// The floor under any producer of ours: librdkafka handed ready-made payloads and nothing else.
// Reads the sizes of a file's lines, then produces COUNT keyless messages of those sizes in turn
// from the first, in batches straight from memory (no copy, no encoding), through the producer
// vorla streams with (kafka/producer.h: the same batches, partition choice and delivery
// counting) and on the same heap (mimalloc), on the library's defaults plus any -X settings, and
// waits for every delivery. What this process costs per message is what the library costs when
// it is given nothing else to do.
//
//   produce_floor BROKERS TOPIC LINES_FILE COUNT [-X name=value ...]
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

#include "kafka/producer.h"

namespace {

constexpr size_t kBatch = 1024;

int Usage() {
  std::fprintf(stderr, "usage: produce_floor BROKERS TOPIC LINES_FILE COUNT [-X name=value ...]\n");
  return 2;
}

// The length of every line of the file (without its line end); empty when it cannot be read.
std::vector<size_t> LineSizes(const char* path) {
  std::vector<size_t> sizes;
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return sizes;
  std::vector<char> chunk(1 << 20);
  size_t current = 0;
  for (size_t got; (got = std::fread(chunk.data(), 1, chunk.size(), file)) > 0;) {
    for (const char* at = chunk.data(), *end = at + got; at < end;) {
      const char* line_end = static_cast<const char*>(std::memchr(at, '\n', static_cast<size_t>(end - at)));
      if (line_end == nullptr) {
        current += static_cast<size_t>(end - at);
        break;
      }
      sizes.push_back(current + static_cast<size_t>(line_end - at));
      current = 0;
      at = line_end + 1;
    }
  }
  if (current > 0) sizes.push_back(current);
  std::fclose(file);
  return sizes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) return Usage();
  // Payloads of the lines' sizes, all cut from one buffer: the library's cost does not depend on
  // what the bytes are (no compression by default), and the floor should not pay for holding them.
  const std::vector<size_t> sizes = LineSizes(argv[3]);
  const unsigned long long count = std::strtoull(argv[4], nullptr, 10);
  if (sizes.empty() || count == 0) return Usage();
  const std::string bytes(*std::max_element(sizes.begin(), sizes.end()), 'x');
  Kafka::ProducerSettings settings{argv[1], {}, argv[2]};
  for (int i = 5; i < argc; i += 2) {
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
      batch[i] = Kafka::Message{std::string_view(bytes.data(), sizes[next]), {}, {}};
      batch[i].lasting = true;
      next = next + 1 == sizes.size() ? 0 : next + 1;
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
