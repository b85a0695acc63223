"""Side-by-side figures for vorla import, in one run. The stream comparisons are in
bench/stream_compare.py.

  csv    a mixed 10-column CSV read by vorla import, by sqlite3 .import into an in-memory
         database and by pandas.read_csv: rows/s, CPU and peak RSS, medians of alternating runs,
         and vorla's wall time against the faster peer and its peak RSS against each.
  jsonl  the same rows as JSON Lines read by vorla import, by pandas.read_json(lines=True) and by
         Python's json module (json.loads per line, the dicts kept in a list): the same figures
         and vorla's wall time, CPU and peak RSS against each.
  scale  generated CSVs of about 200 MiB and 2 GiB (--sizes) imported by vorla: MB/s of input and
         peak RSS, which should not grow with the input, and a round trip: vorla export --format
         csv of the table must give the input back byte for byte (the generator writes CSV in
         export's own form for that).

  KELVOK_BUILD_DIR=build/release python3 bench/vorla_compare.py [csv|jsonl|scale ...]
      [--rows N] [--repeats N] [--sizes 200M,2G]

Python's figures leave out the interpreter's start and the import of pandas or json, timed
apart; its peak RSS includes them.
"""

import argparse
import csv as csv_module
import hashlib
import itertools
import json
import os
import random
import shutil
import subprocess
import tempfile
from decimal import Decimal

from side_by_side import harness, make_csv, medians, print_medians, timed


def python_run(imports, code):
    """A function timing `code` run by a fresh interpreter, less the interpreter's start and
    `imports`, which are timed apart and taken off."""
    def run():
        start = timed(["/usr/bin/python3", "-c", imports])
        done = timed(["/usr/bin/python3", "-c", f"{imports}\n{code}"])
        done.wall -= start.wall
        done.cpu -= start.cpu
        return done
    return run


def verdict(met):
    return "met" if met else "NOT met"


def print_against(figures, peers, goal):
    """vorla's wall time, CPU and peak RSS against each of `peers` (names in `figures`);
    `goal` is the wall-time speed-up it should reach, with a lower peak RSS."""
    v = figures["vorla import"]
    for name in peers:
        p = figures[name]
        speedup = p["wall"] / v["wall"]
        print(f"  vorla against {name}: {speedup:.2f}x faster in wall time (goal {goal}x: {verdict(speedup >= goal)}), "
              f"{p['cpu'] / v['cpu']:.2f}x less CPU, peak RSS {v['rss_kib'] / p['rss_kib']:.3f}x of its "
              f"(goal below 1: {verdict(v['rss_kib'] < p['rss_kib'])})")


def compare_csv(opts, vorla, csv, work):
    table = os.path.join(work, "mixed.vorla")
    print(f"csv: import of {opts.rows:,} rows x 10 columns ({os.path.getsize(csv) / 1e6:.1f} MB)")
    figures = medians({
        "vorla import": lambda: timed([vorla, "import", csv, table]),
        "sqlite3 .import": lambda: timed(["sqlite3", ":memory:"],
                                         input=f".mode csv\n.import {csv} t\nselect count(*) from t;\n".encode()),
        "pandas.read_csv": python_run("import pandas", f"pandas.read_csv({csv!r})"),
    }, opts.repeats)
    print_medians(opts.rows, "rows/s", figures, opts.repeats)
    peers = ("sqlite3 .import", "pandas.read_csv")
    faster = min(peers, key=lambda name: figures[name]["wall"])
    v = figures["vorla import"]
    speedup = figures[faster]["wall"] / v["wall"]
    print(f"  wall: vorla is {speedup:.2f}x faster than the faster peer, {faster} (goal 2x: {verdict(speedup >= 2)})")
    ratios = {name: v["rss_kib"] / figures[name]["rss_kib"] for name in peers}
    print("  peak RSS: " + ", ".join(f"vorla / {name} {ratio:.2f}" for name, ratio in ratios.items())
          + f" (goal below 1 for both: {verdict(max(ratios.values()) < 1)})")


# The columns of make_csv's rows as JSON values: numbers stay numbers, an empty field is a null.
JSON_NUMBERS = {"id", "count", "big", "price", "ratio", "flag"}


def write_jsonl(csv, path):
    """Writes the rows of `csv` (make_csv's) as JSON Lines, one object per row."""
    with open(csv, newline="") as source, open(path, "w") as out:
        for row in csv_module.DictReader(source):
            out.write(json.dumps({name: None if value == "" else json.loads(value) if name in JSON_NUMBERS else value
                                  for name, value in row.items()}, separators=(",", ":")) + "\n")


def compare_jsonl(opts, vorla, csv, work):
    jsonl = os.path.join(work, "mixed.jsonl")
    write_jsonl(csv, jsonl)
    table = os.path.join(work, "mixed-jsonl.vorla")
    print(f"jsonl: import of the same {opts.rows:,} rows as JSON Lines ({os.path.getsize(jsonl) / 1e6:.1f} MB)")
    loop = ("rows = []\n"
            f"with open({jsonl!r}) as f:\n"
            "    for line in f:\n"
            "        rows.append(json.loads(line))")
    figures = medians({
        "vorla import": lambda: timed([vorla, "import", jsonl, table]),
        "pandas.read_json": python_run("import pandas", f"pandas.read_json({jsonl!r}, lines=True)"),
        "json.loads per line": python_run("import json", loop),
    }, opts.repeats)
    print_medians(opts.rows, "rows/s", figures, opts.repeats)
    print_against(figures, ("pandas.read_json", "json.loads per line"), goal=5)


def shortest_number(value):
    """`value` as std::to_chars writes a double in its shortest form, which is how export writes
    numbers: the fewest digits that read back to it, in fixed notation unless the scientific one
    is shorter."""
    if value == 0:
        return "0"
    sign, digits, exponent = Decimal(repr(value)).normalize().as_tuple()
    digits = "".join(map(str, digits))
    n = len(digits)
    if exponent >= 0:
        fixed = digits + "0" * exponent
    elif -exponent < n:
        fixed = f"{digits[:n + exponent]}.{digits[n + exponent:]}"
    else:
        fixed = "0." + "0" * (-exponent - n) + digits
    power = exponent + n - 1
    scientific = f"{digits[0]}{'.' + digits[1:] if n > 1 else ''}e{'-' if power < 0 else '+'}{abs(power):02d}"
    return ("-" if sign else "") + (fixed if len(fixed) <= len(scientific) else scientific)


def csv_field(text):
    """`text` as a CSV field the way export writes it: quoted only when it is empty (an empty
    unquoted field is a null) or holds a comma, a quote, CR or LF."""
    if text == "" or any(c in text for c in ',"\r\n'):
        return '"' + text.replace('"', '""') + '"'
    return text


CANONICAL_HEADER = "id,qty,amount,price,ratio,name,note,when,city,flag\n"
NAMES = ["alpha", "beta", "gamma", "delta, with comma", 'say "hi"', "two\nlines", "tab\there", "",
         "épsilon", "zeta-9", "  padded  ", "a,b,c"]
NOTES = ["late delivery", "paid in full", "see ticket 4411", "returned, refunded", "quoted \"as is\"",
         "multi\nline\nnote", "crlf\r\nnote", "ok"]


def canonical_rest(rnd):
    """The fields after the id of one generated row, in export's form, with its line end; about
    one field in twenty is empty (a null)."""
    def maybe(field, share):
        return "" if rnd.random() < share else field
    price = shortest_number(rnd.randint(0, 9_999_999) / 100)
    ratio = shortest_number(rnd.random() * 10.0 ** rnd.randint(-7, 4))
    when = (f"20{rnd.randint(10, 29)}-{rnd.randint(1, 12):02d}-{rnd.randint(1, 28):02d} "
            f"{rnd.randint(0, 23):02d}:{rnd.randint(0, 59):02d}:{rnd.randint(0, 59):02d}")
    fields = [maybe(str(rnd.randint(-100_000, 100_000)), 0.05), str(rnd.randint(-10**15, 10**15)),
              maybe(price, 0.03), ratio, csv_field(rnd.choice(NAMES)), maybe(csv_field(rnd.choice(NOTES)), 0.3),
              maybe(when, 0.04), f"city{rnd.randint(0, 4999)}", maybe(str(rnd.randint(0, 1)), 0.1)]
    return ",".join(fields) + "\n"


def make_canonical_csv(path, target_bytes, block_rows=20_000, blocks=8):
    """Writes a CSV of at least `target_bytes` in the very form vorla export writes it: a few
    blocks of generated rows written over and over, each row with its own id. Returns the rows."""
    rnd = random.Random(11)
    made = [[canonical_rest(rnd) for _ in range(block_rows)] for _ in range(blocks)]
    rows = 0
    with open(path, "w", newline="", encoding="utf-8") as out:
        out.write(CANONICAL_HEADER)
        for block in itertools.cycle(made):
            out.write("".join(f"{rows + i},{rest}" for i, rest in enumerate(block)))
            rows += block_rows
            if out.tell() >= target_bytes:
                return rows


def sha256_of_stream(stream, chunk=1 << 20):
    digest = hashlib.sha256()
    while data := stream.read(chunk):
        digest.update(data)
    return digest.hexdigest()


def first_difference(vorla, table, csv):
    """The first line where export of `table` and the file `csv` differ: (number, export's, file's)."""
    with subprocess.Popen([vorla, "export", "--format", "csv", table], stdout=subprocess.PIPE) as export, \
            open(csv, "rb") as source:
        for number, (ours, theirs) in enumerate(itertools.zip_longest(export.stdout, source), 1):
            if ours != theirs:
                export.kill()
                return number, ours, theirs
        return None


def round_trip(vorla, table, csv):
    """Whether vorla export --format csv of `table` is `csv` byte for byte; prints the first
    differing line when not. Returns (same, seconds of the export)."""
    with open(csv, "rb") as source:
        expected = sha256_of_stream(source)
    with tempfile.NamedTemporaryFile("r") as report:
        with subprocess.Popen(["/usr/bin/time", "-o", report.name, "-f", "%e",
                               vorla, "export", "--format", "csv", table], stdout=subprocess.PIPE) as export:
            got = sha256_of_stream(export.stdout)
        if export.returncode != 0:
            raise RuntimeError(f"vorla export failed ({export.returncode})")
        seconds = float(report.read().split()[-1])
    if got != expected:
        difference = first_difference(vorla, table, csv)
        if difference:
            number, ours, theirs = difference
            print(f"    first difference at line {number}: export {ours!r}, input {theirs!r}")
    return got == expected, seconds


def parse_size(text):
    units = {"K": 2**10, "M": 2**20, "G": 2**30}
    return int(float(text[:-1]) * units[text[-1].upper()]) if text[-1].upper() in units else int(text)


def measure_scale(opts, vorla):
    sizes = [parse_size(s) for s in opts.sizes.split(",")]
    # Room for the input, the table beside it and some slack.
    with tempfile.TemporaryDirectory(dir="/tmp") as work:
        free = shutil.disk_usage(work).free
        print(f"scale: vorla import of generated CSVs ({os.cpu_count()} cores, {free / 2**30:.1f} GiB free in /tmp, "
              f"load average {os.getloadavg()[0]:.2f})")
        print("  input            rows         wall      MB/s        cpu   peak RSS    export   round trip")
        for size in sizes:
            if free < 3 * size:
                print(f"  {size / 2**20:8.0f} MiB  skipped: needs {3 * size / 2**30:.1f} GiB free in /tmp")
                continue
            csv = os.path.join(work, "scale.csv")
            table = os.path.join(work, "scale.vorla")
            rows = make_canonical_csv(csv, size)
            actual = os.path.getsize(csv)
            run = timed([vorla, "import", csv, table])
            same, export_seconds = round_trip(vorla, table, csv)
            print(f"  {actual / 2**20:8.0f} MiB {rows:12,}  {run.wall:7.2f} s  {actual / 1e6 / run.wall:7.1f}  "
                  f"{run.cpu:7.2f} s  {run.rss_kib / 1024:6.1f} MiB  {export_seconds:6.2f} s   "
                  f"{'OK' if same else 'FAIL'}")
            os.remove(csv)
            os.remove(table)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("parts", nargs="*", help="csv, jsonl, scale (default: all)")
    parser.add_argument("--rows", type=int, default=1_000_000, help="rows of the csv and jsonl parts")
    parser.add_argument("--repeats", type=int, default=5, help="alternating runs of the csv and jsonl parts")
    parser.add_argument("--sizes", default="200M,2G", help="input sizes of the scale part (K, M, G: binary units)")
    opts = parser.parse_args()
    known = ["csv", "jsonl", "scale"]
    parts = opts.parts or known
    if set(parts) - set(known):
        parser.error(f"unknown part in {parts}: expected one of {', '.join(known)}")
    vorla = harness.program("vorla")
    print(f"load average {' '.join(f'{x:.2f}' for x in os.getloadavg())}, {os.cpu_count()} cores")
    if "csv" in parts or "jsonl" in parts:
        with tempfile.TemporaryDirectory() as work:
            csv = os.path.join(work, "mixed.csv")
            make_csv(csv, opts.rows)
            if "csv" in parts:
                compare_csv(opts, vorla, csv, work)
            if "jsonl" in parts:
                compare_jsonl(opts, vorla, csv, work)
    if "scale" in parts:
        measure_scale(opts, vorla)


if __name__ == "__main__":
    main()
