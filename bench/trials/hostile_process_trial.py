#!/usr/bin/env python3
"""The processor time of whole lorewick-convert processes on the hostile texts.

The in-process benchmark (bench_converters_scaling_bench --hostile-table) times the
conversion alone; a note converted by the scripts costs a whole process: start-up,
reading, conversion, writing and exit. This trial writes each hostile family's text
at 100 KiB to a file (bench_converters_scaling_bench --hostile-dump), converts it
with lorewick-convert in every language, each process on one core of its own, a few
times, and prints the least, the median and the most user + system time of the
process (getrusage of the child), the costliest first, after the same for an empty
note (what starting the program costs).

    bench/trials/hostile_process_trial.py [--core 6] [--runs 5] [--language zephyl]
        [--family 'run of "@'] [--over 0.05] [--screen 0.03] [--build build]

With --screen, a family whose first process costs less than that runs only once
(its three figures are that one run): the whole table is then a few minutes.

Pick a core nothing else runs on: the figures are the process's own processor time,
but a busy core still slows it through caches and frequency. Only the standard
library.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

LANGUAGES = ["markdown", "markdownextra", "multimarkdown", "textile", "wikitext", "bbcode",
             "zephyl"]


def process_seconds(program, language, note_path, environment):
    """The user + system seconds of one conversion process, and its exit status."""
    with open(note_path, "rb") as note:
        child = subprocess.Popen([program, language], stdin=note, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL, env=environment)
        _, status, usage = os.wait4(child.pid, 0)
        # The status is already reaped: tell Popen so it does not wait again.
        child.returncode = os.waitstatus_to_exitcode(status)
    return usage.ru_utime + usage.ru_stime, child.returncode


def measure(program, language, note_path, runs, environment, screen=0.0):
    """(least, median, most) seconds of `runs` processes, and the exit statuses seen;
    a single run when the first costs less than `screen`."""
    seconds = []
    statuses = set()
    for _ in range(runs):
        spent, status = process_seconds(program, language, note_path, environment)
        seconds.append(spent)
        statuses.add(status)
        if spent < screen:
            break
    return min(seconds), statistics.median(seconds), max(seconds), statuses


def print_rows(rows):
    print("%-9s %-9s %-9s %-14s %s" % ("least s", "median s", "most s", "language", "family"))
    for least, median, most, language, family, statuses in rows:
        failed = "" if statuses == {0} else "   (exit %s)" % ",".join(map(str, sorted(statuses)))
        print("%-9.4f %-9.4f %-9.4f %-14s %s%s" % (least, median, most, language, family, failed))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.environ.get("LOREWICK_BUILD_DIR",
                                                          os.path.join(ROOT, "build")))
    parser.add_argument("--core", type=int, default=6, help="the core every process runs on")
    parser.add_argument("--runs", type=int, default=5, help="processes per family and language")
    parser.add_argument("--language", action="append",
                        help="only the languages whose names hold this (may be repeated)")
    parser.add_argument("--family", default="", help="only the families whose names hold this")
    parser.add_argument("--screen", type=float, default=0.0,
                        help="run a family only once when its first run costs less than this")
    parser.add_argument("--over", type=float, default=0.0,
                        help="print only the families whose median is at least this many seconds")
    arguments = parser.parse_args()

    built = os.path.join(arguments.build, "bin", "lorewick-convert")
    dumper = os.path.join(arguments.build, "bin", "bench_converters_scaling_bench")
    for path in (built, dumper):
        if not os.access(path, os.X_OK):
            sys.exit("No %s: build lorewick-convert and bench_converters_scaling_bench first."
                     % path)
    languages = [language for language in LANGUAGES
                 if not arguments.language or any(part in language for part in arguments.language)]

    # This script, and so every process it starts, on the one core; it only waits
    # while a conversion runs.
    os.sched_setaffinity(0, {arguments.core})
    with tempfile.TemporaryDirectory(prefix="hostile-process-") as folder:
        texts = os.path.join(folder, "texts")
        # The converters read their settings: keep them away from the user's store.
        environment = dict(os.environ, LOREWICK_DEFAULTS_DIR=os.path.join(folder, "defaults"))
        os.makedirs(environment["LOREWICK_DEFAULTS_DIR"])
        subprocess.run([dumper, "--hostile-dump", texts, arguments.family], check=True,
                       env=environment, stdout=subprocess.DEVNULL)
        # A copy: a build while the trial runs must not change the program under it.
        program = os.path.join(folder, "lorewick-convert")
        shutil.copy2(built, program)
        families = []
        with open(os.path.join(texts, "families.tsv"), encoding="utf-8") as index:
            for line in index:
                file_name, name = line.rstrip("\n").split("\t", 1)
                families.append((os.path.join(texts, file_name), name))
        empty = os.path.join(folder, "empty.txt")
        open(empty, "wb").close()

        print("lorewick-convert: %s, core %d, %d runs each%s, %d families at 100 KiB"
              % (built, arguments.core, arguments.runs,
                 " (one below %.3f s)" % arguments.screen if arguments.screen else "",
                 len(families)))
        print("\nstart-up (an empty note):")
        startup = []
        for language in languages:
            least, median, most, statuses = measure(program, language, empty, arguments.runs,
                                                    environment)
            startup.append((least, median, most, language, "empty note", statuses))
        print_rows(startup)

        rows = []
        for language in languages:
            for path, name in families:
                least, median, most, statuses = measure(program, language, path, arguments.runs,
                                                        environment, arguments.screen)
                rows.append((least, median, most, language, name, statuses))
                if median >= 0.05:
                    print("... %.4f %s %s" % (median, language, name), file=sys.stderr,
                          flush=True)
            print("... %s done" % language, file=sys.stderr, flush=True)
        rows.sort(key=lambda row: (row[1], row[2]), reverse=True)
        shown = [row for row in rows if row[1] >= arguments.over]
        print("\nhostile families, the costliest first%s:"
              % (" (median at least %.3f s)" % arguments.over if arguments.over else ""))
        print_rows(shown)
        print("\n%d of %d at least 0.1 s (median), %d at least 0.05 s; worst median %.4f s"
              % (sum(row[1] >= 0.1 for row in rows), len(rows),
                 sum(row[1] >= 0.05 for row in rows), rows[0][1] if rows else 0.0))


if __name__ == "__main__":
    main()
