"""The test broker itself: what kcat produces through the 9092 forwarder comes back, byte for
byte and in order, through both readers the kelvokgen tests rely on; and a cluster of several
brokers whose faults, typed on the broker's standard input, a librdkafka client sees."""

import re
import subprocess
import unittest

import harness

# Key and value of each message; a null key is None. The values carry bytes that a line-based
# reader would split or mangle.
MESSAGES = [
    (b"k1", b"line\nfeed"),
    (b"", b"empty key"),
    (None, b"\x01\x7f\xc3\xa9 \"quoted\" \\"),
]


class BrokerToolTest(unittest.TestCase):
    def setUp(self):
        self.broker = harness.Broker()
        try:
            self.broker.start()
        except harness.Broker.PortTaken as err:
            self.skipTest(str(err))
        self.addCleanup(self.broker.stop)

    def produce(self, bootstrap):
        # 0x1f separates key from value and 0x1e ends a message; a message without 0x1f has
        # no key at all.
        payload = b"".join((value if key is None else key + b"\x1f" + value) + b"\x1e"
                           for key, value in MESSAGES)
        subprocess.run(["kcat", "-P", "-b", bootstrap, "-t", harness.TOPIC, "-K", "\\x1f", "-D", "\\x1e"],
                       input=payload, timeout=30, check=True)

    def test_messages_come_back_through_the_forwarder(self):
        self.produce(f"127.0.0.1:{harness.FORWARD_PORT}")
        forwarded = f"127.0.0.1:{harness.FORWARD_PORT}"
        self.assertEqual(harness.read_topic_python(forwarded), MESSAGES)
        self.assertEqual(harness.read_topic_kcat(forwarded), MESSAGES)
        self.assertEqual(harness.read_topic_kcat(self.broker.address), MESSAGES)

    def test_topic_has_one_partition(self):
        out = subprocess.run(["kcat", "-L", "-b", self.broker.address, "-t", harness.TOPIC],
                             capture_output=True, text=True, timeout=30, check=True).stdout
        self.assertIn(f'topic "{harness.TOPIC}" with 1 partitions', out)

    def test_stops_on_sigterm_and_sigint(self):
        for sig in (harness.signal.SIGTERM, harness.signal.SIGINT):
            with self.subTest(signal=sig.name):
                broker = harness.Broker(forward=False).start()
                try:
                    self.assertEqual(harness.stop_process(broker.mock, sig), 0)
                finally:
                    broker.stop()


class ClusterTest(unittest.TestCase):
    """Three brokers, six partitions of three replicas, reached directly (no forwarder)."""

    def setUp(self):
        self.broker = harness.Broker(forward=False,
                                     args=["--brokers", "3", "--partitions", "6", "--replication", "3"])
        self.broker.start()
        self.addCleanup(self.broker.stop)

    def metadata(self, bootstrap=None):
        return subprocess.run(["kcat", "-L", "-b", bootstrap or self.broker.address, "-t", harness.TOPIC,
                               "-m", "5"], capture_output=True, text=True, timeout=30, check=True).stdout

    def leader(self, partition):
        found = re.search(rf"partition {partition}, leader (\d+),", self.metadata())
        self.assertIsNotNone(found)
        return int(found.group(1))

    def assert_ok(self, line):
        self.assertEqual(self.broker.command(line), f"ok {line}")

    def test_topic_has_six_partitions_on_three_brokers(self):
        out = self.metadata()
        self.assertIn(" 3 brokers:", out)
        for broker in (1, 2, 3):
            self.assertRegex(out, rf"broker {broker} at 127\.0\.0\.1:\d+")
        self.assertIn(f'topic "{harness.TOPIC}" with 6 partitions', out)
        self.assertEqual(len(re.findall(r"replicas: \d+,\d+,\d+,", out)), 6)

    def test_leader_moves(self):
        new_leader = self.leader(4) % 3 + 1
        self.assert_ok(f"leader 4 {new_leader}")
        self.assertEqual(self.leader(4), new_leader)

    def produce(self, values, *options):
        return subprocess.run(["kcat", "-P", "-b", self.broker.address, "-t", harness.TOPIC, "-p", "2",
                               *options], input=b"".join(v + b"\n" for v in values),
                              capture_output=True, timeout=60)

    def test_produce_retries_through_injected_errors(self):
        # Without retries one injected error loses the message: the fault does reach the client.
        self.assert_ok("error produce REQUEST_TIMED_OUT 1")
        failed = self.produce([b"lost"], "-X", "retries=0")
        self.assertIn(b"Request timed out", failed.stderr)
        # With librdkafka's retries three failures in a row only delay the messages.
        self.assert_ok("error produce REQUEST_TIMED_OUT 3")
        values = [b"one", b"two", b"three"]
        self.assertEqual(self.produce(values).returncode, 0)
        records = harness.read_records(self.broker.address, partition=2)
        self.assertEqual([r.value for r in records], values)

    def test_bad_commands_are_answered_and_change_nothing(self):
        for line in ("fly away", "leader 6 1", "down 4", "error produce NO_SUCH_ERROR 1", "x" * 5000):
            with self.subTest(line=line[:20]):
                self.assertRegex(self.broker.command(line), r"^error .*: .+$")
        self.assertEqual(self.produce([b"still here"]).returncode, 0)
        self.assertEqual([r.value for r in harness.read_records(self.broker.address, partition=2)],
                         [b"still here"])

    def test_down_broker_refuses_clients_until_up(self):
        address = re.search(r"broker 2 at (\S+)", self.metadata()).group(1)
        self.assert_ok("down 2")
        with self.assertRaises(subprocess.CalledProcessError):
            self.metadata(address)
        self.assert_ok("up 2")
        self.assertIn(" 3 brokers:", self.metadata(address))


if __name__ == "__main__":
    unittest.main()
