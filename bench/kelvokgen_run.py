"""Runs kelvokgen as a process under /usr/bin/time -v against the mock broker (forwarded from
127.0.0.1:9092) and measures what the publishing loop costs. Two measurements:

  pace    the player sample at a 10 ms interval for 10 s: the interval achieved between
          messages (mean, p50, p99, max, from the CreateTime stamps read back) and the CPU
          time used.
  memory  1,000 rows from a table file of at least 1 GiB: the peak RSS, which must stay under
          64 MiB since the table is mapped, not copied.

  bench/kelvokgen_run.py pace|memory [--build DIR] [--rate MS] [--seconds S] [--rows N]
                                     [--table-bytes B]
Exit status: 0 with the figures, 1 when the memory limit is exceeded or a run fails, 2 when
port 9092 is taken by another program.
"""

import argparse
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import harness  # noqa: E402

RSS_LIMIT_KIB = 64 * 1024


class TimedGenerator:
    """kelvokgen under /usr/bin/time -v. SIGINT goes to kelvokgen itself (time ignores it)."""

    def __init__(self, workdir, rate, table):
        self.err_path = os.path.join(workdir, "time.err")
        with open(os.path.join(workdir, "kelvokgen.out"), "wb") as out, open(self.err_path, "wb") as err:
            self.proc = subprocess.Popen(["/usr/bin/time", "-v", harness.program("kelvokgen"), str(rate), table],
                                         stdout=out, stderr=err, stdin=subprocess.DEVNULL)
        self.child = harness.wait_until(self._child_pid, 10.0)
        if not self.child:
            self.stop()
            raise RuntimeError("kelvokgen did not start under /usr/bin/time")

    def _child_pid(self):
        try:
            with open(f"/proc/{self.proc.pid}/task/{self.proc.pid}/children") as children:
                pids = children.read().split()
        except FileNotFoundError:
            return None
        return int(pids[0]) if pids else None

    def interrupt(self):
        os.kill(self.child, signal.SIGINT)
        self.proc.wait(timeout=30)
        with open(self.err_path) as err:
            report = err.read()
        if self.proc.returncode != 0:
            raise RuntimeError(f"kelvokgen exited with {self.proc.returncode}:\n{report[-2000:]}")
        return report

    def stop(self):
        if self.child and self.proc.poll() is None:
            try:
                os.kill(self.child, signal.SIGKILL)
            except ProcessLookupError:
                pass
        harness.stop_process(self.proc, signal.SIGKILL)


def time_figure(report, label):
    match = re.search(rf"^\s*{re.escape(label)}: (.+)$", report, re.MULTILINE)
    return match.group(1).strip() if match else "?"


def percentile(sorted_values, fraction):
    index = min(len(sorted_values) - 1, max(0, round(fraction * (len(sorted_values) - 1))))
    return sorted_values[index]


def write_table(args, workdir, kind, *extra):
    path = os.path.join(workdir, f"{kind}.vorla")
    subprocess.run([harness.program("sample_table"), kind, path, *extra], check=True, timeout=1800)
    return path


def measure_pace(args, workdir, broker):
    table = write_table(args, workdir, "players")
    gen = TimedGenerator(workdir, args.rate, table)
    try:
        time.sleep(args.seconds)
        report = gen.interrupt()
    finally:
        gen.stop()
    stamps = [r.timestamp for r in harness.read_records(broker.address, timeout=60)]
    gaps = sorted(b - a for a, b in zip(stamps, stamps[1:]))
    if not gaps:
        raise RuntimeError("fewer than two messages published")
    user = float(time_figure(report, "User time (seconds)"))
    system = float(time_figure(report, "System time (seconds)"))
    span = (stamps[-1] - stamps[0]) / 1000.0
    print(f"pace: interval {args.rate} ms for {args.seconds} s: {len(stamps)} messages "
          f"(at most {int(args.seconds * 1000 / args.rate) + 1} possible)")
    print(f"pace: achieved interval mean {span * 1000 / len(gaps):.3f} ms, p50 {percentile(gaps, 0.5)} ms, "
          f"p99 {percentile(gaps, 0.99)} ms, max {gaps[-1]} ms (message timestamps, 1 ms resolution)")
    print(f"pace: CPU time user {user:.2f} s + system {system:.2f} s = {user + system:.2f} s "
          f"over {time_figure(report, 'Elapsed (wall clock) time (h:mm:ss or m:ss)')} wall clock "
          f"({100 * (user + system) / max(span, 1e-9):.1f}% of one core while publishing)")
    print(f"pace: peak RSS {time_figure(report, 'Maximum resident set size (kbytes)')} KiB")
    return 0


def measure_memory(args, workdir, broker):
    table = write_table(args, workdir, "big", str(args.table_bytes))
    size = os.path.getsize(table)
    gen = TimedGenerator(workdir, args.rate, table)
    try:
        reached = harness.wait_until(
            lambda: gen.proc.poll() is not None or harness.end_offset(broker.address) >= args.rows,
            args.rows * args.rate / 1000.0 * 3 + 60, interval=0.5)
        if gen.proc.poll() is not None or not reached:
            raise RuntimeError(f"{args.rows} rows were not published")
        report = gen.interrupt()
    finally:
        gen.stop()
    published = harness.end_offset(broker.address)
    rss_kib = int(time_figure(report, "Maximum resident set size (kbytes)"))
    print(f"memory: table file {size / 2**30:.2f} GiB, {published} messages published")
    print(f"memory: peak RSS {rss_kib} KiB = {rss_kib / 1024:.1f} MiB (limit 64 MiB)")
    if rss_kib >= RSS_LIMIT_KIB:
        print("memory: FAIL, peak RSS over the limit")
        return 1
    print("memory: PASS")
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("what", choices=["pace", "memory"])
    parser.add_argument("--build", default=os.environ.get("KELVOK_BUILD_DIR", "build/release"))
    parser.add_argument("--rate", type=int, default=10)
    parser.add_argument("--seconds", type=float, default=10.0)
    parser.add_argument("--rows", type=int, default=1000)
    parser.add_argument("--table-bytes", type=int, default=2**30)
    args = parser.parse_args()
    os.environ["KELVOK_BUILD_DIR"] = os.path.abspath(args.build)

    with tempfile.TemporaryDirectory() as workdir:
        broker = harness.Broker()
        try:
            broker.start()
        except harness.Broker.PortTaken as err:
            print(f"bench: {err}; not measuring", file=sys.stderr)
            return 2
        try:
            return (measure_pace if args.what == "pace" else measure_memory)(args, workdir, broker)
        finally:
            broker.stop()


if __name__ == "__main__":
    sys.exit(main())
