"""Two builds of vorla side by side, in one run: the same whole runs with each, taken in turn, so
that a change that should cost nothing (a reorganisation, a cleaner loop) is shown to cost
nothing. For each job it prints both builds' medians of CPU (user + system) and wall seconds, the
spread (smallest to largest) of each, and the new build's CPU as a ratio of the old one's.

  import   a mixed CSV of --rows rows into a table file (both cores);
  export   that table as CSV and as JSON Lines to /dev/null;
  stream   unpaced to a fresh mock broker, each payload format: one pass over the table (every
           row encoded), and --count messages looping (rows encoded once, then reused).

  KELVOK_BUILD_DIR=build/release python3 bench/builds_compare.py OLD_DIR NEW_DIR
      [--rows N] [--count N] [--repeats N] [jobs...]

OLD_DIR and NEW_DIR each hold a `vorla`; the mock broker is KELVOK_BUILD_DIR's.
"""

import argparse
import os
import statistics
import tempfile

from side_by_side import harness, make_csv, timed


def jobs_of(opts, work):
    csv_path = os.path.join(work, "mixed.csv")
    make_csv(csv_path, opts.rows)
    table = os.path.join(work, "mixed.vorla")

    def importing(vorla):
        return timed([vorla, "import", csv_path, os.path.join(work, "out.vorla"), "--name", "mixed"])

    def exporting(fmt):
        return lambda vorla: timed([vorla, "export", table, "--format", fmt])

    def streaming(fmt, count):
        def run(vorla):
            with harness.Broker(forward=False) as broker:
                return timed([vorla, "stream", table, "--brokers", broker.address, "--interval", "0",
                              "--format", fmt, "--count", str(count)])
        return run

    jobs = {"import": {"import csv": importing}, "export": {}, "stream": {}}
    for fmt in ("csv", "jsonl"):
        jobs["export"][f"export {fmt}"] = exporting(fmt)
    for fmt in ("messages", "json", "csv"):
        jobs["stream"][f"stream {fmt}, one pass"] = streaming(fmt, opts.rows)
        jobs["stream"][f"stream {fmt}, {opts.count:,} looping"] = streaming(fmt, opts.count)
    return table, csv_path, jobs


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("old", help="folder of the old build's vorla")
    parser.add_argument("new", help="folder of the new build's vorla")
    parser.add_argument("jobs", nargs="*", help="import, export, stream (default: all)")
    parser.add_argument("--rows", type=int, default=200_000, help="rows of the mixed table")
    parser.add_argument("--count", type=int, default=1_000_000, help="messages of each looping stream")
    parser.add_argument("--repeats", type=int, default=5)
    opts = parser.parse_args()
    builds = {"old": os.path.join(opts.old, "vorla"), "new": os.path.join(opts.new, "vorla")}
    with tempfile.TemporaryDirectory() as work:
        table, csv_path, jobs = jobs_of(opts, work)
        # Every job reads the same table, made once by the old build.
        timed([builds["old"], "import", csv_path, table, "--name", "mixed"])
        print(f"{opts.rows:,}-row mixed table ({os.path.getsize(csv_path) / 2**20:.1f} MiB of CSV); "
              f"median of {opts.repeats} runs taken in turn, [smallest .. largest]")
        print(f"  {'job':34s} {'old cpu':>22s} {'new cpu':>22s}  {'new/old cpu':>11s}  {'old wall':>8s} {'new wall':>8s}")
        for part in opts.jobs or ["import", "export", "stream"]:
            for name, job in jobs[part].items():
                taken = {build: [] for build in builds}
                for _ in range(opts.repeats):
                    for build, vorla in builds.items():
                        taken[build].append(job(vorla))
                cpu = {b: [r.cpu for r in runs] for b, runs in taken.items()}
                wall = {b: statistics.median(r.wall for r in runs) for b, runs in taken.items()}

                def shown(values):
                    return f"{statistics.median(values):6.2f} [{min(values):5.2f} .. {max(values):5.2f}]"
                ratio = statistics.median(cpu["new"]) / statistics.median(cpu["old"])
                print(f"  {name:34s} {shown(cpu['old']):>22s} {shown(cpu['new']):>22s}  {ratio:10.3f}x  "
                      f"{wall['old']:7.2f}s {wall['new']:7.2f}s")


if __name__ == "__main__":
    main()
