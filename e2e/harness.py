"""Process-level test support: a real Kafka broker on loopback and readers for what it holds.

The broker is our mock_broker tool (librdkafka's mock cluster) on a port of its own choosing,
reached at 127.0.0.1:9092 through a socat forwarder, because kelvokgen always talks to 9092.
Every process started here is stopped by its pid with bounded waits, whatever happens.
Messages are read back with kcat and with python3-kafka, a client independent of librdkafka.
"""

import os
import queue
import signal
import socket
import subprocess
import threading
import time
import warnings

# python3-kafka's bundled six warns on import under Python 3.11; the warning is noise here.
warnings.filterwarnings("ignore", category=ImportWarning)

TOPIC = "klv_kafka_stream.topic"
FORWARD_PORT = 9092
STOP_TIMEOUT = 10.0


def build_dir():
    path = os.environ.get("KELVOK_BUILD_DIR")
    if not path:
        raise RuntimeError("KELVOK_BUILD_DIR is not set (run the tests through CTest)")
    return path


def program(name):
    """Path of a program of ours: kelvokgen at the top of the build, helper tools in tools/."""
    top = os.path.join(build_dir(), name)
    return top if os.path.exists(top) else os.path.join(build_dir(), "tools", name)


def port_in_use(port, host="127.0.0.1"):
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as sock:
        sock.settimeout(1.0)
        return sock.connect_ex((host, port)) == 0


def wait_until(predicate, timeout, interval=0.05):
    """Polls `predicate` until it is true or `timeout` seconds pass; returns its last value."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value or time.monotonic() >= deadline:
            return value
        time.sleep(interval)


def stop_process(proc, sig=signal.SIGTERM, timeout=STOP_TIMEOUT):
    """Signals `proc` by pid and waits a bounded time, then kills it. Returns its exit status."""
    if proc.poll() is None:
        try:
            os.kill(proc.pid, sig)
        except ProcessLookupError:
            pass
        try:
            return proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            os.kill(proc.pid, signal.SIGKILL)
            return proc.wait(timeout=timeout)
    return proc.returncode


class Broker:
    """mock_broker plus, unless `forward` is false, the socat forwarder from 127.0.0.1:9092.

    start() raises PortTaken when something else already listens on 9092, so that a test can
    skip rather than talk to a stranger. stop() is safe to call more than once.
    """

    class PortTaken(Exception):
        pass

    def __init__(self, forward=True, args=()):
        self.forward = forward
        self.args = list(args)
        self.mock = None
        self.forwarder = None
        self.address = None

    def start(self):
        if self.forward and port_in_use(FORWARD_PORT):
            raise Broker.PortTaken(f"port {FORWARD_PORT} is taken by another program")
        # Standard input is a pipe of ours: fault commands go there (see command()).
        self.mock = subprocess.Popen([program("mock_broker"), *self.args], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.address = self._read_address()
        if self.forward:
            self._start_forwarder()
        return self

    def _read_address(self):
        # The tool prints its address once it listens; a silent or dead tool fails the test.
        line = _readline_with_timeout(self.mock, STOP_TIMEOUT)
        if not line:
            self.stop()
            raise RuntimeError("mock_broker did not print its address")
        return line.strip()

    def command(self, line, timeout=STOP_TIMEOUT):
        """Sends one fault command and returns the broker's answer without its line end:
        "ok <line>" or "error <line>: <why>". Commands go one at a time, each answer awaited,
        so that no answer is left in the reader's buffer. Raises when no answer comes."""
        self.mock.stdin.write(line + "\n")
        self.mock.stdin.flush()
        answer = _readline_with_timeout(self.mock, timeout)
        if not answer:
            raise RuntimeError(f"mock_broker did not answer {line!r}")
        return answer.rstrip("\n")

    def _start_forwarder(self):
        # With several brokers the address is a list; the first broker is bootstrap enough.
        port = self.address.split(",")[0].rsplit(":", 1)[1]
        self.forwarder = subprocess.Popen(
            ["socat", f"TCP-LISTEN:{FORWARD_PORT},bind=127.0.0.1,fork,reuseaddr",
             f"TCP:127.0.0.1:{port}"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        listening = wait_until(lambda: self.forwarder.poll() is not None or port_in_use(FORWARD_PORT),
                               STOP_TIMEOUT)
        if self.forwarder.poll() is not None or not listening:
            # socat lost the race for the port (or failed): never use someone else's listener.
            self.stop()
            raise Broker.PortTaken(f"port {FORWARD_PORT} is taken: socat could not listen on it")

    def kill_mock(self):
        """Ends the broker abruptly (SIGKILL), leaving the forwarder in place."""
        if self.mock is not None:
            stop_process(self.mock, signal.SIGKILL)

    def stop(self):
        if self.forwarder is not None:
            stop_process(self.forwarder)
        if self.mock is not None:
            stop_process(self.mock)
            self.mock.stdin.close()
            self.mock.stdout.close()

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()


def _readline_with_timeout(proc, timeout):
    import selectors
    with selectors.DefaultSelector() as sel:
        sel.register(proc.stdout, selectors.EVENT_READ)
        if not sel.select(timeout):
            return ""
    return proc.stdout.readline()


def read_topic_python(bootstrap, topic=TOPIC, timeout=20.0):
    """Every message of partition 0 from the start to the current end, as (key, value) bytes,
    read with python3-kafka. A null key is None, an empty key b''."""
    return [(r.key, r.value) for r in read_records(bootstrap, topic, timeout)]


def read_records(bootstrap, topic=TOPIC, timeout=20.0, partition=0):
    """Every record of `partition` from the start to the current end, in offset order, as
    python3-kafka ConsumerRecords (key, value, timestamp in ms, headers, ...)."""
    from kafka import KafkaConsumer, TopicPartition
    consumer = KafkaConsumer(bootstrap_servers=bootstrap, enable_auto_commit=False, group_id=None,
                             request_timeout_ms=int(timeout * 1000) + 1000,
                             api_version_auto_timeout_ms=int(timeout * 1000))
    try:
        part = TopicPartition(topic, partition)
        consumer.assign([part])
        consumer.seek_to_beginning(part)
        end = consumer.end_offsets([part])[part]
        records = []
        deadline = time.monotonic() + timeout
        while len(records) < end and time.monotonic() < deadline:
            for batch in consumer.poll(timeout_ms=500).values():
                records.extend(batch)
        if len(records) < end:
            raise AssertionError(f"read {len(records)} of {end} messages before the timeout")
        return sorted(records, key=lambda r: r.offset)[:end]
    finally:
        consumer.close()


def read_every_partition(bootstrap, topic=TOPIC, timeout=20.0):
    """The records of every partition of `topic` (the mock creates a topic it does not know with
    several), partition after partition, each in offset order."""
    from kafka import KafkaConsumer
    consumer = KafkaConsumer(bootstrap_servers=bootstrap, api_version_auto_timeout_ms=int(timeout * 1000))
    try:
        partitions = sorted(consumer.partitions_for_topic(topic) or [])
    finally:
        consumer.close()
    return [record for p in partitions for record in read_records(bootstrap, topic, timeout, partition=p)]


def read_with_producer_sequences(bootstrap, topic=TOPIC, timeout=20.0):
    """The records of every partition of `topic` as (record, identity) pairs, where identity is
    (partition, producer id, producer epoch, sequence) of the record as its batch was stored (a
    producer numbers each partition's records on their own). python3-kafka
    reads the batch headers but does not hand them on, so its batch reader is wrapped while we
    read."""
    from kafka.consumer import fetcher
    identities = {}
    unpack = fetcher.Fetcher._unpack_message_set

    def unpack_noting_batches(self, tp, records):
        class NotingBatches:
            @staticmethod
            def next_batch():
                batch = records.next_batch()
                header = getattr(batch, "_header_data", None)  # a v2 record batch's header
                if header is not None:
                    base_offset, last_delta, producer, epoch, sequence = (header[0], header[6], header[9],
                                                                          header[10], header[11])
                    for delta in range(last_delta + 1):
                        identities[(tp.partition, base_offset + delta)] = (tp.partition, producer, epoch,
                                                                           sequence + delta)
                return batch
        return unpack(self, tp, NotingBatches())

    fetcher.Fetcher._unpack_message_set = unpack_noting_batches
    try:
        records = read_every_partition(bootstrap, topic, timeout)
    finally:
        fetcher.Fetcher._unpack_message_set = unpack
    return [(r, identities.get((r.partition, r.offset))) for r in records]


def end_offset(bootstrap, topic=TOPIC):
    """Number of messages in partition 0 (python3-kafka)."""
    from kafka import KafkaConsumer, TopicPartition
    consumer = KafkaConsumer(bootstrap_servers=bootstrap, enable_auto_commit=False, group_id=None)
    try:
        part = TopicPartition(topic, 0)
        return consumer.end_offsets([part])[part]
    finally:
        consumer.close()


def read_topic_kcat(bootstrap, topic=TOPIC, timeout=20.0):
    """Every message of the topic as (key, value) bytes, read with kcat. Each message is
    printed as "<key length> <value length> <key><value>" so that any byte may occur in
    either part; a key length of -1 (a null key) gives None."""
    out = subprocess.run(["kcat", "-C", "-q", "-b", bootstrap, "-t", topic, "-o", "beginning", "-e",
                          "-f", "%K %S %k%s"],
                         capture_output=True, timeout=timeout, check=True).stdout
    messages = []
    pos = 0
    while pos < len(out):
        key_len, pos = _read_number(out, pos)
        value_len, pos = _read_number(out, pos)
        key = None
        if key_len >= 0:
            key, pos = out[pos:pos + key_len], pos + key_len
        # kcat writes a null value as an empty payload with length -1.
        value_len = max(value_len, 0)
        value, pos = out[pos:pos + value_len], pos + value_len
        messages.append((key, value))
    return messages


def _read_number(data, pos):
    end = data.index(b" ", pos)
    return int(data[pos:end]), end + 1


class TlsCluster:
    """scripts/broker --tls: a mock cluster reachable only through TLS relays inside a network
    namespace of its own (see the script). Clients run in the namespace through `client()`;
    `address` is the cluster's plaintext address outside it, for reading back.

    start() raises Unavailable, with the reason, where this machine cannot run it (no root, no
    network namespaces, no socat or nsenter), so that a test can skip saying why."""

    class Unavailable(Exception):
        pass

    def __init__(self, directory, client_cert=False, args=()):
        self.directory = directory
        self.client_cert = client_cert
        self.args = list(args)
        self.process = None
        self.address = None
        self.lines = []

    @staticmethod
    def unavailable_reason():
        import shutil
        if os.geteuid() != 0:
            return "a TLS-only cluster needs root, for its network namespace"
        for tool in ("socat", "nsenter", "unshare", "ip", "openssl"):
            if shutil.which(tool) is None:
                return f"a TLS-only cluster needs {tool}"
        probe = subprocess.run(["unshare", "-n", "true"], capture_output=True)
        if probe.returncode != 0:
            return "network namespaces are not available here: " + probe.stderr.decode(errors="replace").strip()
        return None

    def start(self):
        reason = self.unavailable_reason()
        if reason:
            raise TlsCluster.Unavailable(reason)
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts", "broker")
        tls = ["--tls", self.directory] + (["--client-cert"] if self.client_cert else [])
        self.process = subprocess.Popen(["bash", script, "--build", build_dir(), *tls, *self.args],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                        text=True)
        # The script prints its lines in a burst: a reader thread takes them as they come, since
        # waiting on the pipe itself would miss lines already in the reader's buffer.
        lines = queue.Queue()
        threading.Thread(target=lambda: [lines.put(line) for line in self.process.stdout], daemon=True).start()
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            try:
                line = lines.get(timeout=max(0.0, deadline - time.monotonic()))
            except queue.Empty:
                break
            self.lines.append(line.rstrip("\n"))
            if line.startswith("broker: mock cluster pid"):
                self.address = line.split(" listening on ")[1].split()[0]
            if line.startswith("broker: ready"):
                return self
        self.stop()
        raise RuntimeError("scripts/broker --tls did not get ready:\n" + "\n".join(self.lines))

    def netns(self):
        return os.path.join(self.directory, "netns")

    def file(self, name):
        return os.path.join(self.directory, name)

    def client(self, *command):
        """`command` as run inside the cluster's network namespace."""
        return ["nsenter", f"--net={self.netns()}", *command]

    def stop(self):
        if self.process is not None:
            stop_process(self.process)
            self.process.stdin.close()
            self.process = None
