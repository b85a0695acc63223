"""vorla stream against a cluster of three brokers and six partitions, with faults injected while
it runs (leaders moving, a broker down and up, produce requests failing with retriable errors):
every row arrives exactly once and every key's rows in table order; and a broker that never comes
back ends the run at the flush timeout, its messages counted as undelivered.

The mock cluster checks producer sequence numbers only for transactional producers: a batch that
the producer sends again after a lost answer is stored twice, with the same producer id, epoch
and sequence. A real broker refuses such a batch, so the count below drops every record whose
(partition, producer id, epoch, sequence) was already seen, and says how many it dropped.

For the same reason the mock cannot stand in for a broker when a produce request fails while later
batches of the same partition are in flight: it stores a later batch out of sequence where a real
broker would refuse it (OUT_OF_ORDER_SEQUENCE_NUMBER, after which the producer resends in order),
and the producer, seeing the later batch stored, takes the earlier one as stored too. Seen here
with the default five requests in flight and errors pushed in the middle of a paced run: 3 or 4
of 20,000 rows reported delivered but never stored, in 2 of 5 runs, and no loss in any run with
one request in flight. So the idempotent runs that meet errors mid-stream keep one request in
flight (max.in.flight=1); errors met at the start of an unpaced run are met with the default."""

import os
import re
import subprocess
import tempfile
import time
import unittest

import harness

ROWS = 20_000
KEYS = 97
CLUSTER = ["--brokers", "3", "--partitions", "6", "--replication", "3"]


class ClusterTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.TemporaryDirectory()
        self.addCleanup(self.work.cleanup)
        self.start_cluster()
        csv = os.path.join(self.work.name, "rows.csv")
        with open(csv, "w") as f:
            f.write("id,user\n" + "".join(f"{i},user{(i * 7919) % KEYS}\n" for i in range(ROWS)))
        self.table = os.path.join(self.work.name, "rows.vorla")
        subprocess.run([harness.program("vorla"), "import", csv, self.table], check=True, capture_output=True)

    def start_cluster(self):
        self.broker = harness.Broker(forward=False, args=CLUSTER).start()
        self.addCleanup(self.broker.stop)

    def command(self, line):
        self.assertEqual(self.broker.command(line), f"ok {line}")

    def stream(self, *args):
        return subprocess.Popen([harness.program("vorla"), "stream", self.table, "--brokers", self.broker.address,
                                 "--no-loop", "--key", "user", "--format", "csv", *args], stderr=subprocess.PIPE)

    def run_under_faults(self, *args):
        """Sends the table once over 5 s while the faults come: every partition's leader moves, then
        broker 2 is down for 2 s, then 50 produce requests fail with retriable errors that stored
        nothing. Returns the exit status, the standard error and what arrived as (record,
        producer sequence) pairs."""
        proc = self.stream("--rate", str(ROWS // 5), *args)
        self.addCleanup(harness.stop_process, proc)
        time.sleep(0.5)
        for partition in range(6):
            self.command(f"leader {partition} {(partition + 1) % 3 + 1}")
        time.sleep(0.5)
        self.command("down 2")
        time.sleep(2.0)
        self.command("up 2")
        time.sleep(0.3)
        self.push_retriable_errors()
        _, err = proc.communicate(timeout=120)
        return proc.returncode, err, harness.read_with_producer_sequences(self.broker.address, timeout=60)

    # Retriable errors of requests that stored nothing, and of requests that may have stored their
    # batch.
    NOT_STORED = (("NOT_ENOUGH_REPLICAS", 25), ("NOT_LEADER_OR_FOLLOWER", 25))
    MAYBE_STORED = (("REQUEST_TIMED_OUT", 25), ("NOT_ENOUGH_REPLICAS_AFTER_APPEND", 25))

    def push_retriable_errors(self, errors=NOT_STORED):
        for code, count in errors:
            self.command(f"error produce {code} {count}")

    def run_unpaced_after_errors(self, *args, errors=MAYBE_STORED):
        """Sends the table once, unpaced, into 50 failing produce requests: many requests in flight
        when the first fail."""
        self.push_retriable_errors(errors)
        proc = self.stream("--interval", "0", *args)
        self.addCleanup(harness.stop_process, proc)
        _, err = proc.communicate(timeout=120)
        return proc.returncode, err, harness.read_with_producer_sequences(self.broker.address, timeout=60)

    @staticmethod
    def rows_by_key(arrived, drop_repeats=True):
        """Each key's row ids in the order they are stored (keys stay on one partition), and how
        many records repeated a producer sequence already stored (dropped unless told not to)."""
        seen = set()
        repeats = 0
        by_key = {}
        for record, identity in arrived:
            if identity is not None and identity in seen:
                repeats += 1
                if drop_repeats:
                    continue
            seen.add(identity)
            by_key.setdefault(record.key, []).append(int(record.value.split(b",")[0]))
        return by_key, repeats

    def test_idempotent_runs_deliver_every_row_once_in_key_order(self):
        runs = (("faults over a paced run, one request in flight", lambda: self.run_under_faults("-X", "max.in.flight=1")),
                ("errors that stored nothing into an unpaced run",
                 lambda: self.run_unpaced_after_errors(errors=self.NOT_STORED)),
                ("errors that may have stored into an unpaced run, one request in flight",
                 lambda: self.run_unpaced_after_errors("-X", "max.in.flight=1")))
        for name, run in runs:
            with self.subTest(name):
                self.start_cluster()  # a cluster of its own for each run
                status, err, arrived = run()
                self.assertEqual(status, 0, err)
                self.assertIn(f"sent {ROWS}, delivered {ROWS}, failed 0, undelivered 0".encode(), err)
                by_key, dropped = self.rows_by_key(arrived)
                print(f"\nidempotent, {name}: {len(arrived)} records stored, {dropped} dropped as repeated "
                      "producer sequences")
                self.assertEqual(sorted(i for ids in by_key.values() for i in ids), list(range(ROWS)))
                for key, ids in by_key.items():
                    self.assertEqual(ids, sorted(ids), key)
                self.assertEqual(len(by_key), KEYS)

    def test_without_idempotence_the_count_sees_duplicates_and_reorders(self):
        # Shows what the count above would catch: without idempotence and with five requests in
        # flight, a retried batch may be stored twice or after a later one. Reported, not failed.
        status, err, arrived = self.run_unpaced_after_errors("-X", "enable.idempotence=false", "-X", "max.in.flight=5",
                                                             "-X", "batch.num.messages=100")
        self.assertEqual(status, 0, err)
        by_key, _ = self.rows_by_key(arrived, drop_repeats=False)
        ids = [i for key_ids in by_key.values() for i in key_ids]
        duplicates = len(ids) - len(set(ids))
        reorders = sum(1 for key_ids in by_key.values() for a, b in zip(key_ids, key_ids[1:]) if b < a)
        print(f"\nwithout idempotence: {len(ids)} records for {ROWS} rows, {duplicates} duplicates, "
              f"{reorders} reorders within a key")
        self.assertEqual(set(ids), set(range(ROWS)))

    def test_a_broker_that_never_comes_back_ends_the_run_at_the_flush_timeout(self):
        # The leader of partition 0 goes down for good. (The mock keeps three replicas whatever
        # --replication says, but no replica takes over: a partition whose leader is down is as
        # good as one with a single replica.)
        metadata = subprocess.run(["kcat", "-L", "-b", self.broker.address, "-t", harness.TOPIC], capture_output=True,
                                  text=True, timeout=30, check=True).stdout
        leader = re.search(r"partition 0, leader (\d+),", metadata).group(1)
        self.command(f"down {leader}")
        started = time.monotonic()
        proc = self.stream("--interval", "0", "--flush-timeout", "3000")
        self.addCleanup(harness.stop_process, proc)
        _, err = proc.communicate(timeout=60)
        elapsed = time.monotonic() - started
        self.assertEqual(proc.returncode, 1, err)
        found = re.search(rb"sent (\d+), delivered (\d+), failed (\d+), undelivered (\d+)", err)
        self.assertIsNotNone(found, err)
        sent, delivered, failed, undelivered = map(int, found.groups())
        self.assertEqual(sent, ROWS)
        self.assertGreater(undelivered, 0)
        self.assertEqual(delivered + failed + undelivered, sent)
        self.assertLess(elapsed, 3.0 + 10.0)  # the flush timeout, plus start and close on a loaded machine
        # The producer library's complaints came as vorla's own lines, each at most once (repeats
        # are folded into a later "(N more)"), naming the broker that is down.
        lines = err.splitlines()
        self.assertTrue(all(line.startswith(b"vorla stream: ") for line in lines), err)
        self.assertEqual(len(lines), len(set(lines)), err)
        self.assertRegex(err, rb"vorla stream: broker 127\.0\.0\.1:\d+: connect failed: Connection refused\n")


if __name__ == "__main__":
    unittest.main()
