"""What the side-by-side comparisons share: the mixed 10-column CSV they run on, timing of
whole processes (wall, CPU and peak RSS) and medians of alternating runs.

On a shared machine the medians of runs taken in turn say more than one run of each, and the
CPU seconds more than the wall clock."""

import os
import random
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import harness  # noqa: E402,F401  (re-exported for the scripts)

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


class Run:
    """One finished process: wall and CPU (user + system) seconds, peak RSS in KiB, its output."""

    def __init__(self, wall, cpu, rss_kib, done):
        self.wall = wall
        self.cpu = cpu
        self.rss_kib = rss_kib
        self.stdout = done.stdout
        self.stderr = done.stderr


def timed(args, **kwargs):
    """Runs `args` under /usr/bin/time, which reports the process's own figures (and not those
    of whatever else ran before it). Raises when the process fails."""
    with tempfile.NamedTemporaryFile("r") as report:
        done = subprocess.run(["/usr/bin/time", "-o", report.name, "-f", "%e %U %S %M", *args],
                              capture_output=True, **kwargs)
        if done.returncode != 0:
            raise RuntimeError(f"{args[0]} failed ({done.returncode}): {done.stderr[-800:]!r}")
        wall, user, system, rss = report.read().split()[-4:]
    return Run(float(wall), float(user) + float(system), int(rss), done)


def timed_together(commands):
    """Runs `commands` at once, each under /usr/bin/time; returns one Run for the lot: the wall
    time until the last ends, their CPU seconds added up and the largest peak RSS. Raises when
    any fails."""
    reports = [tempfile.NamedTemporaryFile("r") for _ in commands]
    try:
        procs = [subprocess.Popen(["/usr/bin/time", "-o", report.name, "-f", "%e %U %S %M", *args],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
                 for report, args in zip(reports, commands)]
        errors = [proc.communicate()[1] for proc in procs]
        for proc, err in zip(procs, errors):
            if proc.returncode != 0:
                raise RuntimeError(f"failed ({proc.returncode}): {err[-800:]!r}")
        figures = [report.read().split()[-4:] for report in reports]
    finally:
        for report in reports:
            report.close()
    done = subprocess.CompletedProcess(commands, 0, b"", b"".join(errors))
    return Run(max(float(f[0]) for f in figures), sum(float(f[1]) + float(f[2]) for f in figures),
               max(int(f[3]) for f in figures), done)


def medians(runs, repeats=REPEATS):
    """Runs each of `runs` (name -> function returning a Run) `repeats` times in turn; returns
    name -> dict of the median wall, cpu and rss_kib."""
    taken = {name: [] for name in runs}
    for _ in range(repeats):
        for name, run in runs.items():
            taken[name].append(run())
    return {name: {figure: statistics.median(getattr(r, figure) for r in done)
                   for figure in ("wall", "cpu", "rss_kib")}
            for name, done in taken.items()}


def print_medians(count, unit, figures, repeats=REPEATS):
    print(f"  median of {repeats} alternating runs   wall         rate           cpu (user + system)"
          "       peak RSS")
    for name, f in figures.items():
        print(f"  {name:22s} {f['wall']:7.2f} s  {count / f['wall']:12,.0f} {unit}   cpu {f['cpu']:6.2f} s"
              f"  {count / f['cpu']:12,.0f} {unit}  {f['rss_kib'] / 1024:7.1f} MiB")
