"""Side-by-side figures for the vorla program, in one run: import of a mixed 10-column CSV
(vorla import, sqlite3 .import into an in-memory database, pandas.read_csv); stream
--interval 0 to the mock broker next to kcat -P producing the same messages from a file; pacing
at 1 ms for 10 s.

  KELVOK_BUILD_DIR=build/release python3 bench/vorla_compare.py [rows]
"""

import os
import random
import re
import statistics
import resource
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "e2e"))
import harness  # noqa: E402

REPEATS = 5


def make_csv(path, rows):
    rnd = random.Random(7)
    words = ["alpha", "beta", "gamma", '"delta, with comma"', '"say ""hi"""', "epsilon", "zeta", "eta"]
    with open(path, "w", newline="") as f:
        f.write("id,count,big,price,ratio,name,city,when,day,flag\n")
        for i in range(rows):
            f.write(f"{i},{rnd.randint(-1000, 1000)},{rnd.randint(0, 10**15)},{rnd.uniform(0, 1000):.2f},"
                    f"{rnd.random()!r},{rnd.choice(words)},city{rnd.randint(0, 999)},"
                    f"2024-{rnd.randint(1, 12):02d}-{rnd.randint(1, 28):02d} {rnd.randint(0, 23):02d}:"
                    f"{rnd.randint(0, 59):02d}:{rnd.randint(0, 59):02d},{rnd.randint(1, 28)}/{rnd.randint(1, 12)}/2024,"
                    f"{'' if i % 10 == 0 else rnd.randint(0, 1)}\n")


def child_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def timed(args, **kwargs):
    """Runs `args`; returns the wall seconds and the completed process. The CPU seconds (user and
    system) it used are kept in `timed.cpu`: on a shared machine they say more than the wall clock."""
    cpu = child_cpu()
    start = time.monotonic()
    done = subprocess.run(args, capture_output=True, **kwargs)
    elapsed = time.monotonic() - start
    timed.cpu = child_cpu() - cpu
    if done.returncode != 0:
        raise RuntimeError(f"{args[0]} failed: {done.stderr[-500:]!r}")
    return elapsed, done


def rates(count, wall, cpu, unit):
    return f"{wall:7.2f} s  {count / wall:12,.0f} {unit}   cpu {cpu:6.2f} s  {count / cpu:12,.0f} {unit}"


def compare(count, unit, runs):
    """Runs each of `runs` (name -> function returning wall and CPU seconds) REPEATS times in
    turn and prints the median rates: on a shared machine the medians of alternating runs say
    more than one run of each."""
    walls = {name: [] for name in runs}
    cpus = {name: [] for name in runs}
    for _ in range(REPEATS):
        for name, run in runs.items():
            wall, cpu = run()
            walls[name].append(wall)
            cpus[name].append(cpu)
    print(f"  median of {REPEATS} alternating runs   wall         rate          cpu (user + system)")
    for name in runs:
        print(f"  {name:18s}  {rates(count, statistics.median(walls[name]), statistics.median(cpus[name]), unit)}")


def main():
    rows = int(sys.argv[1]) if len(sys.argv) > 1 else 1_000_000
    vorla = harness.program("vorla")
    with tempfile.TemporaryDirectory() as work:
        csv = os.path.join(work, "mixed.csv")
        make_csv(csv, rows)
        table = os.path.join(work, "mixed.vorla")

        def vorla_import():
            t, _ = timed([vorla, "import", csv, table])
            return t, timed.cpu

        def sqlite_import():
            t, _ = timed(["sqlite3", ":memory:"], input=f".mode csv\n.import {csv} t\nselect count(*) from t;\n".encode())
            return t, timed.cpu

        def pandas_read():
            # The interpreter's start and the import of pandas are timed apart and taken off.
            t0, _ = timed(["/usr/bin/python3", "-c", "import pandas"])
            c0 = timed.cpu
            t, _ = timed(["/usr/bin/python3", "-c", f"import pandas; pandas.read_csv({csv!r})"])
            return t - t0, timed.cpu - c0

        print(f"import of {rows} rows x 10 columns ({os.path.getsize(csv) / 1e6:.1f} MB; "
              "pandas without the interpreter's start)")
        compare(rows, "rows/s", {"vorla import": vorla_import, "sqlite3 .import": sqlite_import,
                                 "pandas.read_csv": pandas_read})

        # The same messages for both producers: every row's message in table order, then again
        # from row 0, as vorla stream sends them.
        count = 1_000_000
        exported = subprocess.run([vorla, "export", table, "--format", "messages"], capture_output=True,
                                  check=True).stdout.split(b"\n")[:-1]
        messages = os.path.join(work, "messages.txt")
        with open(messages, "wb") as f:
            for i in range(count):
                f.write(exported[i % len(exported)] + b"\n")

        # Each run against a fresh broker. Both producers run on librdkafka's defaults (linger.ms
        # 5, batch.num.messages 10000, queue.buffering.max.messages 100000, acks all) and wait
        # for every delivery. From standard input kcat produces one message per line.
        def produce(args, stdin=None):
            def run():
                with harness.Broker(forward=False) as broker, open(stdin or os.devnull, "rb") as source:
                    t, _ = timed([a.replace("BROKER", broker.address) for a in args], stdin=source)
                return t, timed.cpu
            return run

        print(f"stream of {count} messages to the mock broker")
        compare(count, "msg/s", {
            "vorla stream": produce([vorla, "stream", table, "--brokers", "BROKER", "--interval", "0",
                                     "--count", str(count)]),
            "kcat -P": produce(["kcat", "-P", "-b", "BROKER", "-t", harness.TOPIC], messages),
        })
        with harness.Broker(forward=False) as broker:
            _, done = timed([vorla, "stream", table, "--brokers", broker.address, "--interval", "1",
                             "--count", "10000"])
            mean = float(re.search(rb"mean interval ([0-9.]+) ms", done.stderr).group(1))
            print(f"pacing at 1 ms for 10 s: mean interval {mean:.4f} ms ({(mean - 1) * 100:+.3f} %)")


if __name__ == "__main__":
    main()
