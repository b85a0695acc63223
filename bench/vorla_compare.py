"""Side-by-side figures for vorla import, in one run: a mixed 10-column CSV read by vorla
import, by sqlite3 .import into an in-memory database and by pandas.read_csv. The stream
comparisons are in bench/stream_compare.py.

  KELVOK_BUILD_DIR=build/release python3 bench/vorla_compare.py [rows]
"""

import os
import sys
import tempfile

from side_by_side import harness, make_csv, medians, print_medians, timed


def main():
    rows = int(sys.argv[1]) if len(sys.argv) > 1 else 1_000_000
    vorla = harness.program("vorla")
    with tempfile.TemporaryDirectory() as work:
        csv = os.path.join(work, "mixed.csv")
        make_csv(csv, rows)
        table = os.path.join(work, "mixed.vorla")

        def pandas_read():
            # The interpreter's start and the import of pandas are timed apart and taken off.
            start = timed(["/usr/bin/python3", "-c", "import pandas"])
            run = timed(["/usr/bin/python3", "-c", f"import pandas; pandas.read_csv({csv!r})"])
            run.wall -= start.wall
            run.cpu -= start.cpu
            return run

        print(f"import of {rows} rows x 10 columns ({os.path.getsize(csv) / 1e6:.1f} MB; "
              "pandas without the interpreter's start)")
        figures = medians({
            "vorla import": lambda: timed([vorla, "import", csv, table]),
            "sqlite3 .import": lambda: timed(["sqlite3", ":memory:"],
                                             input=f".mode csv\n.import {csv} t\nselect count(*) from t;\n".encode()),
            "pandas.read_csv": pandas_read,
        })
        print_medians(rows, "rows/s", figures)


if __name__ == "__main__":
    main()
