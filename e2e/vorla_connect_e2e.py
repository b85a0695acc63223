"""vorla's first contact with a cluster as a process: a cluster it cannot reach, a topic the cluster
does not have, a broker that refuses the client, each ending at once with exit status 1 and one
line naming the cause (librdkafka's own lines only with --verbose); and `vorla metadata` checked
against what kcat, an independent client, reads from the same cluster."""

import json
import os
import re
import socket
import subprocess
import tempfile
import time
import unittest

import harness


def sasl_settings(directory, mechanism):
    """A settings file, readable by its owner only, for SASL with `mechanism` and a password."""
    path = f"{directory}/sasl-{mechanism}.conf"
    with open(path, "w") as f:
        f.write(f"security.protocol=sasl_plaintext\nsasl.mechanisms={mechanism}\nsasl.username=u\n"
                "sasl.password=p4ss\n")
    os.chmod(path, 0o600)
    return path


def vorla(*args, timeout=60):
    """Runs vorla; returns the finished process and how many seconds it took."""
    started = time.monotonic()
    done = subprocess.run([harness.program("vorla"), *args], capture_output=True, timeout=timeout)
    return done, time.monotonic() - started


def closed_port():
    """A loopback port nothing listens on: bound, then released."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as sock:
        sock.bind(("127.0.0.1", 0))
        return sock.getsockname()[1]


class ConnectTest(unittest.TestCase):
    broker_args = ["--missing-topic", "gone"]

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory()
        csv = f"{cls.work.name}/t.csv"
        with open(csv, "w") as f:
            f.write("id,name\n1,a\n2,b\n")
        cls.table = f"{cls.work.name}/t.vorla"
        subprocess.run([harness.program("vorla"), "import", csv, cls.table], check=True, capture_output=True)
        cls.broker = harness.Broker(forward=False, args=cls.broker_args).start()

    @classmethod
    def tearDownClass(cls):
        cls.broker.stop()
        cls.work.cleanup()

    def assertOneLine(self, done, *parts):
        """Exit status 1 and exactly one line on standard error, holding every part."""
        self.assertEqual(done.returncode, 1, done.stderr)
        lines = done.stderr.decode().splitlines()
        self.assertEqual(len(lines), 1, done.stderr)
        for part in parts:
            self.assertIn(part, lines[0])
        self.assertEqual(done.stdout, b"")
        return lines[0]

    def test_an_unreachable_cluster_ends_within_the_connect_timeout(self):
        address = f"127.0.0.1:{closed_port()}"
        for command in (["stream", self.table, "-c", "1"], ["metadata"]):
            with self.subTest(command=command[0]):
                done, seconds = vorla(*command, "--brokers", address, "--connect-timeout", "2000")
                self.assertOneLine(done, f"vorla {command[0]}: cannot reach the cluster at {address} within 2000 ms: "
                                   "connect failed: Connection refused")
                self.assertGreaterEqual(seconds, 2.0)
                self.assertLess(seconds, 2.0 + 2.0)

    def test_verbose_shows_the_library_lines_as_they_are(self):
        done, _ = vorla("stream", self.table, "--brokers", f"127.0.0.1:{closed_port()}", "--connect-timeout", "1000",
                        "--verbose")
        self.assertEqual(done.returncode, 1, done.stderr)
        lines = done.stderr.decode().splitlines()
        self.assertRegex(lines[0], r"^%3\|\d+\.\d+\|FAIL\|rdkafka#producer-1\| \[thrd:.*Connection refused")
        self.assertTrue(lines[-1].startswith("vorla stream: cannot reach the cluster"), lines)

    def test_a_missing_topic_is_named_at_once(self):
        for command in (["stream", self.table, "--topic", "gone"], ["metadata", "--topic", "gone"],
                        ["metadata", "--topic", "never.made"]):
            with self.subTest(command=command):
                done, seconds = vorla(*command, "--brokers", self.broker.address)
                topic = command[-1]
                self.assertOneLine(done, f'topic "{topic}" does not exist on the cluster at {self.broker.address}')
                self.assertLess(seconds, 8.0)
        # Asking about a topic did not create it.
        listing = subprocess.run(["kcat", "-L", "-J", "-b", self.broker.address], capture_output=True, timeout=30,
                                 check=True).stdout
        self.assertNotIn("never.made", [t["topic"] for t in json.loads(listing)["topics"]])

    def test_sasl_against_a_broker_without_it_is_refused_promptly(self):
        for mechanism in ("PLAIN", "SCRAM-SHA-256", "SCRAM-SHA-512"):
            settings = sasl_settings(self.work.name, mechanism)
            for command in (["stream", self.table], ["metadata"]):
                with self.subTest(command=command[0], mechanism=mechanism):
                    done, seconds = vorla(*command, "--brokers", self.broker.address, "-F", settings)
                    self.assertOneLine(done, f"vorla {command[0]}: authentication with broker "
                                       f"{self.broker.address} failed: SASL Handshake not supported by broker")
                    self.assertNotIn(b"p4ss", done.stdout + done.stderr)
                    print(f"\n{command[0]} {mechanism}: SASL refusal after {seconds:.3f} s")
                    self.assertLess(seconds, 3.0)

    def test_tls_against_a_plaintext_broker_is_refused_promptly(self):
        done, seconds = vorla("stream", self.table, "--brokers", self.broker.address, "-X", "security.protocol=ssl")
        self.assertOneLine(done, f"vorla stream: TLS handshake with broker {self.broker.address} failed")
        self.assertLess(seconds, 3.0)

    def test_a_reachable_cluster_runs_as_before(self):
        done, _ = vorla("stream", self.table, "--brokers", self.broker.address, "--count", "4", "--interval", "0")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn(b"sent 4, delivered 4, failed 0, undelivered 0", done.stderr)
        self.assertNotIn(b"%", done.stderr)


class MetadataTest(unittest.TestCase):
    """vorla metadata on three brokers and six partitions of three replicas, against kcat -L -J."""

    def setUp(self):
        self.broker = harness.Broker(forward=False, args=["--brokers", "3", "--partitions", "6", "--replication",
                                                          "3", "--topic", "t", "--topic", "u"]).start()
        self.addCleanup(self.broker.stop)
        listing = subprocess.run(["kcat", "-L", "-J", "-b", self.broker.address], capture_output=True, timeout=30,
                                 check=True).stdout
        kcat = json.loads(listing)
        self.brokers = {b["id"]: b["name"] for b in kcat["brokers"]}
        self.partitions = {
            t["topic"]: {p["partition"]: (p["leader"], [r["id"] for r in p["replicas"]], [i["id"] for i in p["isrs"]])
                         for p in t["partitions"]}
            for t in kcat["topics"]}
        self.controller = kcat["controllerid"]
        self.assertEqual(len(self.brokers), 3)
        self.assertEqual(sorted(self.partitions), ["t", "u"])

    def test_json_matches_what_kcat_reads(self):
        done, _ = vorla("metadata", "--brokers", self.broker.address, "--json")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stderr, b"")
        ours = json.loads(done.stdout)
        self.assertEqual({b["id"]: f'{b["host"]}:{b["port"]}' for b in ours["brokers"]}, self.brokers)
        self.assertEqual(ours["controller"], self.controller)
        self.assertIn(ours["answered_by"]["id"], self.brokers)
        self.assertEqual({t["name"]: {p["id"]: (p["leader"], p["replicas"], p["isrs"]) for p in t["partitions"]}
                          for t in ours["topics"]}, self.partitions)
        self.assertTrue(all(t["error"] is None and all(p["error"] is None for p in t["partitions"])
                            for t in ours["topics"]))

    def test_text_matches_what_kcat_reads(self):
        done, _ = vorla("metadata", "--brokers", self.broker.address, "--topic", "u")
        self.assertEqual(done.returncode, 0, done.stderr)
        lines = done.stdout.decode().splitlines()
        header = re.fullmatch(r"metadata from broker (\d+) at (\S+), controller (\d+)", lines[0])
        self.assertIsNotNone(header, lines[0])
        self.assertEqual(self.brokers[int(header.group(1))], header.group(2))
        self.assertEqual(int(header.group(3)), self.controller)
        self.assertEqual(lines[1], "3 brokers:")
        self.assertEqual(lines[2:5], [f"  broker {i} at {self.brokers[i]}" for i in sorted(self.brokers)])
        self.assertEqual(lines[5:7], ["1 topic:", '  topic "u" with 6 partitions:'])
        expected = [f"    partition {p}, leader {leader}, replicas: {','.join(map(str, replicas))}, "
                    f"isrs: {','.join(map(str, isrs))}"
                    for p, (leader, replicas, isrs) in sorted(self.partitions["u"].items())]
        self.assertEqual(lines[7:], expected)


if __name__ == "__main__":
    unittest.main()
