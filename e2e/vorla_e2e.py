"""The vorla program as a process: help texts, strict JSON Lines checked by Python's json module,
and `vorla stream` against the mock broker, read back with python3-kafka."""

import csv
import io
import json
import math
import os
import pty
import re
import signal
import subprocess
import tempfile
import time
import unittest

import harness

CSV = (
    'id,name,score,note\r\n'
    '1,alpha,2.5,"comma, and ""quotes"""\r\n'
    '2,beta,,"tab\there\nnewline"\r\n'
    '3,gamma,-1e-300,\x01\x1f control\r\n'
    '4,delta,7,\r\n'
)

# Every kind of cell the payload formats render: a date-time, doubles with nan and inf, an
# integer beyond a double's precision, texts with quotes, commas and line breaks, and nulls.
TYPED_CSV = (
    'id,when,score,big,note\r\n'
    '1,2024-01-31 12:00:00,2.5,9007199254740993,"comma, and ""quotes"""\r\n'
    '2,,nan,,"line\nbreak\\"\r\n'
    '3,1999-12-31 23:59:59,inf,-5,\r\n'
    ',2000-02-29 00:00:00,-1e-300,7,""\r\n'
)
TYPED_TYPES = "INT,DATETIME,BIG FLOAT,BIG INT,TEXT"

# The same event times four ways, with uneven gaps (400, 600, 100 and 1000 ms), and a null
# name in the last row; x is a column of no time type.
REPLAY_CSV = (
    'id,ts,iso,ems,eus,name,x\r\n'
    '1,2024-01-31 12:00:00,2024-01-31T12:00:00Z,1706702400000,1706702400000000,alpha,0.5\r\n'
    '2,2024-01-31 12:00:00.400,2024-01-31T12:00:00.400Z,1706702400400,1706702400400000,beta,0.5\r\n'
    '3,2024-01-31 12:00:01,2024-01-31T12:00:01Z,1706702401000,1706702401000000,gamma,0.5\r\n'
    '4,2024-01-31 12:00:01.100,2024-01-31T12:00:01.100Z,1706702401100,1706702401100000,delta,0.5\r\n'
    '5,2024-01-31 12:00:02.100,2024-01-31T12:00:02.100Z,1706702402100,1706702402100000,,0.5\r\n'
)
REPLAY_TYPES = "INT,DATETIME,TEXT,BIG INT,BIG INT,TEXT,FLOAT"
REPLAY_MS = [1706702400000, 1706702400400, 1706702401000, 1706702401100, 1706702402100]


def vorla(*args, **kwargs):
    return subprocess.run([harness.program("vorla"), *args], capture_output=True, timeout=120, **kwargs)


def reject_constant(name):
    raise ValueError(f"not strict JSON: {name}")


class VorlaTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def make_table(self, csv=CSV, *extra):
        with open(self.path("in.csv"), "wb") as f:
            f.write(csv.encode("utf-8", "surrogateescape") if isinstance(csv, str) else csv)
        done = vorla("import", self.path("in.csv"), self.path("t.vorla"), *extra)
        self.assertEqual(done.returncode, 0, done.stderr)
        return self.path("t.vorla")


class CommandLineTest(VorlaTest):
    def test_help_for_the_program_and_each_subcommand(self):
        done = vorla("--help")
        self.assertEqual(done.returncode, 0)
        for sub in (b"import", b"info", b"export", b"stream"):
            self.assertIn(sub, done.stdout)
        for sub, option in (("import", b"--types"), ("info", b"FILE"), ("export", b"--format"),
                            ("stream", b"-X")):
            with self.subTest(sub=sub):
                done = vorla(sub, "--help")
                self.assertEqual(done.returncode, 0)
                self.assertIn(option, done.stdout)

    def test_wrong_command_lines_fail(self):
        for args in ((), ("nosuch",), ("export",), ("export", "x", "--format", "xml")):
            with self.subTest(args=args):
                self.assertNotEqual(vorla(*args).returncode, 0)

    def test_wrong_command_lines_are_usage_errors(self):
        table = self.make_table()
        for args, reason in ((("export", table, "--format", "xml"), b"--format"),
                             (("stream", table, "--format", "xml"), b"--format"),
                             (("stream", table, "--interval", "soon"), b"--interval"),
                             (("export",), b"FILE"),
                             (("import", self.path("in.csv"), self.path("o.vorla"), "--delimiter", '"'),
                              b"--delimiter"),
                             (("import", self.path("in.csv"), self.path("o.vorla"), "--input-format", "xml"),
                              b"--input-format"),
                             (("import", self.path("in.csv"), self.path("o.vorla"), "--threads", "0"),
                              b"--threads")):
            with self.subTest(args=args):
                done = vorla(*args)
                self.assertEqual(done.returncode, 2)
                self.assertIn(reason, done.stderr)
                self.assertEqual(done.stderr.count(b"\n"), 1, done.stderr)

    def test_info_and_head(self):
        table = self.make_table()
        info = vorla("info", table)
        self.assertEqual(info.returncode, 0, info.stderr)
        self.assertIn(b"rows: 4", info.stdout)
        self.assertRegex(info.stdout, rb"score +BIG FLOAT +8")
        head = vorla("head", table, "-n", "2")
        self.assertEqual(head.returncode, 0, head.stderr)
        lines = head.stdout.split(b"\n")
        self.assertEqual(lines[2], b"id, name, score, note")
        self.assertEqual(lines[4], b'1, "alpha", 2.5, "comma, and "quotes""')
        self.assertTrue(head.stdout.endswith(b"\n...\n" + b"-" * 80 + b"\n"))

    def test_missing_table_file(self):
        done = vorla("info", self.path("missing.vorla"))
        self.assertEqual(done.returncode, 1)
        self.assertIn(b"no such file", done.stderr)

    def test_a_table_file_that_cannot_be_read_leaves_standard_output_empty(self):
        # The file layer's own lines would land in what a user pipes to a file.
        empty = self.path("empty.vorla")
        open(empty, "wb").close()
        unreadable = self.path("unreadable.vorla")
        with open(unreadable, "wb") as f:
            f.write(b"\xff" * 64)
        for table in (empty, unreadable):
            for args in (("info", table), ("head", table), ("export", table), ("export", "--format", "messages", table),
                         ("stream", "--dry-run", table)):
                with self.subTest(args=args):
                    done = vorla(*args)
                    self.assertEqual(done.returncode, 1)
                    self.assertEqual(done.stdout, b"")
                    self.assertEqual(done.stderr, b"vorla " + args[0].encode() + b": " + table.encode() +
                                     b": not a readable table file (not a valid stream)\n")

    def test_a_full_standard_output_is_a_failure(self):
        table = self.make_table()
        for args in (("info", table), ("head", table), ("export", table), ("export", "--format", "jsonl", table)):
            with self.subTest(args=args), open("/dev/full", "wb") as full:
                done = subprocess.run([harness.program("vorla"), *args], stdout=full, stderr=subprocess.PIPE,
                                      timeout=60)
                self.assertEqual(done.returncode, 1)
                self.assertEqual(done.stderr, b"vorla " + args[0].encode() + b": cannot write the output\n")

    def test_version(self):
        done = vorla("--version")
        self.assertEqual(done.returncode, 0)
        self.assertRegex(done.stdout, rb"^vorla \d+\.\d+\.\d+ \(librdkafka \d+\.\d+\.\d+\)\n$")


class ImportTest(VorlaTest):
    def exported(self, table, fmt="csv"):
        done = vorla("export", "--format", fmt, table)
        self.assertEqual(done.returncode, 0, done.stderr)
        return done.stdout

    def test_standard_input_and_pipes_are_copied_beside_the_output_and_removed(self):
        expected = self.exported(self.make_table())
        lines = b'{"id":1,"name":"alpha"}\n{"id":2,"flag":true}\n'
        # A pipe, which cannot be read twice, and standard input redirected from a file.
        piped = subprocess.run(f"cat {self.path('in.csv')} | {harness.program('vorla')} import - "
                               f"{self.path('piped.vorla')}", shell=True, capture_output=True, timeout=60)
        self.assertEqual(piped.returncode, 0, piped.stderr)
        self.assertEqual(self.exported(self.path("piped.vorla")), expected)
        with open(self.path("in.jsonl"), "wb") as f:
            f.write(lines)
        with open(self.path("in.jsonl"), "rb") as f:
            done = vorla("import", "--input-format", "jsonl", "-", self.path("j.vorla"), stdin=f)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(self.exported(self.path("j.vorla"), "jsonl"),
                         b'{"id":1,"name":"alpha","flag":null}\n{"id":2,"name":null,"flag":1}\n')
        self.assertEqual(sorted(os.listdir(self.dir.name)),
                         ["in.csv", "in.jsonl", "j.vorla", "piped.vorla", "t.vorla"])

    def test_json_lines_come_back_as_the_same_values(self):
        # Values of every kind, keys missing here and there and in another order, read back by
        # Python's json module: the same values, but booleans as 1 and 0 and nested values as
        # their JSON text, and a missing key as null.
        rows = []
        for i in range(300):
            row = {"id": i, "x": i * 0.1 - 7.25, "big": i * 10**15, "name": f"n\u00e9 \"{i}\"\n\t\\"}
            if i % 3:
                row["flag"] = i % 2 == 0
            if i % 4 == 0:
                row["nested"] = {"k": [i, None, "v"]}
            if i % 5 == 0:
                row["name"] = None
            rows.append(dict(reversed(list(row.items()))) if i % 7 == 0 else row)
        with open(self.path("in.jsonl"), "w", encoding="utf-8") as f:
            for n, row in enumerate(rows):
                f.write(json.dumps(row, ensure_ascii=n % 2 == 0) + "\n")
        done = vorla("import", "--threads", "2", self.path("in.jsonl"), self.path("j.vorla"))
        self.assertEqual(done.returncode, 0, done.stderr)
        back = [json.loads(line) for line in self.exported(self.path("j.vorla"), "jsonl").splitlines()]
        self.assertEqual(len(back), len(rows))
        for row, got in zip(rows, back):
            expected = {key: None for key in got}
            for key, value in row.items():
                if isinstance(value, bool):
                    value = int(value)
                elif isinstance(value, dict):
                    value = json.dumps(value)
                expected[key] = value
            self.assertEqual(got, expected)

    def test_a_progress_bar_only_on_a_terminal(self):
        rows = "".join(f"{i},name{i % 97},{i * 0.5}\n" for i in range(400_000))
        with open(self.path("big.csv"), "w") as f:
            f.write("id,name,x\n" + rows)
        self.assertGreater(os.path.getsize(self.path("big.csv")), 4 << 20)
        quiet = vorla("import", self.path("big.csv"), self.path("q.vorla"))
        self.assertEqual((quiet.returncode, quiet.stderr), (0, b""))
        # Standard error on a terminal: the bar is drawn there, ending at 100 % with every row.
        main, side = pty.openpty()
        with subprocess.Popen([harness.program("vorla"), "import", self.path("big.csv"), self.path("p.vorla")],
                              stderr=side, stdout=subprocess.DEVNULL) as proc:
            os.close(side)
            drawn = b""
            while True:
                try:
                    piece = os.read(main, 4096)
                except OSError:
                    break
                if not piece:
                    break
                drawn += piece
            self.assertEqual(proc.wait(timeout=60), 0, drawn)
        os.close(main)
        last = drawn.replace(b"\r\n", b"\n").split(b"\r")[-1]
        self.assertRegex(last, rb"^writing \[#+\] 100%  [0-9.]+ of [0-9.]+ MB  400000 rows  [0-9.]+ MB/s  0:00 left \n$")
        self.assertEqual(self.exported(self.path("p.vorla")), self.exported(self.path("q.vorla")))


class JsonLinesTest(VorlaTest):
    def test_every_line_is_strict_json(self):
        csv = CSV.encode() + b"5,bad \xff utf-8,inf,x\r\n6,\xc3\xa9,nan,y\r\n"
        table = self.make_table(csv, "--types", "INT,TEXT,BIG FLOAT,TEXT")
        done = vorla("export", table, "--format", "jsonl")
        self.assertEqual(done.returncode, 0, done.stderr)
        lines = done.stdout.decode("utf-8").splitlines()
        rows = [json.loads(line, parse_constant=reject_constant) for line in lines]
        self.assertEqual(len(rows), 6)
        self.assertEqual(rows[0], {"id": 1, "name": "alpha", "score": 2.5, "note": 'comma, and "quotes"'})
        self.assertEqual(rows[1]["note"], "tab\there\nnewline")
        self.assertIsNone(rows[1]["score"])
        self.assertEqual(rows[2]["score"], -1e-300)
        self.assertEqual(rows[2]["note"], "\x01\x1f control")
        self.assertIsNone(rows[3]["note"])
        self.assertEqual(rows[4]["name"], "bad \ufffd utf-8")
        self.assertIsNone(rows[4]["score"])  # inf
        self.assertIsNone(rows[5]["score"])  # nan

    def test_iso_date_times_export_as_their_utc_instants(self):
        # Python's own ISO reader is the oracle for the instants vorla converts to UTC.
        import datetime
        texts = ["2024-12-31T23:30:00-01:00", "2025-01-01T00:15:00.5+01:00", "2024-03-01T00:30+0100",
                 "1999-12-31T20:59:59.123456-03:00", "2000-02-29 23:59:59.1Z", "1970-01-01T00:00:00"]
        table = self.make_table("t\n" + "".join(text + "\n" for text in texts))
        done = vorla("export", table, "--format", "jsonl")
        self.assertEqual(done.returncode, 0, done.stderr)
        rows = [json.loads(line) for line in done.stdout.decode().splitlines()]
        utc = datetime.timezone.utc
        for text, row in zip(texts, rows, strict=True):
            with self.subTest(text=text):
                expected = datetime.datetime.fromisoformat(text)
                expected = expected.astimezone(utc) if expected.tzinfo else expected.replace(tzinfo=utc)
                got = datetime.datetime.strptime(row["t"], "%Y-%m-%dT%H:%M:%S.%f").replace(tzinfo=utc)
                self.assertEqual(got, expected)

    def test_csv_export_reads_back_with_pandas_equal(self):
        import pandas
        table = self.make_table()
        done = vorla("export", table)
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(self.path("out.csv"), "wb") as f:
            f.write(done.stdout)
        frame = pandas.read_csv(self.path("out.csv"))
        self.assertEqual(list(frame.columns), ["id", "name", "score", "note"])
        self.assertEqual(list(frame["id"]), [1, 2, 3, 4])
        self.assertTrue(math.isnan(frame["score"][1]))


class BrokerTest(VorlaTest):
    """A test with a broker of its own (mock_broker started with `broker_args`)."""

    broker_args = ()

    def setUp(self):
        super().setUp()
        self.broker = harness.Broker(forward=False, args=self.broker_args).start()
        self.addCleanup(self.broker.stop)

    def stream(self, table, *args, timeout=60):
        return subprocess.run([harness.program("vorla"), "stream", table, "--brokers", self.broker.address,
                               *args], capture_output=True, timeout=timeout)


class StreamTest(BrokerTest):
    def test_count_key_and_settings(self):
        table = self.make_table()
        done = self.stream(table, "--count", "6", "--interval", "0", "--key", "name",
                           "-X", "compression.codec=gzip", "-X", "acks=all", "-X", "linger.ms=5")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn(b"sent 6, delivered 6, failed 0, undelivered 0", done.stderr)
        # export --format messages writes the messages of all rows, each followed by a line end
        # (a message may hold line ends of its own).
        exported = vorla("export", table, "--format", "messages").stdout
        got = harness.read_topic_python(self.broker.address)
        self.assertEqual(len(got), 6)
        names = [b"alpha", b"beta", b"gamma", b"delta"]
        # Rows 0..3, then the table starts again at row 0.
        self.assertEqual([k for k, _ in got], names + names[:2])
        values = [v for _, v in got]
        self.assertEqual(b"".join(v + b"\n" for v in values[:4]), exported)
        self.assertEqual(values[4:], values[:2])

    def test_unpaced_rows_stay_in_order(self):
        # 300 messages from row 1 of a 4-row table: many hand-overs of several rows at once and
        # many wraps to row 0. A queue limited to 10 messages, or to 1 KiB, keeps filling, so
        # rows also go over one at a time while deliveries catch up.
        table = self.make_table()
        names = [b"alpha", b"beta", b"gamma", b"delta"]
        expected = [names[(1 + i) % 4] for i in range(300)]
        for limit in ([], ["-X", "queue.buffering.max.messages=10"], ["-X", "queue.buffering.max.kbytes=1"]):
            with self.subTest(limit=limit), harness.Broker(forward=False) as broker:
                done = subprocess.run([harness.program("vorla"), "stream", table, "--brokers", broker.address,
                                       "--interval", "0", "--count", "300", "--start", "1", "--key", "name",
                                       *limit], capture_output=True, timeout=60)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertIn(b"sent 300, delivered 300, failed 0, undelivered 0", done.stderr)
                self.assertEqual([k for k, _ in harness.read_topic_python(broker.address)], expected)

    def test_keyless_rows_keep_their_order_in_every_partition(self):
        # Without a key, rows go over in batches, each batch whole to the partition keyless
        # messages stick to for a while (a millisecond here). Read back partition by partition,
        # every row is there once, each partition holds its rows in sending order, and the run
        # used more than one partition.
        rows = 20000
        table = self.make_table("id\n" + "".join(f"{i}\n" for i in range(rows)))
        with harness.Broker(forward=False, args=["--partitions", "3"]) as broker:
            done = subprocess.run([harness.program("vorla"), "stream", table, "--brokers", broker.address,
                                   "--interval", "0", "--count", str(rows), "--format", "csv",
                                   "-X", "sticky.partitioning.linger.ms=1"], capture_output=True, timeout=60)
            self.assertEqual(done.returncode, 0, done.stderr)
            records = harness.read_every_partition(broker.address)
        by_partition = {}
        for record in records:
            by_partition.setdefault(record.partition, []).append(int(record.value))
        self.assertEqual(sorted(i for ids in by_partition.values() for i in ids), list(range(rows)))
        for partition, ids in by_partition.items():
            self.assertEqual(ids, sorted(ids), f"partition {partition}")
        self.assertGreater(len(by_partition), 1)

    def test_every_pass_sends_the_same_records(self):
        # A replay without --live encodes each row once and hands the same bytes over in every
        # pass. Three and a half passes from row 2, with a key (one of them null) and, in the
        # second variant, event-time stamps (one row without): every pass must carry exactly the
        # first one's keys, values and stamps, and the first pass must be the table's rows.
        table = self.make_table(TYPED_CSV, "--types", TYPED_TYPES)
        exported = {
            "messages": vorla("export", table, "--format", "messages").stdout,
            "json": vorla("export", table, "--format", "jsonl").stdout,
            "csv": vorla("export", table, "--format", "csv").stdout,
        }
        stamped = ["--time-column", "when"]
        for payload_format, extra in [(f, x) for f in exported for x in ([], stamped)]:
            with self.subTest(format=payload_format, extra=extra), harness.Broker(forward=False) as broker:
                done = subprocess.run([harness.program("vorla"), "stream", table, "--brokers", broker.address,
                                       "--interval", "0", "--count", "14", "--start", "2", "--key", "id",
                                       "--format", payload_format, *extra], capture_output=True, timeout=60)
                self.assertEqual(done.returncode, 0, done.stderr)
                records = harness.read_records(broker.address)
                passes = [records[i:i + 4] for i in range(0, 14, 4)]
                # The first pass holds rows 2, 3, 0, 1; the null id goes as the key text NULL.
                self.assertEqual([r.key for r in passes[0]], [b"3", b"NULL", b"1", b"2"])
                stamps = [utc_ms("1999-12-31 23:59:59"), utc_ms("2000-02-29 00:00:00"),
                          utc_ms("2024-01-31 12:00:00"), None]
                for later in passes:
                    for first, again, stamp in zip(passes[0], later, stamps):
                        self.assertEqual((again.key, again.value), (first.key, first.value))
                        if extra and stamp is not None:
                            self.assertEqual(again.timestamp, stamp)
                in_table_order = [passes[0][(row - 2) % 4].value for row in range(4)]
                if payload_format == "csv":
                    expected = list(csv.reader(io.StringIO(exported["csv"].decode(), newline="")))[1:]
                    got = [next(csv.reader(io.StringIO(v.decode(), newline=""))) for v in in_table_order]
                    self.assertEqual(got, expected)
                else:
                    self.assertEqual(b"".join(v + b"\n" for v in in_table_order), exported[payload_format])

    def test_start_and_no_loop(self):
        table = self.make_table()
        done = self.stream(table, "--start", "2", "--no-loop", "--interval", "1")
        self.assertEqual(done.returncode, 0, done.stderr)
        got = harness.read_topic_python(self.broker.address)
        self.assertEqual([k for k, _ in got], [None, None])
        self.assertIn(b'"name":"gamma"', got[0][1])

    def stream_values(self, table, payload_format):
        """The messages of one pass over `table` in `payload_format` (once per test: the topic
        then holds that pass only)."""
        done = self.stream(table, "--format", payload_format, "--interval", "0", "--no-loop")
        self.assertEqual(done.returncode, 0, done.stderr)
        return [v for _, v in harness.read_topic_python(self.broker.address)]

    def test_json_payloads_are_the_jsonl_export_lines(self):
        table = self.make_table(TYPED_CSV, "--types", TYPED_TYPES)
        values = self.stream_values(table, "json")
        exported = vorla("export", table, "--format", "jsonl").stdout
        self.assertEqual(b"".join(v + b"\n" for v in values), exported)
        rows = [json.loads(v, parse_constant=reject_constant) for v in values]
        self.assertEqual(rows[0], {"id": 1, "when": rows[0]["when"], "score": 2.5, "big": 9007199254740993,
                                   "note": 'comma, and "quotes"'})
        self.assertEqual([type(r["id"]) for r in rows], [int, int, int, type(None)])
        self.assertEqual([r["score"] for r in rows], [2.5, None, None, -1e-300])  # nan, inf: null
        self.assertEqual([r["big"] for r in rows], [9007199254740993, None, -5, 7])
        self.assertEqual([r["note"] for r in rows], ['comma, and "quotes"', "line\nbreak\\", None, ""])
        whens = [r["when"] for r in rows]
        self.assertIsNone(whens[1])
        for when, day in zip(whens[0:1] + whens[2:], ("2024-01-31 12:00:00", "1999-12-31 23:59:59",
                                                         "2000-02-29 00:00:00")):
            self.assertIsInstance(when, str)
            self.assertTrue(when.startswith(day), when)

    def test_csv_payloads_are_the_csv_export_records(self):
        table = self.make_table(TYPED_CSV, "--types", TYPED_TYPES)
        values = self.stream_values(table, "csv")
        exported = vorla("export", table, "--format", "csv").stdout.decode()
        expected = list(csv.reader(io.StringIO(exported, newline="")))[1:]
        got = [next(csv.reader(io.StringIO(v.decode(), newline=""))) for v in values]
        self.assertEqual(got, expected)
        self.assertEqual(got[1], ["2", "", "nan", "", "line\nbreak\\"])
        self.assertEqual(got[3][4], "")
        self.assertFalse(any(v.endswith(b"\n") for v in values))

    def test_messages_format_gives_the_exported_messages(self):
        table = self.make_table(TYPED_CSV, "--types", TYPED_TYPES)
        exported = vorla("export", table, "--format", "messages").stdout
        self.assertEqual(b"".join(v + b"\n" for v in self.stream_values(table, "messages")), exported)

    def test_a_stats_path_that_cannot_be_created_is_refused_before_anything_is_sent(self):
        stats = self.path("missing/stats.json")
        done = self.stream(self.make_table(), "--count", "3", "--interval", "0", "--stats", stats)
        self.assertEqual(done.returncode, 2, done.stderr)
        self.assertEqual(done.stderr,
                         f"vorla stream: --stats {stats}: cannot create the file: No such file or directory\n".encode())
        self.assertEqual(harness.read_topic_kcat(self.broker.address), [])

    def test_unknown_setting_is_refused(self):
        done = self.stream(self.make_table(), "-X", "no.such.setting=1", "--count", "1")
        self.assertEqual(done.returncode, 2)
        self.assertIn(b"no.such.setting", done.stderr)

    def test_sigterm_stops_with_a_summary(self):
        proc = subprocess.Popen([harness.program("vorla"), "stream", self.make_table(), "--brokers",
                                 self.broker.address, "--interval", "20"], stderr=subprocess.PIPE)
        time.sleep(1.5)
        status = harness.stop_process(proc, signal.SIGTERM)
        err = proc.stderr.read()
        proc.stderr.close()
        self.assertEqual(status, 0, err)
        self.assertIn(b"failed 0, undelivered 0", err)


def utc_ms(text):
    """Whole milliseconds since 1970 (rounded down) of a UTC date-time text
    "YYYY-MM-DD HH:MM:SS[.ffffff]"."""
    from datetime import datetime, timedelta, timezone
    moment = datetime.fromisoformat(text.replace(" ", "T")).replace(tzinfo=timezone.utc)
    return (moment - datetime(1970, 1, 1, tzinfo=timezone.utc)) // timedelta(milliseconds=1)


class ReplayTest(BrokerTest):
    """vorla stream's event-time options, read back with python3-kafka or as --dry-run lines."""

    def replay_table(self, csv=REPLAY_CSV):
        return self.make_table(csv, "--types", REPLAY_TYPES)

    def timed_lines(self, table, *args):
        """The --dry-run lines of a run, each with the monotonic time it was read at, and the
        run's standard error."""
        proc = subprocess.Popen([harness.program("vorla"), "stream", table, "--dry-run", *args],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        # Read as they come (a paced dry run flushes each line), timed on arrival; a loaded
        # machine delays an arrival by a few ms.
        lines = [(time.monotonic(), json.loads(line)) for line in proc.stdout]
        err = proc.stderr.read()
        proc.stdout.close()
        proc.stderr.close()
        self.assertEqual(proc.wait(timeout=60), 0, err)
        return lines, err

    def test_time_columns_give_timestamps_keys_and_headers(self):
        table = self.replay_table()
        for column, unit in (("ts", []), ("iso", []), ("ems", []), ("eus", ["--time-unit", "us"])):
            with self.subTest(column=column):
                topic = "replay." + column
                done = self.stream(table, "--topic", topic, "--time-column", column, *unit, "--key", "name",
                                   "--header", "id=id", "--header", "n=name", "--interval", "0", "--no-loop",
                                   "--partition", "0")  # the auto-made topic has several partitions
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertIn(b"out of order 0, unparsed time 0", done.stderr)
                records = harness.read_records(self.broker.address, topic)
                self.assertEqual([r.timestamp for r in records], REPLAY_MS)
                self.assertEqual([r.timestamp_type for r in records], [0] * 5)  # create time
                self.assertEqual([r.key for r in records[:4]], [b"alpha", b"beta", b"gamma", b"delta"])
                self.assertEqual([r.headers for r in records],
                                 [[("id", b"1"), ("n", b"alpha")], [("id", b"2"), ("n", b"beta")],
                                  [("id", b"3"), ("n", b"gamma")], [("id", b"4"), ("n", b"delta")],
                                  [("id", b"5")]])

    def test_without_a_time_column_the_timestamp_is_the_send_time(self):
        before = time.time() * 1000
        done = self.stream(self.replay_table(), "--count", "3", "--interval", "0")
        after = time.time() * 1000
        self.assertEqual(done.returncode, 0, done.stderr)
        for record in harness.read_records(self.broker.address):
            self.assertTrue(before - 5 <= record.timestamp <= after + 5, record.timestamp)
            self.assertEqual(record.headers, [])

    def test_rows_without_an_event_time_are_sent_unpaced_and_reported_once(self):
        bad = REPLAY_CSV.replace("2024-01-31T12:00:00.400Z", "soon").replace("2024-01-31T12:00:01.100Z", "")
        before = time.time() * 1000
        done = self.stream(self.replay_table(bad), "--time-column", "iso", "--speed", "20", "--no-loop")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stderr.count(b"no event time"), 1, done.stderr)
        self.assertIn(b"vorla stream: row 1: no event time in column 'iso'; sent unpaced "
                      b"(further such rows are counted)\n", done.stderr)
        self.assertIn(b"unparsed time 2", done.stderr)
        stamps = [r.timestamp for r in harness.read_records(self.broker.address)]
        self.assertEqual([stamps[0], stamps[2], stamps[4]], [REPLAY_MS[0], REPLAY_MS[2], REPLAY_MS[4]])
        self.assertGreaterEqual(min(stamps[1], stamps[3]), before)  # the producer's clock

    def test_speed_keeps_the_scaled_gaps_and_wraps_one_median_gap_later(self):
        lines, err = self.timed_lines(self.replay_table(), "--time-column", "ts", "--speed", "10", "--count", "7")
        gaps = [(b[0] - a[0]) * 1000 for a, b in zip(lines, lines[1:])]
        # 400, 600, 100 and 1000 ms at ten times the speed, then the median gap to the next pass.
        for got, expected in zip(gaps, [40, 60, 10, 100, 40, 40]):
            self.assertAlmostEqual(got, expected, delta=8, msg=gaps)
        self.assertEqual([line["timestamp"] for _, line in lines], REPLAY_MS + REPLAY_MS[:2])
        self.assertIn(b"lateness p50", err)

    def test_max_gap_caps_each_wait(self):
        lines, _ = self.timed_lines(self.replay_table(), "--time-column", "ts", "--speed", "1", "--max-gap", "30",
                                    "--no-loop")
        gaps = [(b[0] - a[0]) * 1000 for a, b in zip(lines, lines[1:])]
        for got in gaps:
            self.assertAlmostEqual(got, 30, delta=8, msg=gaps)

    def test_live_moves_timestamps_and_cells_to_now_and_forward_across_passes(self):
        before = time.time() * 1000
        done = self.stream(self.replay_table(), "--time-column", "ts", "--live", "--speed", "1", "--count", "7")
        after = time.time() * 1000
        self.assertEqual(done.returncode, 0, done.stderr)
        records = harness.read_records(self.broker.address)
        stamps = [r.timestamp for r in records]
        self.assertLess(abs(stamps[0] - before), 1000)
        # The second pass starts one median gap (400 ms) after the first one's last row.
        self.assertEqual([t - stamps[0] for t in stamps], [0, 400, 1000, 1100, 2100, 2500, 2900])
        for record in records:
            value = record.value.decode()
            cell = value.split('"ts":', 1)[1].split(",", 1)[0]
            self.assertEqual(utc_ms(cell), record.timestamp)
        # At speed 1 the last row goes out at its own moved time, just before the run ends.
        self.assertLess(abs(stamps[-1] - after), 1000)

    def test_live_with_a_shared_start_puts_the_first_row_at_that_start(self):
        # Instances that share --start-at agree on the shift: the first row happens at the start,
        # and the run does not end before its last row's time. ISO text names a start as well.
        def as_iso(ms):
            return time.strftime("%Y-%m-%dT%H:%M:%S", time.gmtime(ms // 1000)) + f".{ms % 1000:03d}Z"

        for form in (str, as_iso):
            with self.subTest(form=form.__name__):
                start_ms = int(time.time() * 1000) + 700
                done = vorla("stream", self.replay_table(), "--dry-run", "--time-column", "ems", "--live",
                             "--speed", "1", "--no-loop", "--start-at", form(start_ms))
                finished_ms = time.time() * 1000
                self.assertEqual(done.returncode, 0, done.stderr)
                stamps = [json.loads(line)["timestamp"] for line in done.stdout.splitlines()]
                self.assertEqual(stamps, [start_ms + ms - REPLAY_MS[0] for ms in REPLAY_MS])
                self.assertGreaterEqual(finished_ms, stamps[-1])

    def test_live_rewrites_a_text_time_column_in_its_own_form(self):
        lines, _ = self.timed_lines(self.replay_table(), "--time-column", "iso", "--live", "--interval", "0",
                                    "--count", "7", "--format", "json")
        start = time.time() * 1000
        stamps = [line["timestamp"] for _, line in lines]
        self.assertLess(abs(stamps[0] - start), 1000)
        self.assertEqual(stamps, sorted(stamps))
        for _, line in lines:
            row = json.loads(line["value"])
            self.assertEqual(utc_ms(row["ts"]), line["timestamp"])
            # The ISO text keeps its form: "Z", and milliseconds only where it had them.
            moved = utc_ms(row["iso"].rstrip("Z"))
            self.assertTrue(row["iso"].endswith("Z"), row["iso"])
            self.assertEqual(len(row["iso"]) == 24, row["id"] in (2, 4, 5), row["iso"])
            self.assertEqual(moved, line["timestamp"] if len(row["iso"]) == 24 else line["timestamp"] // 1000 * 1000)

    def test_slow_rate(self):
        lines, _ = self.timed_lines(self.replay_table(), "--rate", "0.5", "--count", "3")
        gaps = [b[0] - a[0] for a, b in zip(lines, lines[1:])]
        for got in gaps:
            self.assertAlmostEqual(got, 2.0, delta=0.05, msg=gaps)

    def test_fast_rate_is_kept_within_one_percent_with_statistics(self):
        stats = self.path("stats.json")
        done = self.stream(self.replay_table(), "--rate", "5000", "--count", "10000", "--stats", stats)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn(b"sent 10000, delivered 10000, failed 0, undelivered 0", done.stderr)
        interval_ms = float(done.stderr.split(b"mean interval ")[1].split(b" ms")[0])
        self.assertAlmostEqual(1000 / interval_ms, 5000, delta=50)
        with open(stats) as f:
            got = json.load(f)
        self.assertEqual(got["sent"], 10000)
        self.assertEqual(sum(s["sent"] for s in got["per_second"]), 10000)
        self.assertGreater(got["delivery_latency_ms"]["max"], 0)
        self.assertIsNotNone(got["lateness_ms"]["p99"])
        self.assertEqual((got["out_of_order"], got["unparsed_time"]), (0, 0))

    def test_partition_sends_everything_to_one_partition(self):
        done = self.stream(self.replay_table(), "--topic", "replay.parts", "--partition", "2", "--count", "6",
                           "--interval", "0")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(len(harness.read_records(self.broker.address, "replay.parts", partition=2)), 6)
        self.assertEqual(harness.read_records(self.broker.address, "replay.parts", partition=0), [])

    def test_dry_run_writes_each_message_as_a_json_line(self):
        table = self.replay_table()
        exported = vorla("export", table, "--format", "messages").stdout.decode().splitlines()
        for args, stamps in ((["--time-column", "ems"], REPLAY_MS), ([], [None] * 5)):
            with self.subTest(args=args):
                done = vorla("stream", table, "--dry-run", "--brokers", "127.0.0.1:1", "--key", "id",
                             "--header", "who=name", "--interval", "0", "--no-loop", *args)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertIn(b"sent 5, delivered 5, failed 0, undelivered 0", done.stderr)
                self.assertIn(b"delivery latency none", done.stderr)
                lines = [json.loads(line, parse_constant=reject_constant) for line in done.stdout.splitlines()]
                self.assertEqual([list(line) for line in lines], [["timestamp", "key", "headers", "value"]] * 5)
                self.assertEqual([line["timestamp"] for line in lines], stamps)
                self.assertEqual([line["key"] for line in lines], ["1", "2", "3", "4", "5"])
                self.assertEqual(lines[0]["headers"], {"who": "alpha"})
                self.assertEqual(lines[4]["headers"], {})
                self.assertEqual([line["value"] for line in lines], exported)

    def test_bad_options_are_refused_before_anything_is_sent(self):
        cases = [
            (["--time-column", "nope"], b"--time-column: no column named 'nope'"),
            (["--time-column", "x"], b"--time-column: column 'x'"),
            (["--key", "nope"], b"--key: no column named 'nope'"),
            (["--header", "h=nope"], b"--header h=nope: no column named 'nope'"),
            (["--header", "name"], b"--header name: expected NAME=COLUMN"),
            (["--speed", "2"], b"--speed needs --time-column"),
            (["--live"], b"--live needs --time-column"),
            (["--rate", "0"], b"--rate: expected a positive finite"),
            (["--rate", "-3"], b"--rate: expected a positive finite"),
            (["--rate", "inf"], b"--rate: expected a positive finite"),
            (["--rate", "nan"], b"--rate: expected a positive finite"),
            (["--time-column", "ts", "--speed", "0"], b"--speed: expected a positive finite"),
            (["--time-column", "ts", "--speed", "inf"], b"--speed: expected a positive finite"),
            (["--interval", "5", "--rate", "2"], b"excludes"),
            (["--rate", "2", "--time-column", "ts", "--speed", "2"], b"excludes"),
            (["--partition", "-1"], b"--partition: expected a partition number"),
            (["--time-unit", "h"], b"--time-unit"),
            (["--max-gap", "5"], b"--max-gap needs --speed"),
            (["--instance", "3/3"], b"--instance: expected I/N with 0 <= I < N, got '3/3'"),
            (["--instance", "0/0"], b"--instance: expected I/N"),
            (["--instance", "one/3"], b"--instance: expected I/N"),
            (["--instance", "1"], b"--instance: expected I/N"),
            (["--start-at", "soon"], b"--start-at: expected epoch milliseconds or an ISO 8601"),
            (["--start-at", "2000-01-01T00:00:00Z"], b"--start-at: 2000-01-01T00:00:00Z is more than 7 days"),
        ]
        table = self.replay_table()
        for args, reason in cases:
            with self.subTest(args=args):
                done = vorla("stream", table, "--dry-run", "--count", "1", *args)
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertEqual(done.stdout, b"")
                # One line, the command line parser's without its hint.
                lines = done.stderr.splitlines()
                self.assertEqual(len(lines), 1, done.stderr)
                self.assertIn(reason, lines[0])


class FailingBrokerTest(BrokerTest):
    """A broker that goes down once the run has reached it: the run's schedule starts later
    (--start-at), after the broker is down, so that every message meets the fault."""

    def stream_into_a_downed_broker(self, *args):
        start_at = int(time.time() * 1000) + 1500
        proc = subprocess.Popen([harness.program("vorla"), "stream", self.make_table(), "--brokers",
                                 self.broker.address, "--start-at", str(start_at), *args], stderr=subprocess.PIPE)
        self.addCleanup(harness.stop_process, proc, signal.SIGKILL)
        time.sleep(0.7)  # the first contact takes milliseconds
        self.assertEqual(self.broker.command("down 1"), "ok down 1")
        return proc

    def test_messages_that_cannot_be_delivered_fail_and_the_exit_status_says_so(self):
        proc = self.stream_into_a_downed_broker("--count", "3", "--interval", "0", "-X", "message.timeout.ms=1500",
                                                "--flush-timeout", "8000")
        _, err = proc.communicate(timeout=60)
        self.assertEqual(proc.returncode, 1, err)
        self.assertIn(b"sent 3, delivered 0, failed 3, undelivered 0", err)
        self.assertIn(b"failed by error: _MSG_TIMED_OUT 3\n", err)

    def test_a_second_interrupt_ends_the_wait_for_deliveries(self):
        # Nothing can be delivered: the first SIGINT stops the sending and starts the (long) wait
        # for deliveries, the second ends it; what is left is counted as undelivered.
        proc = self.stream_into_a_downed_broker("--interval", "10", "--flush-timeout", "60000")
        time.sleep(1.8)
        proc.send_signal(signal.SIGINT)
        time.sleep(1.0)
        self.assertIsNone(proc.poll(), "the first SIGINT must leave the wait for deliveries running")
        proc.send_signal(signal.SIGINT)
        status = proc.wait(timeout=5)
        err = proc.stderr.read()
        proc.stderr.close()
        self.assertEqual(status, 1, err)
        self.assertRegex(err, rb"sent ([1-9]\d*), delivered 0, failed \d+, undelivered \d+")
        sent, failed, undelivered = (int(n) for n in re.search(
            rb"sent (\d+), delivered 0, failed (\d+), undelivered (\d+)", err).groups())
        self.assertEqual(failed + undelivered, sent)


class InstancesTest(BrokerTest):
    """Several vorla stream processes sharing one replay with --instance, on three brokers."""

    broker_args = ["--brokers", "3", "--partitions", "6", "--topic", harness.TOPIC,
                   "--topic", "instance0", "--topic", "instance1", "--topic", "instance2"]

    def shared_table(self):
        # 24 rows, 5 keys of uneven counts; the value of each row is its own.
        lines = ["id,user"] + [f"{i},u{(i * i) % 5}" for i in range(24)]
        return self.make_table("\r\n".join(lines) + "\r\n")

    def run_instances(self, table, count, *extra, env=None):
        """Starts `count` instances 0.4 s apart with a shared start 1.5 s from now; returns the
        records each sent, read back from a topic of its own."""
        start_at = int(time.time() * 1000) + 1500
        procs = []
        for index in range(count):
            procs.append(subprocess.Popen(
                [harness.program("vorla"), "stream", table, "--brokers", self.broker.address,
                 "--topic", f"instance{index}", "--format", "json", "--no-loop", "--rate", "100",
                 "--start-at", str(start_at), "--instance", f"{index}/{count}", *extra],
                stderr=subprocess.PIPE, env=env))
            time.sleep(0.4)
        sent = []
        for index, proc in enumerate(procs):
            _, err = proc.communicate(timeout=60)
            self.assertEqual(proc.returncode, 0, err)
            sent.append(harness.read_every_partition(self.broker.address, topic=f"instance{index}"))
        return start_at, sent

    def test_shares_are_disjoint_cover_the_table_and_keep_the_shared_schedule(self):
        table = self.shared_table()
        start_at, sent = self.run_instances(table, 3)
        ids = [sorted(json.loads(r.value)["id"] for r in records) for records in sent]
        self.assertEqual(ids, [list(range(i, 24, 3)) for i in range(3)])
        # Row k is due at start + k * 10 ms, whichever instance sends it: the producer's clock
        # stamps each record when it is handed over.
        for records in sent:
            for record in records:
                due = start_at + json.loads(record.value)["id"] * 10
                self.assertGreaterEqual(record.timestamp, due - 1)
                self.assertLess(record.timestamp, due + 250)

    def test_with_a_key_each_key_stays_in_one_instance_in_table_order(self):
        table = self.shared_table()
        _, sent = self.run_instances(table, 3, "--key", "user")
        owner = {}
        for index, records in enumerate(sent):
            by_key = {}
            for record in records:
                self.assertEqual(owner.setdefault(record.key, index), index, record.key)
                by_key.setdefault(record.key, []).append(json.loads(record.value)["id"])
            for key, ids in by_key.items():
                self.assertEqual(ids, sorted(ids), key)
        every = sorted(json.loads(r.value)["id"] for records in sent for r in records)
        self.assertEqual(every, list(range(24)))
        self.assertGreater(len(set(owner.values())), 1, "the keys all fell to one instance")

    def test_the_environment_names_the_instance_when_the_option_does_not(self):
        table = self.shared_table()
        env = dict(os.environ, VORLA_INSTANCE="1/2")
        done = subprocess.run([harness.program("vorla"), "stream", table, "--brokers", self.broker.address,
                               "--format", "json", "--no-loop", "--interval", "0"],
                              capture_output=True, timeout=60, env=env)
        self.assertEqual(done.returncode, 0, done.stderr)
        ids = sorted(json.loads(r.value)["id"] for r in harness.read_every_partition(self.broker.address))
        self.assertEqual(ids, list(range(1, 24, 2)))
        env["VORLA_INSTANCE"] = "2/2"
        done = subprocess.run([harness.program("vorla"), "stream", table, "--dry-run", "--count", "1"],
                              capture_output=True, timeout=60, env=env)
        self.assertEqual(done.returncode, 2)
        self.assertIn(b"VORLA_INSTANCE: expected I/N with 0 <= I < N, got '2/2'", done.stderr)


if __name__ == "__main__":
    unittest.main()
