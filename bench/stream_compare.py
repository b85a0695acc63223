"""Side-by-side figures for vorla stream, in one run, each producer against a fresh mock broker.

  formats  unpaced vorla stream in each payload format next to kcat -P sending the very same
           lines and next to the floor (bench/produce_floor: the producer library handed
           ready-made payloads of the sizes of the first 100,000 lines, in turn): msg/s, CPU
           per message and peak RSS, medians of alternating runs. Also the floor handed those
           lines' own bytes as vorla hands its payloads (copied in one pass, kept when looping):
           what sending these messages costs without encoding them.
  rates    --rate 1k, 10k, 100k msg/s and unpaced: the rate achieved between the first and the
           last hand-over against the rate asked, and the lateness p50/p99 of the paced runs.
  memory   peak RSS of an unpaced looping run over a table file of about 1 GiB.
  cluster  unpaced runs against a cluster of three brokers and six partitions: one instance and
           two (--instance 0/2 and 1/2 at once, wall until the last ends, CPU added up), each
           with idempotence on (vorla's default) and off: msg/s and what idempotence costs.

  KELVOK_BUILD_DIR=build/release python3 bench/stream_compare.py [formats|rates|memory ...]
      [--rows N] [--count N] [--repeats N] [--seconds S]

All producers run on the producer library's defaults (linger.ms 5, batch.num.messages 10000,
queue.buffering.max.messages 100000, acks all) plus enable.idempotence=true, which vorla sets by
default and the others are given, and all wait for every delivery. An unpaced vorla stream also
sets linger.ms=50: the floor is given it too, being the library with vorla's settings; kcat runs
on its own defaults, as a new user runs it, and once more with vorla's settings (kcat -P tuned)
for a like-for-like view. vorla and the floor both run on mimalloc's heap; kcat on the C
library's, as Debian ships it.
"""

import argparse
import json
import os
import re
import statistics
import subprocess
import tempfile
import time

from side_by_side import harness, make_csv, medians, print_medians, timed, timed_together

IDEMPOTENT = ["-X", "enable.idempotence=true"]  # vorla stream's default, given to the others
UNPACED = [*IDEMPOTENT, "-X", "linger.ms=50"]  # an unpaced vorla stream's settings
FORMATS = {"messages": "messages", "json": "jsonl", "csv": "csv"}  # stream format -> export format
FLOOR_ROWS = 100_000  # the floor's payload sizes: those of the table's first rows


def export_lines(vorla, table, export_format):
    """The payload of every row in table order, as export writes them (csv: without its header)."""
    out = subprocess.run([vorla, "export", table, "--format", export_format], capture_output=True,
                         check=True).stdout.split(b"\n")[:-1]
    return out[1:] if export_format == "csv" else out


def against_fresh_broker(args):
    """A run of `args` (BROKER standing for the broker's address) against a new mock broker."""
    def run(stdin=None):
        with harness.Broker(forward=False) as broker, open(stdin or os.devnull, "rb") as source:
            return timed([a.replace("BROKER", broker.address) for a in args], stdin=source)
    return run


def compare_formats(opts, vorla, table, work):
    floor = os.path.join(harness.build_dir(), "bench", "produce_floor")
    count = opts.count
    passes = "looping, rows encoded once" if count > opts.rows else "one pass, every row encoded"
    print(f"unpaced stream of {count:,} messages from a {opts.rows:,}-row table ({passes}), "
          "vorla vs kcat -P vs the floor")
    for stream_format, export_format in FORMATS.items():
        rows = export_lines(vorla, table, export_format)
        # kcat reads every message from a file; the floor reads the sizes of the first rows and
        # cycles through them, so that reading them adds little to what it measures.
        messages = os.path.join(work, f"{stream_format}.all")
        with open(messages, "wb") as f:
            for i in range(count):
                f.write(rows[i % len(rows)] + b"\n")
        once = os.path.join(work, f"{stream_format}.rows")
        with open(once, "wb") as f:
            f.write(b"".join(r + b"\n" for r in rows[:FLOOR_ROWS]))
        mean_bytes = sum(map(len, rows)) / len(rows)
        vorla_run = against_fresh_broker([vorla, "stream", table, "--brokers", "BROKER", "--interval", "0",
                                          "--format", stream_format, "--count", str(count)])
        kcat_run = against_fresh_broker(["kcat", "-P", "-b", "BROKER", "-t", harness.TOPIC, *IDEMPOTENT])
        tuned_kcat_run = against_fresh_broker(["kcat", "-P", "-b", "BROKER", "-t", harness.TOPIC, *UNPACED])
        floor_run = against_fresh_broker([floor, "BROKER", harness.TOPIC, once, str(count), *UNPACED])
        # vorla has the library copy a payload it encoded for one send, and not one it keeps for reuse.
        own_payloads = ["--own", "--copy"] if count <= opts.rows else ["--own"]
        own_floor_run = against_fresh_broker([floor, *own_payloads, "BROKER", harness.TOPIC, once, str(count),
                                              *UNPACED])
        figures = medians({"vorla stream": vorla_run, "kcat -P": lambda: kcat_run(messages),
                           "kcat -P tuned": lambda: tuned_kcat_run(messages), "floor": floor_run,
                           "floor, real payloads": own_floor_run}, opts.repeats)
        print(f"--format {stream_format} (mean payload {mean_bytes:.0f} bytes)")
        print_medians(count, "msg/s", figures, opts.repeats)
        v, k, t, f, r = (figures[n] for n in ("vorla stream", "kcat -P", "kcat -P tuned", "floor",
                                              "floor, real payloads"))
        print(f"  vorla / kcat: rate {k['wall'] / v['wall']:.2f}x, CPU {v['cpu'] / k['cpu']:.2f}x;   "
              f"vorla / kcat tuned: rate {t['wall'] / v['wall']:.2f}x, CPU {v['cpu'] / t['cpu']:.2f}x")
        print(f"  CPU per message: vorla {v['cpu'] / count * 1e9:.0f} ns, kcat {k['cpu'] / count * 1e9:.0f} ns, "
              f"floor {f['cpu'] / count * 1e9:.0f} ns;   vorla / floor {v['cpu'] / f['cpu']:.2f}x, "
              f"kcat / floor {k['cpu'] / f['cpu']:.2f}x")
        print(f"  real payloads: floor {r['cpu'] / count * 1e9:.0f} ns per message, {r['cpu'] / f['cpu']:.2f}x the "
              f"floor;   vorla / that {v['cpu'] / r['cpu']:.2f}x (what encoding adds)")


def stream_stats(vorla, table, broker, extra, work):
    """Runs vorla stream with `extra` options; returns its --stats figures plus the rate it
    achieved between its first and its last hand-over."""
    stats = os.path.join(work, "stats.json")
    timed([vorla, "stream", table, "--brokers", broker, "--stats", stats, *extra])
    with open(stats) as f:
        figures = json.load(f)
    figures["achieved"] = (figures["sent"] - 1) / figures["sending_seconds"]
    return figures


def compare_rates(opts, vorla, table, work):
    print(f"pacing: each rate for {opts.seconds} s, median of {opts.repeats} runs (achieved: between the first "
          "and the last hand-over)")
    print("  asked msg/s      achieved msg/s    error     lateness p50    p99       max      (spread of achieved)")
    for rate in (1000, 10_000, 100_000, None):
        taken = []
        for _ in range(opts.repeats):
            with harness.Broker(forward=False) as broker:
                if rate is None:
                    extra = ["--interval", "0", "--count", str(opts.count)]
                else:
                    extra = ["--rate", str(rate), "--count", str(int(rate * opts.seconds))]
                taken.append(stream_stats(vorla, table, broker.address, extra, work))
        achieved = statistics.median(t["achieved"] for t in taken)
        spread = f"{min(t['achieved'] for t in taken):,.0f} .. {max(t['achieved'] for t in taken):,.0f}"
        if rate is None:
            print(f"  {'unpaced':>11s}  {achieved:16,.0f}  {'':>8s}  {'(no schedule)':>36s}  ({spread})")
            continue
        late = {k: statistics.median(t["lateness_ms"][k] for t in taken) for k in ("p50", "p99", "max")}
        print(f"  {rate:11,d}  {achieved:16,.1f}  {(achieved / rate - 1) * 100:+7.3f} %  {late['p50']:8.3f} ms"
              f"  {late['p99']:7.3f} ms  {late['max']:7.3f} ms  ({spread})")


def sampled_peaks_kib(proc):
    """Samples the process's peak RSS (VmHWM) and its anonymous resident memory (its heap, not
    the table file's pages that the kernel maps and may drop) every 20 ms until it ends; returns
    the last peak RSS and the largest anonymous sample."""
    peaks = {"VmHWM:": 0, "RssAnon:": 0}
    while proc.poll() is None:
        try:
            with open(f"/proc/{proc.pid}/status") as status:
                for line in status:
                    name = line.split(maxsplit=1)[0]
                    if name in peaks:
                        peaks[name] = max(peaks[name], int(line.split()[1]))
        except (FileNotFoundError, ProcessLookupError):
            break
        time.sleep(0.02)
    return peaks["VmHWM:"], peaks["RssAnon:"]


def measure_memory(opts, vorla, work):
    table = os.path.join(work, "big.vorla")
    subprocess.run([harness.program("sample_table"), "big", table, str(2**30)], check=True, timeout=1800)
    rows = int(re.search(rb"rows: (\d+)", subprocess.run([vorla, "info", table], capture_output=True,
                                                          check=True).stdout).group(1))
    print(f"memory: unpaced runs over a {os.path.getsize(table) / 2**30:.2f} GiB table of {rows:,} rows "
          "(peak RSS counts the table's mapped pages as they are read; sampled every 20 ms)")
    # One pass sends every row once and keeps nothing; a run past the table's end keeps encoded
    # rows for reuse, up to its cap.
    for count, what in ((opts.count, "one pass"), (rows + opts.count, "past the end, reusing rows")):
        with harness.Broker(forward=False) as broker:
            start = time.monotonic()
            proc = subprocess.Popen([vorla, "stream", table, "--brokers", broker.address, "--interval", "0",
                                     "--count", str(count)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            rss, anonymous = sampled_peaks_kib(proc)
            if proc.wait() != 0:
                raise RuntimeError(f"vorla stream failed ({proc.returncode})")
        print(f"  {count:>12,} messages ({what}): {time.monotonic() - start:6.2f} s, peak RSS {rss / 1024:7.1f} MiB, "
              f"peak anonymous {anonymous / 1024:6.1f} MiB")


def compare_cluster(opts, vorla, table):
    cluster = ["--brokers", "3", "--partitions", "6", "--replication", "3"]

    def run(instances, idempotent):
        def one():
            with harness.Broker(forward=False, args=cluster) as broker:
                return timed_together([
                    [vorla, "stream", table, "--brokers", broker.address, "--interval", "0", "--count", str(opts.count),
                     "--instance", f"{i}/{instances}", *([] if idempotent else ["-X", "enable.idempotence=false"])]
                    for i in range(instances)])
        return one

    print(f"unpaced stream of {opts.count:,} messages in all to 3 brokers, 6 partitions (instances run at once)")
    runs = {f"{n} instance{'s' if n > 1 else ''}, idempotence {'on' if on else 'off'}": run(n, on)
            for n in (1, 2) for on in (True, False)}
    figures = medians(runs, opts.repeats)
    print_medians(opts.count, "msg/s", figures, opts.repeats)
    for n in (1, 2):
        on = figures[f"{n} instance{'s' if n > 1 else ''}, idempotence on"]
        off = figures[f"{n} instance{'s' if n > 1 else ''}, idempotence off"]
        print(f"  {n} instance{'s' if n > 1 else ''}: idempotence costs {on['wall'] / off['wall']:.2f}x wall, "
              f"{on['cpu'] / off['cpu']:.2f}x CPU")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("parts", nargs="*", help="formats, rates, memory, cluster (default: all)")
    parser.add_argument("--rows", type=int, default=100_000, help="rows of the mixed table")
    parser.add_argument("--count", type=int, default=1_000_000, help="messages of each unpaced run")
    parser.add_argument("--repeats", type=int, default=5)
    parser.add_argument("--seconds", type=float, default=5.0, help="length of each paced run")
    opts = parser.parse_args()
    known = ["formats", "rates", "memory", "cluster"]
    parts = opts.parts or known
    if set(parts) - set(known):
        parser.error(f"unknown part in {parts}: expected one of {', '.join(known)}")
    vorla = harness.program("vorla")
    with tempfile.TemporaryDirectory() as work:
        csv = os.path.join(work, "mixed.csv")
        make_csv(csv, opts.rows)
        table = os.path.join(work, "mixed.vorla")
        subprocess.run([vorla, "import", csv, table], check=True, capture_output=True)
        if "formats" in parts:
            compare_formats(opts, vorla, table, work)
        if "rates" in parts:
            compare_rates(opts, vorla, table, work)
        if "memory" in parts:
            measure_memory(opts, vorla, work)
        if "cluster" in parts:
            compare_cluster(opts, vorla, table)


if __name__ == "__main__":
    main()
