"""vorla against a cluster that only speaks TLS: scripts/broker --tls puts TLS relays in front of
the mock cluster inside a network namespace where the plaintext ports do not exist, so a run that
delivers has certainly gone through TLS. Every run reads back what arrived through the cluster's
plaintext address outside the namespace.

These tests need root (for the namespace), socat, nsenter and openssl; where any is missing each
test is skipped with the reason."""

import os
import subprocess
import tempfile
import time
import unittest

import harness

ROWS = 500
# A TLS failure is met at the first connection: the run must end well before the 10 s flush
# timeout it would otherwise wait out.
PROMPT_SECONDS = 5.0


class TlsTest(unittest.TestCase):
    client_cert = False

    def setUp(self):
        reason = harness.TlsCluster.unavailable_reason()
        if reason:
            self.skipTest(reason)
        self.work = tempfile.TemporaryDirectory()
        self.addCleanup(self.work.cleanup)
        self.cluster = harness.TlsCluster(os.path.join(self.work.name, "tls"), client_cert=self.client_cert).start()
        self.addCleanup(self.cluster.stop)
        csv = os.path.join(self.work.name, "rows.csv")
        with open(csv, "w") as f:
            f.write("id,word\n" + "".join(f"{i},w{i}\n" for i in range(ROWS)))
        self.table = os.path.join(self.work.name, "rows.vorla")
        subprocess.run([harness.program("vorla"), "import", csv, self.table], check=True, capture_output=True)

    def stream(self, *settings, env=None):
        """Runs one pass of the table inside the namespace; returns the finished process and its
        wall time in seconds."""
        command = self.cluster.client(harness.program("vorla"), "stream", self.table, "--no-loop", "--interval",
                                      "0", "--format", "csv", *settings)
        started = time.monotonic()
        done = subprocess.run(command, capture_output=True, text=True, timeout=60, env=env)
        return done, time.monotonic() - started

    def metadata(self, *settings):
        started = time.monotonic()
        done = subprocess.run(self.cluster.client(harness.program("vorla"), "metadata", *settings),
                              capture_output=True, text=True, timeout=60)
        return done, time.monotonic() - started

    def arrived(self):
        return [value.decode() for _, value in harness.read_topic_kcat(self.cluster.address)]

    def assert_prompt_failure(self, done, seconds, *words):
        lines = done.stderr.splitlines()
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertEqual(len(lines), 1, done.stderr)
        for word in words:
            self.assertIn(word, lines[0])
        self.assertLess(seconds, PROMPT_SECONDS, done.stderr)
        self.assertEqual(done.stdout, "")

    def assert_every_row_arrived(self, done):
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(self.arrived(), [f"{i},w{i}" for i in range(ROWS)])


class ServerCertificateTest(TlsTest):
    def test_the_ca_given_delivers_every_row(self):
        done, _ = self.stream("-X", "security.protocol=ssl", "-X", f"ssl.ca.location={self.cluster.file('ca.pem')}")
        self.assert_every_row_arrived(done)

    def test_plaintext_cannot_reach_the_cluster(self):
        done, _ = self.stream("--connect-timeout", "1500")
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertEqual(len(done.stderr.splitlines()), 1, done.stderr)

    def test_without_the_ca_the_certificate_check_fails_at_once(self):
        done, seconds = self.stream("-X", "security.protocol=ssl")
        self.assert_prompt_failure(done, seconds, "vorla stream: TLS handshake", "certificate verify failed")
        self.assertEqual(self.arrived(), [])
        done, seconds = self.metadata("-X", "security.protocol=ssl")
        self.assert_prompt_failure(done, seconds, "vorla metadata: TLS handshake", "certificate verify failed")


class ClientCertificateTest(TlsTest):
    client_cert = True

    def test_without_a_client_certificate_the_run_fails_at_once(self):
        done, seconds = self.stream("-X", "security.protocol=ssl", "-X", f"ssl.ca.location={self.cluster.file('ca.pem')}")
        self.assert_prompt_failure(done, seconds, "vorla stream: TLS handshake", "certificate required")
        self.assertEqual(self.arrived(), [])

    def test_a_client_certificate_with_an_encrypted_key_delivers_every_row(self):
        """The key's password comes from the environment through the settings file, and shows
        nowhere in what vorla writes."""
        with open(self.cluster.file("client.key.password")) as f:
            password = f.read().strip()
        settings = os.path.join(self.work.name, "cluster.conf")
        with open(settings, "w") as f:
            f.write("security.protocol = ssl\n"
                    f"ssl.ca.location = {self.cluster.file('ca.pem')}\n"
                    f"ssl.certificate.location = {self.cluster.file('client.pem')}\n"
                    f"ssl.key.location = {self.cluster.file('client.key')}\n"
                    "ssl.key.password = ${env:TEST_KEY_PASSWORD}\n")
        stats = os.path.join(self.work.name, "stats.json")
        done, _ = self.stream("-F", settings, "--stats", stats, "--verbose",
                              env={**os.environ, "TEST_KEY_PASSWORD": password})
        self.assert_every_row_arrived(done)
        with open(stats) as f:
            written = done.stdout + done.stderr + f.read()
        self.assertNotIn(password, written)

    def test_the_printed_settings_file_is_all_a_client_needs(self):
        done, _ = self.metadata("-F", self.cluster.file("client.conf"))
        self.assertEqual(done.returncode, 0, done.stderr)
        port = self.cluster.address.rsplit(":", 1)[1]
        self.assertIn(f"  broker 1 at 127.0.0.1:{port}\n", done.stdout)
        done, _ = self.stream("-F", self.cluster.file("client.conf"))
        self.assert_every_row_arrived(done)


if __name__ == "__main__":
    unittest.main()
