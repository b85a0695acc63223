"""vorla stream's cluster settings as a process sees them: the settings file (-F, $VORLA_CONFIG,
~/.config/vorla.conf) with its references, --brokers and -X over it, secrets never written out,
and -z codecs, against the mock broker, read back with kcat and python3-kafka."""

import os
import stat
import subprocess
import tempfile
import time
import unittest

import harness

SECRET = "Zq7-not-to-be-seen-9w"
DEAD = "127.0.0.1:1"  # nothing listens there

# Rows that compress well: a long text repeated with small changes.
CSV = "id,text\n" + "".join(f"{i},{'compressible ' * 40}{i % 7}\n" for i in range(200))


def vorla(*args, env=None):
    return subprocess.run([harness.program("vorla"), *args], capture_output=True, timeout=120,
                          env=env if env is not None else clean_env())


def clean_env(**extra):
    """The environment with no settings file of the user's: $VORLA_CONFIG unset, $HOME a folder
    without one (the caller's own ~/.config/vorla.conf must not change a test)."""
    env = {k: v for k, v in os.environ.items() if k != "VORLA_CONFIG"}
    env["HOME"] = extra.pop("HOME", "/nonexistent")
    env.update(extra)
    return env


class BatchesSeen(Exception):
    pass


def batch_codecs(bootstrap, topic, partition=0, timeout=20.0):
    """The compression codec of every record batch stored in `partition`, read from the batch
    headers as the broker returns them (0 none, 1 gzip, 2 snappy, 3 lz4, 4 zstd). python3-kafka
    decompresses only gzip, so its batch reader is replaced while we read: it notes each header
    and stops the fetch before any record is decompressed."""
    from kafka import KafkaConsumer, TopicPartition
    from kafka.consumer import fetcher
    codecs = []

    def note_batches(self, tp, records):
        while records.has_next():
            batch = records.next_batch()
            codecs.append(batch.compression_type)
        raise BatchesSeen()

    unpack = fetcher.Fetcher._unpack_message_set
    fetcher.Fetcher._unpack_message_set = note_batches
    consumer = KafkaConsumer(bootstrap_servers=bootstrap, enable_auto_commit=False, group_id=None)
    try:
        part = TopicPartition(topic, partition)
        consumer.assign([part])
        consumer.seek_to_beginning(part)
        deadline = time.monotonic() + timeout
        while not codecs and time.monotonic() < deadline:
            try:
                consumer.poll(timeout_ms=500)
            except BatchesSeen:
                pass
        return codecs
    finally:
        fetcher.Fetcher._unpack_message_set = unpack
        consumer.close()


class SettingsTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)
        self.broker = harness.Broker(forward=False).start()
        self.addCleanup(self.broker.stop)
        with open(self.path("in.csv"), "w") as f:
            f.write(CSV)
        done = vorla("import", self.path("in.csv"), self.path("t.vorla"))
        self.assertEqual(done.returncode, 0, done.stderr)
        self.table = self.path("t.vorla")

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def write(self, name, text, mode=0o600):
        path = self.path(name)
        with open(path, "w") as f:
            f.write(text)
        os.chmod(path, mode)
        return path

    def stream(self, topic, *args, env=None):
        return vorla("stream", self.table, "--topic", topic, "-p", "0", "--count", "5", "--interval", "0",
                     "-X", "message.timeout.ms=5000", *args, env=env)

    def arrived(self, topic):
        return len(harness.read_records(self.broker.address, topic))

    def assert_delivered(self, done, topic, count=5):
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn(f"sent {count}, delivered {count}, failed 0".encode(), done.stderr)
        self.assertEqual(self.arrived(topic), count)


class FileFormatTest(SettingsTest):
    def test_comments_spaces_and_references_reach_the_broker(self):
        self.write("ca-id.txt", "from-a-file\r\n")
        config = self.write("v.conf", "# the test cluster\n! also a comment\n\n"
                            f"  bootstrap.servers  =  {self.broker.address}  \r\n"
                            "client.id = ${file:ca-id.txt}\n"
                            "sasl.username=${env:VORLA_E2E_USER}\n")
        done = self.stream("file.topic", "-F", config, env=clean_env(VORLA_E2E_USER="alice"))
        self.assert_delivered(done, "file.topic")

    def test_wrong_files_are_refused_naming_file_and_line_before_connecting(self):
        cases = [
            ("linger.ms 5", "v.conf:3: expected name=value"),
            ("sasl.password=${env:VORLA_E2E_MISSING}",
             "v.conf:3: sasl.password: the environment variable 'VORLA_E2E_MISSING' is not set"),
            ("ssl.ca.location=${file:/nonexistent/ca.pem}",
             "v.conf:3: ssl.ca.location: cannot read ${file:/nonexistent/ca.pem}: No such file or directory"),
            (f'sasl.jaas.config=org.apache.kafka.common.security.plain.PlainLoginModule required username="u" '
             f'password="{SECRET}";',
             "v.conf:3: sasl.jaas.config is a Java client setting; write sasl.username and sasl.password instead"),
            ("ssl.truststore.location=/etc/kafka/truststore.jks",
             "v.conf:3: ssl.truststore.location is a Java client setting; write ssl.ca.location"),
            (f"ssl.truststore.password={SECRET}", "v.conf:3: ssl.truststore.password is a Java client setting"),
            ("ssl.keystore.location=/etc/kafka/keystore.jks",
             "v.conf:3: ssl.keystore.location names a JKS keystore, which only Java clients read; write "
             "ssl.ca.location, ssl.certificate.location and ssl.key.location (PEM files) instead"),
            ("ssl.keystore.type=JKS", "v.conf:3: ssl.keystore.type names a JKS keystore"),
            ("key.serializer=org.apache.kafka.common.serialization.StringSerializer",
             "v.conf:3: key.serializer is a Java client setting; not needed: vorla writes the message bytes itself"),
            ("value.serializer=org.apache.kafka.common.serialization.ByteArraySerializer",
             "v.conf:3: value.serializer is a Java client setting; not needed"),
            ("no.such.setting=1", 'v.conf:3: No such configuration property: "no.such.setting"'),
        ]
        for n, (line, reason) in enumerate(cases):
            with self.subTest(line=line):
                topic = f"refused.{n}"
                config = self.write("v.conf", f"# refused\nbootstrap.servers={self.broker.address}\n{line}\n")
                done = self.stream(topic, "-F", config, "--stats", self.path("s.json"))
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertEqual(done.stdout, b"")
                lines = done.stderr.decode().splitlines()
                self.assertEqual(len(lines), 1, done.stderr)
                self.assertTrue(lines[0].startswith(f"vorla stream: {self.dir.name}/{reason}"), lines[0])
                self.assertNotIn(SECRET.encode(), done.stderr)
                self.assertFalse(os.path.exists(self.path("s.json")))
        # Nothing was sent by any of them.
        from kafka import KafkaConsumer
        consumer = KafkaConsumer(bootstrap_servers=self.broker.address)
        try:
            self.assertFalse({t for t in consumer.topics() if t.startswith("refused.")})
        finally:
            consumer.close()

    def test_a_file_named_but_missing_is_refused_and_the_default_one_may_be_missing(self):
        missing = self.path("missing.conf")
        for args, env in ((("-F", missing), clean_env()), ((), clean_env(VORLA_CONFIG=missing))):
            with self.subTest(args=args):
                done = vorla("stream", self.table, "--dry-run", "--count", "1", *args, env=env)
                self.assertEqual(done.returncode, 2)
                self.assertEqual(done.stderr, f"vorla stream: {missing}: cannot read the settings file: "
                                              "No such file or directory\n".encode())
        done = vorla("stream", self.table, "--dry-run", "--count", "1", env=clean_env(HOME=self.dir.name))
        self.assertEqual(done.returncode, 0, done.stderr)


class PrecedenceTest(SettingsTest):
    def test_the_file_then_brokers_then_x(self):
        config = self.write("dead.conf", f"bootstrap.servers={DEAD}\n")
        self.assert_delivered(self.stream("over.file", "-F", config, "--brokers", self.broker.address), "over.file")
        config = self.write("live.conf", f"bootstrap.servers={self.broker.address}\n")
        self.assert_delivered(
            self.stream("over.brokers", "-F", config, "--brokers", DEAD, "-X", f"bootstrap.servers={self.broker.address}"),
            "over.brokers")
        # And the other way round, nothing arrives: the dead broker named last wins.
        done = self.stream("dead.last", "-F", config, "-X", f"bootstrap.servers={DEAD}", "--connect-timeout", "1000")
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertEqual(done.stderr, f"vorla stream: cannot reach the cluster at {DEAD} within 1000 ms: "
                                      "connect failed: Connection refused\n".encode())

    def test_the_variable_then_the_home_folder_name_the_file(self):
        live = self.write("live.conf", f"bootstrap.servers={self.broker.address}\n")
        self.assert_delivered(self.stream("by.variable", env=clean_env(VORLA_CONFIG=live)), "by.variable")
        home = self.path("home")
        os.makedirs(os.path.join(home, ".config"))
        with open(os.path.join(home, ".config", "vorla.conf"), "w") as f:
            f.write(f"bootstrap.servers={self.broker.address}\n")
        self.assert_delivered(self.stream("by.home", env=clean_env(HOME=home)), "by.home")
        # -F wins over the variable, which wins over the home folder.
        dead = self.write("dead.conf", f"bootstrap.servers={DEAD}\n")
        self.assert_delivered(self.stream("f.first", "-F", live, env=clean_env(VORLA_CONFIG=dead, HOME=home)),
                              "f.first")
        self.assert_delivered(self.stream("var.first", env=clean_env(VORLA_CONFIG=live)), "var.first")


class SecretTest(SettingsTest):
    def test_a_secret_is_never_written_out(self):
        stats = self.path("stats.json")
        readable = self.write("open.conf", f"bootstrap.servers={self.broker.address}\nsasl.password={SECRET}\n", 0o644)
        runs = {
            "file readable by others": self.stream("s.file", "-F", readable, "--stats", stats),
            "on the command line": self.stream("s.x", "--brokers", self.broker.address, "-X", f"sasl.password={SECRET}",
                                               "-X", f"ssl.key.password={SECRET}"),
            "a reference": self.stream("s.ref", "--brokers", self.broker.address, "-X", "sasl.password=${env:PW}",
                                       env=clean_env(PW=SECRET)),
            "dry run": vorla("stream", self.table, "--dry-run", "--count", "3", "-F", readable, "-X",
                             f"ssl.keystore.password={SECRET}", "--stats", self.path("dry.json")),
            "refused": self.stream("s.refused", "-X", f"my.password={SECRET}"),
            "refused reference": self.stream("s.refused2", "-X", "sasl.password=${env:NOPE}"),
        }
        for name, done in runs.items():
            with self.subTest(run=name):
                self.assertNotIn(SECRET.encode(), done.stdout)
                self.assertNotIn(SECRET.encode(), done.stderr)
        for path in (stats, self.path("dry.json")):
            with open(path, "rb") as f:
                self.assertNotIn(SECRET.encode(), f.read())
        self.assertEqual(runs["refused"].returncode, 2)
        self.assertEqual(runs["refused"].stderr.decode().splitlines()[0],
                         'vorla stream: -X my.password=[redacted]: No such configuration property: "my.password"')
        self.assertEqual(runs["refused reference"].stderr,
                         b"vorla stream: -X sasl.password=[redacted]: the environment variable 'NOPE' is not set\n")
        # The warnings: one line each, and a secret given as a reference warns of nothing.
        self.assertIn(f"vorla stream: warning: {readable} holds the value of sasl.password and others than its "
                      f"owner may read it: chmod 600 {readable}, or write the value as ${{env:NAME}} or "
                      "${file:PATH}\n".encode(), runs["file readable by others"].stderr)
        self.assertIn(b"vorla stream: warning: -X sasl.password: values on the command line show in process "
                      b"listings; write -X sasl.password=${env:NAME} or put it in a settings file (-F)\n",
                      runs["on the command line"].stderr)
        self.assertIn(b"warning: -X ssl.key.password:", runs["on the command line"].stderr)
        self.assertNotIn(b"warning", runs["a reference"].stderr)
        for name in ("file readable by others", "on the command line", "a reference", "dry run"):
            self.assertEqual(runs[name].returncode, 0, runs[name].stderr)


class CompressionTest(SettingsTest):
    def test_each_codec_is_used_and_read_back(self):
        expected = vorla("export", self.table, "--format", "messages").stdout.splitlines()[:50]
        for number, codec in ((1, "gzip"), (2, "snappy"), (3, "lz4"), (4, "zstd")):
            with self.subTest(codec=codec):
                topic = f"z.{codec}"
                # -z comes after an -X of another codec, so that its place among the -X counts.
                done = vorla("stream", self.table, "--brokers", self.broker.address, "--topic", topic, "-p", "0",
                             "--count", "50", "--interval", "0", "-X", "compression.type=none", "-z", codec,
                             "-X", "linger.ms=200")
                self.assertEqual(done.returncode, 0, done.stderr)
                got = harness.read_topic_kcat(self.broker.address, topic)
                self.assertEqual([value for _, value in got], expected)
                codecs = batch_codecs(self.broker.address, topic)
                self.assertTrue(codecs)
                self.assertEqual(set(codecs), {number}, codecs)
        # Without -z, batches go uncompressed; a later -X overrides -z.
        for topic, args in (("z.plain", ()), ("z.later", ("-z", "gzip", "-X", "compression.type=none"))):
            with self.subTest(args=args):
                done = vorla("stream", self.table, "--brokers", self.broker.address, "--topic", topic, "-p", "0",
                             "--count", "50", "--interval", "0", *args)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(set(batch_codecs(self.broker.address, topic)), {0})


if __name__ == "__main__":
    unittest.main()
