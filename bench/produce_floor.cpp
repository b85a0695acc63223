// The floor under any producer of ours: librdkafka handed ready-made payloads and nothing else.
// Reads the sizes of a file's lines, then produces COUNT messages of those sizes in turn from the
// first, in batches straight from memory (no copy, no encoding, no per-message clock reading), on
// the library's defaults plus any -X settings, and waits for every delivery. What this process
// costs per message is what the library costs when it is given nothing else to do.
//
//   produce_floor BROKERS TOPIC LINES_FILE COUNT [-X name=value ...]
//
// Exit status 0 when every message was delivered, 1 otherwise, 2 on a usage error.
#include <librdkafka/rdkafka.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t kBatch = 1024;

struct Counts {
  unsigned long long delivered = 0;
  unsigned long long failed = 0;
};

void OnDelivery(rd_kafka_t*, const rd_kafka_message_t* message, void* opaque) {
  auto* counts = static_cast<Counts*>(opaque);
  ++(message->err == RD_KAFKA_RESP_ERR_NO_ERROR ? counts->delivered : counts->failed);
}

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

  // The allocator kept as vorla stream keeps it: freed request buffers stay in the process for
  // reuse rather than going back to the kernel and being faulted in again.
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  Counts counts;
  char error[512];
  rd_kafka_conf_t* conf = rd_kafka_conf_new();
  bool configured = rd_kafka_conf_set(conf, "bootstrap.servers", argv[1], error, sizeof error) == RD_KAFKA_CONF_OK;
  for (int i = 5; configured && i + 1 < argc; i += 2) {
    const std::string setting = argv[i + 1];
    const size_t equals = setting.find('=');
    configured = std::strcmp(argv[i], "-X") == 0 && equals != std::string::npos &&
                 rd_kafka_conf_set(conf, setting.substr(0, equals).c_str(), setting.substr(equals + 1).c_str(), error,
                                   sizeof error) == RD_KAFKA_CONF_OK;
  }
  rd_kafka_conf_set_dr_msg_cb(conf, OnDelivery);
  rd_kafka_conf_set_opaque(conf, &counts);
  rd_kafka_t* producer = configured ? rd_kafka_new(RD_KAFKA_PRODUCER, conf, error, sizeof error) : nullptr;
  if (producer == nullptr) {
    rd_kafka_conf_destroy(conf);
    std::fprintf(stderr, "produce_floor: %s\n", error);
    return 2;
  }
  rd_kafka_topic_t* topic = rd_kafka_topic_new(producer, argv[2], nullptr);

  std::vector<rd_kafka_message_t> batch(kBatch);
  size_t next = 0;  // the line the next message carries
  for (unsigned long long handed = 0; handed < count;) {
    const size_t size = static_cast<size_t>(std::min<unsigned long long>(kBatch, count - handed));
    for (size_t i = 0; i < size; ++i) {
      batch[i] = rd_kafka_message_t{};
      batch[i].payload = const_cast<char*>(bytes.data());
      batch[i].len = sizes[next];
      next = next + 1 == sizes.size() ? 0 : next + 1;
    }
    // A message the full queue refused goes again once reports have made room. The floor keeps
    // no order across such a retry: it measures cost, not order.
    size_t pending = size;
    for (;;) {
      const int taken = rd_kafka_produce_batch(topic, RD_KAFKA_PARTITION_UA, 0, batch.data(), static_cast<int>(pending));
      handed += static_cast<unsigned long long>(taken);
      size_t kept = 0;
      for (size_t i = 0; i < pending; ++i) {
        if (batch[i].err == RD_KAFKA_RESP_ERR__QUEUE_FULL) {
          batch[kept++] = batch[i];
        } else if (batch[i].err != RD_KAFKA_RESP_ERR_NO_ERROR) {
          ++counts.failed;
          ++handed;
        }
      }
      pending = kept;
      if (pending == 0) break;
      rd_kafka_poll(producer, 10);
    }
    rd_kafka_poll(producer, 0);
  }
  rd_kafka_flush(producer, 60000);
  rd_kafka_topic_destroy(topic);
  rd_kafka_destroy(producer);
  std::fprintf(stderr, "produce_floor: handed %llu, delivered %llu, failed %llu\n", count, counts.delivered,
               counts.failed);
  return counts.delivered == count ? 0 : 1;
}
