"""The test broker itself: what kcat produces through the 9092 forwarder comes back, byte for
byte and in order, through both readers the kelvokgen tests rely on."""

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


if __name__ == "__main__":
    unittest.main()
