"""kelvokgen as a process: its output lines, exit status and the messages a real broker holds.

Suites (each its own CTest test):
  CommandLineFailures  paths that never reach Kafka: usage text and start-up failures
  Publishing           every row published in order, wrapping to row 0, read back byte for byte
  Faults               no broker at start, the broker killed while publishing
"""

import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

import harness

# The table that `sample_table players` writes, as kelvokgen must publish it: one message per
# row. Numbers unquoted (doubles to 12 significant digits), NULL unquoted for null numbers and
# date-times, text quoted with " \ tab and line feed preceded by a backslash and otherwise left
# raw, a null text as "NULL" in quotes, the empty text as "".
PLAYER_MESSAGES = [
    b'{"id":1,"timestamp":2024-03-01 12:00:00.000,"x":10.5,"y":-3.25,"z":0,'
    b'"player":"Ana \\"The Rocket\\" Lima"}',
    b'{"id":2,"timestamp":2024-03-01 12:00:00.100,"x":11.125,"y":-3,"z":0.5,"player":"Bo Ek"}',
    '{"id":3,"timestamp":2024-03-01 12:00:00.200,"x":NULL,"y":7.1,"z":NULL,"player":"Zoë\\\\Back"}'
    .encode(),
    b'{"id":NULL,"timestamp":NULL,"x":1e-05,"y":123456.789,"z":-10,"player":"NULL"}',
    b'{"id":5,"timestamp":2024-03-01 12:00:00.400,"x":0.3,"y":1234.57,"z":2,"player":""}',
    b'{"id":6,"timestamp":2024-03-01 12:00:00.500,"x":1,"y":2,"z":3,'
    b'"player":"line\\\nbreak\\\ttab"}',
]
# A table with the same columns and no rows: no cell renders, so every value is NULL unquoted.
NO_ROWS_MESSAGE = b'{"id":NULL,"timestamp":NULL,"x":NULL,"y":NULL,"z":NULL,"player":NULL}'

DEFAULT_PATH = "/var/www/vorla/live/VORLA.Kelvo/Stream/PlayerMotionData_SAMPLE.vorla"
USAGE = ["Please pass in a path to an existing .vorla file.", "Usage: ./kelvokgen [updateRate] [path]"]
DELIVERED = "Message delivery success: Success"
RUN_TIMEOUT = 30.0


def write_sample(kind, path):
    subprocess.run([harness.program("sample_table"), kind, path], check=True, timeout=60,
                   stdout=subprocess.DEVNULL)
    return path


def header_lines(path, rows):
    return ["Loaded Source Vorla:", f"  Path: {path}", f"  NbRecords: {rows}",
            "Initializing KAFKA connection", "Created Kafka producer", "Initialize StreamGEN",
            "Running StreamGEN"]


class Generator:
    """One kelvokgen process, its standard output and error kept in files."""

    def __init__(self, workdir, *args):
        self.out_path = os.path.join(workdir, "kelvokgen.out")
        self.err_path = os.path.join(workdir, "kelvokgen.err")
        with open(self.out_path, "wb") as out, open(self.err_path, "wb") as err:
            self.proc = subprocess.Popen([harness.program("kelvokgen"), *args], stdout=out, stderr=err,
                                         stdin=subprocess.DEVNULL)

    def lines(self):
        with open(self.out_path, "rb") as out:
            return out.read().decode("utf-8").splitlines()

    def stderr(self):
        with open(self.err_path, "rb") as err:
            return err.read().decode("utf-8", "replace")

    def wait_for_line(self, line, timeout=RUN_TIMEOUT):
        return harness.wait_until(lambda: line in self.lines() or self.proc.poll() is not None, timeout) \
            and line in self.lines()

    def interrupt(self):
        """SIGINT, then the exit status (bounded wait; killed and failed if it hangs)."""
        os.kill(self.proc.pid, signal.SIGINT)
        try:
            return self.proc.wait(timeout=RUN_TIMEOUT)
        except subprocess.TimeoutExpired:
            harness.stop_process(self.proc, signal.SIGKILL)
            raise AssertionError("kelvokgen did not exit after SIGINT")

    def stop(self):
        harness.stop_process(self.proc, signal.SIGKILL)

    def run_to_end(self, timeout=RUN_TIMEOUT):
        try:
            return self.proc.wait(timeout=timeout)
        finally:
            self.stop()


class TempDirTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)
        self.dir = self.tmp.name

    def file(self, name):
        return os.path.join(self.dir, name)

    def start_generator(self, *args):
        gen = Generator(self.dir, *args)
        self.addCleanup(gen.stop)
        return gen

    def assert_shutdown_lines(self, lines, path, rows):
        """Start-up lines, then only delivery reports around the three shutdown lines, in order."""
        header = header_lines(path, rows)
        self.assertEqual(lines[:len(header)], header, "\n".join(lines))
        rest = lines[len(header):]
        self.assertEqual([line for line in rest if line != DELIVERED],
                         ["Got STOP", "Closing Kafka producer", "Exiting StreamGEN"], "\n".join(rest))
        self.assertEqual(rest[-1], "Exiting StreamGEN")


class CommandLineFailures(TempDirTest):
    """Each case: the arguments, the lines expected on standard output, exit status 1."""

    def cases(self):
        missing = self.file("missing.vorla")
        empty = self.file("empty.vorla")
        open(empty, "wb").close()
        garbage = self.file("garbage.vorla")
        with open(garbage, "wb") as out:
            out.write(b"plain text, not a stream of records\n")
        truncated = self.file("truncated.vorla")
        whole = write_sample("players", self.file("whole.vorla"))
        with open(whole, "rb") as src, open(truncated, "wb") as out:
            out.write(src.read()[:200])
        not_table = write_sample("not-a-table", self.file("not_table.vorla"))
        folder = self.file("folder")
        os.mkdir(folder)
        failed = ["Failed to initialize StreamGEN", "Exiting StreamGEN"]
        not_stream = ["Source is not a valid ByteStream", *failed]
        cases = [
            ("missing path", ["10", missing], USAGE),
            ("missing path after a bad interval", ["abc", missing], USAGE),
            ("empty file", ["10", empty],
             [f"MMFile - File is empty: {empty}", f"Failed to open file: {empty}", *not_stream]),
            ("directory", ["10", folder], [f"Failed to open file: {folder}", *not_stream]),
            ("not a stream", ["10", garbage], not_stream),
            ("truncated table file", ["10", truncated], not_stream),
            ("stream that is not a table", ["10", not_table], ["Source is not a valid Vorla", *failed]),
        ]
        # Without a path argument the default path is used; it is absent on a test machine.
        if not os.path.exists(DEFAULT_PATH):
            cases += [("no arguments", [], USAGE), ("interval only", ["10"], USAGE)]
        return cases

    def test_failures_print_their_lines_and_exit_1(self):
        for name, args, expected in self.cases():
            with self.subTest(name):
                gen = self.start_generator(*args)
                self.assertEqual(gen.run_to_end(), 1)
                self.assertEqual(gen.lines(), expected)

    def test_usage_text_is_the_whole_output(self):
        gen = self.start_generator("10", self.file("missing.vorla"))
        self.assertEqual(gen.run_to_end(), 1)
        with open(gen.out_path, "rb") as out:
            self.assertEqual(out.read(), ("\n".join(USAGE) + "\n").encode())
        self.assertEqual(gen.stderr(), "")


class BrokerTest(TempDirTest):
    def start_broker(self):
        broker = harness.Broker()
        try:
            broker.start()
        except harness.Broker.PortTaken as err:
            self.skipTest(str(err))
        self.addCleanup(broker.stop)
        return broker

    def wait_for_messages(self, broker, gen, count):
        """Waits until the topic holds at least `count` messages while kelvokgen runs."""
        reached = harness.wait_until(
            lambda: gen.proc.poll() is not None or harness.end_offset(broker.address) >= count,
            RUN_TIMEOUT, interval=0.2)
        self.assertIsNone(gen.proc.poll(), f"kelvokgen ended early: {gen.lines()}")
        self.assertTrue(reached, f"fewer than {count} messages published")

    def assert_topic_holds_cycles(self, broker, expected_cycle, minimum):
        """Both readers see the same messages: empty keys, values cycling through the rows."""
        messages = harness.read_topic_python(broker.address)
        self.assertGreaterEqual(len(messages), minimum)
        for i, (key, value) in enumerate(messages):
            self.assertEqual(key, b"", f"key of message {i}")
            self.assertEqual(value, expected_cycle[i % len(expected_cycle)], f"message {i}")
        self.assertEqual(harness.read_topic_kcat(broker.address), messages)
        return messages


class Publishing(BrokerTest):
    def test_publishes_every_row_in_order_and_wraps(self):
        broker = self.start_broker()
        table = write_sample("players", self.file("players.vorla"))
        gen = self.start_generator("10", table)
        rows = len(PLAYER_MESSAGES)
        self.wait_for_messages(broker, gen, 3 * rows + 1)
        self.assertEqual(gen.interrupt(), 0)

        messages = self.assert_topic_holds_cycles(broker, PLAYER_MESSAGES, 3 * rows + 1)
        lines = gen.lines()
        self.assert_shutdown_lines(lines, table, rows)
        delivered = lines.count(DELIVERED)
        self.assertGreaterEqual(delivered, 3 * rows)
        self.assertLessEqual(delivered, len(messages))

    def test_table_without_rows_publishes_null_cells(self):
        broker = self.start_broker()
        table = write_sample("no-rows", self.file("no_rows.vorla"))
        gen = self.start_generator("10", table)
        self.wait_for_messages(broker, gen, 3)
        self.assertEqual(gen.interrupt(), 0)
        self.assert_topic_holds_cycles(broker, [NO_ROWS_MESSAGE], 3)
        self.assert_shutdown_lines(gen.lines(), table, 0)

    def test_sigint_waits_for_the_current_sleep(self):
        # With a 2 s interval the interrupt lands in a sleep, which still runs to its end.
        broker = self.start_broker()
        table = write_sample("players", self.file("players.vorla"))
        gen = self.start_generator("2000", table)
        self.wait_for_messages(broker, gen, 1)
        first = time.monotonic()
        time.sleep(0.3)
        os.kill(gen.proc.pid, signal.SIGINT)
        self.assertEqual(gen.proc.wait(timeout=RUN_TIMEOUT), 0)
        elapsed = time.monotonic() - first
        self.assertGreater(elapsed, 1.0, "the sleep was cut short by SIGINT")
        self.assertEqual(harness.read_topic_python(broker.address), [(b"", PLAYER_MESSAGES[0])])


class Faults(BrokerTest):
    def run_without_broker(self):
        """Starts the generator on the players table with no broker on its port and lets it
        run for a second; returns the table path and the running generator."""
        if harness.port_in_use(harness.FORWARD_PORT):
            self.skipTest(f"port {harness.FORWARD_PORT} is taken by another program")
        table = write_sample("players", self.file("players.vorla"))
        gen = self.start_generator("10", table)
        self.assertTrue(gen.wait_for_line("Running StreamGEN"), gen.lines())
        time.sleep(1.0)
        self.assertIsNone(gen.proc.poll(), "kelvokgen ended without a broker")
        return table, gen

    def test_no_broker_at_start(self):
        # Start-up waits for no broker answer; messages queue up meanwhile and reach a broker
        # that appears later, first row first.
        table, gen = self.run_without_broker()
        broker = self.start_broker()
        self.wait_for_messages(broker, gen, len(PLAYER_MESSAGES) + 1)
        self.assertEqual(gen.interrupt(), 0)
        self.assert_topic_holds_cycles(broker, PLAYER_MESSAGES, len(PLAYER_MESSAGES) + 1)
        self.assert_shutdown_lines(gen.lines(), table, len(PLAYER_MESSAGES))

    def test_no_broker_at_all(self):
        table, gen = self.run_without_broker()
        self.assertEqual(gen.interrupt(), 0)
        lines = gen.lines()
        self.assert_shutdown_lines(lines, table, len(PLAYER_MESSAGES))
        self.assertNotIn(DELIVERED, lines)

    def test_broker_killed_while_publishing(self):
        broker = self.start_broker()
        table = write_sample("players", self.file("players.vorla"))
        gen = self.start_generator("10", table)
        self.wait_for_messages(broker, gen, len(PLAYER_MESSAGES))
        broker.kill_mock()
        time.sleep(1.5)
        self.assertIsNone(gen.proc.poll(), "kelvokgen ended when the broker went away")
        self.assertEqual(gen.interrupt(), 0)
        self.assert_shutdown_lines(gen.lines(), table, len(PLAYER_MESSAGES))


if __name__ == "__main__":
    unittest.main()
