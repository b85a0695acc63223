"""Side-by-side figures for vorla stream, in one run, each producer against a fresh mock broker.

  formats  unpaced vorla stream in each payload format next to kcat -P sending the very same
           lines and next to the floor (bench/produce_floor: the producer library handed those
           lines ready-made): msg/s, CPU per message and peak RSS, medians of alternating runs.
  rates    --rate 1k, 10k, 100k msg/s and unpaced: the rate achieved between the first and the
           last hand-over against the rate asked, and the lateness p50/p99 of the paced runs.
  memory   peak RSS of an unpaced looping run over a table file of about 1 GiB.

  KELVOK_BUILD_DIR=build/release python3 bench/stream_compare.py [formats|rates|memory ...]
      [--rows N] [--count N] [--repeats N] [--seconds S]

All producers run on the producer library's defaults (linger.ms 5, batch.num.messages 10000,
queue.buffering.max.messages 100000, acks all) and wait for every delivery.
"""

import argparse
import json
import os
import statistics
import subprocess
import tempfile

from side_by_side import harness, make_csv, medians, print_medians, timed

FORMATS = {"messages": "messages", "json": "jsonl", "csv": "csv"}  # stream format -> export format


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
    print(f"unpaced stream of {count:,} messages from a {opts.rows:,}-row table (looping), "
          "vorla vs kcat -P vs the floor")
    for stream_format, export_format in FORMATS.items():
        rows = export_lines(vorla, table, export_format)
        # kcat reads every message from a file; the floor reads the rows once and loops.
        messages = os.path.join(work, f"{stream_format}.all")
        with open(messages, "wb") as f:
            for i in range(count):
                f.write(rows[i % len(rows)] + b"\n")
        once = os.path.join(work, f"{stream_format}.rows")
        with open(once, "wb") as f:
            f.write(b"".join(r + b"\n" for r in rows))
        mean_bytes = sum(map(len, rows)) / len(rows)
        vorla_run = against_fresh_broker([vorla, "stream", table, "--brokers", "BROKER", "--interval", "0",
                                          "--format", stream_format, "--count", str(count)])
        kcat_run = against_fresh_broker(["kcat", "-P", "-b", "BROKER", "-t", harness.TOPIC])
        floor_run = against_fresh_broker([floor, "BROKER", harness.TOPIC, once, str(count)])
        figures = medians({"vorla stream": vorla_run, "kcat -P": lambda: kcat_run(messages),
                           "floor": floor_run}, opts.repeats)
        print(f"--format {stream_format} (mean payload {mean_bytes:.0f} bytes)")
        print_medians(count, "msg/s", figures, opts.repeats)
        v, k, f = (figures[n] for n in ("vorla stream", "kcat -P", "floor"))
        print(f"  vorla / kcat: rate {k['wall'] / v['wall']:.2f}x, CPU {v['cpu'] / k['cpu']:.2f}x;   "
              f"CPU per message: vorla {v['cpu'] / count * 1e9:.0f} ns, kcat {k['cpu'] / count * 1e9:.0f} ns, "
              f"floor {f['cpu'] / count * 1e9:.0f} ns;   vorla / floor {v['cpu'] / f['cpu']:.2f}x, "
              f"kcat / floor {k['cpu'] / f['cpu']:.2f}x")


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


def measure_memory(opts, vorla, work):
    table = os.path.join(work, "big.vorla")
    subprocess.run([harness.program("sample_table"), "big", table, str(2**30)], check=True, timeout=1800)
    with harness.Broker(forward=False) as broker:
        run = timed([vorla, "stream", table, "--brokers", broker.address, "--interval", "0",
                     "--count", str(opts.count)])
    print(f"memory: unpaced run of {opts.count:,} messages over a {os.path.getsize(table) / 2**30:.2f} GiB table: "
          f"peak RSS {run.rss_kib / 1024:.1f} MiB")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("parts", nargs="*", help="formats, rates, memory (default: all)")
    parser.add_argument("--rows", type=int, default=100_000, help="rows of the mixed table")
    parser.add_argument("--count", type=int, default=1_000_000, help="messages of each unpaced run")
    parser.add_argument("--repeats", type=int, default=5)
    parser.add_argument("--seconds", type=float, default=5.0, help="length of each paced run")
    opts = parser.parse_args()
    parts = opts.parts or ["formats", "rates", "memory"]
    if set(parts) - {"formats", "rates", "memory"}:
        parser.error(f"unknown part in {parts}: expected formats, rates or memory")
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


if __name__ == "__main__":
    main()
