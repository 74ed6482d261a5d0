#!/usr/bin/env python3
"""How long the running program's window cannot react while the user works in a
big note, measured from outside the process.

A second X client (bench/selectionprobe, built here) asks the program for the
PRIMARY selection's TARGETS every few milliseconds; Qt answers on its GUI thread,
so the longest wait for an answer is the longest stall, whatever caused it (a
count, a save, a repaint, the layout after it).

The notes are the project's own documents (the converters' cases, the help pages,
the sources) repeated to the size asked for: code, links, HTML and escapes.

Phases, each timed apart: the first keys after opening, typing at the end,
typing at the start, the save after a pause, Select All + Delete, its Undo,
its Redo and Undo again, paste of 1 MiB, and switching between the big note and a second one
(Alt+Down / Alt+Up). Prints the median, the worst and the count of stalls over
50 ms per phase.

    LOREWICK_BUILD_DIR=build python3 bench/trials/stall_trial.py --size 16 --other 10
"""

import argparse
import glob
import os
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import trialkit  # noqa: E402
from trialkit import log  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))


def build_probe(folder):
    target = os.path.join(folder, "selectionprobe")
    source = os.path.join(HERE, os.pardir, "selectionprobe", "selectionprobe.c")
    subprocess.run(["cc", "-O2", "-o", target, source, "-lX11"], check=True)
    return target


def real_text(megabytes):
    sources = []
    for pattern in ("tests/markup/cases/**/*.md", "tests/markup/cases/**/*.textile",
                    "tests/markup/cases/**/*.html", "resources/help/**/*.html",
                    "src/markup/**/*.cpp", "README.md"):
        sources += sorted(glob.glob(os.path.join(trialkit.ROOT, pattern), recursive=True))
    pieces = []
    for path in sources:
        with open(path, encoding="utf-8", errors="replace") as f:
            pieces.append(f.read())
    corpus = "\n\n".join(pieces)
    if not corpus:
        sys.exit("no documents found under %s" % trialkit.ROOT)
    size = int(megabytes * 1024 * 1024)
    text = (corpus * (size // len(corpus) + 1))[:size]
    return text.rsplit("\n", 1)[0] + "\n"


class Probe:
    def __init__(self, display, binary):
        self.samples = []
        self.process = subprocess.Popen([binary, "86400"], env=display.env,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                        text=True)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.process.stdout:
            parts = line.split()
            if len(parts) == 3:
                self.samples.append((float(parts[0]), float(parts[1]), parts[2] == "1"))

    def between(self, start, end):
        return [s for s in self.samples if start <= s[0] < end]

    def close(self):
        self.process.terminate()
        self.process.wait(5)


class Clipboard:
    """A Tk client owning CLIPBOARD with the given text (as another program's copy)."""

    def __init__(self, display, text):
        script = ("import sys, tkinter\n"
                  "r = tkinter.Tk(); r.withdraw(); r.clipboard_clear()\n"
                  "r.clipboard_append(sys.stdin.read()); print('ready', flush=True)\n"
                  "r.mainloop()\n")
        self.process = subprocess.Popen([sys.executable, "-c", script], env=display.env,
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.process.stdin.write(text)
        self.process.stdin.close()
        self.process.stdout.readline()

    def close(self):
        self.process.terminate()
        self.process.wait(5)


def take_selection(display, probe):
    """Makes the program own PRIMARY, which the probe asks for: once a character is
    selected in its editor, which takes keys once the note is in."""
    deadline = time.time() + 120
    while time.time() < deadline:
        display.key("ctrl+shift+t")
        display.key("ctrl+Home")
        display.key("shift+Right")
        display.key("Left")
        asked = time.time()
        if trialkit.wait_for(lambda: any(s[2] for s in probe.between(asked, 1e12)), 2):
            return
    sys.exit("the program never owned the selection")


def close_all(probe, home, display):
    if probe:
        probe.close()
    log("home", home.root)
    home.close()
    display.close()


def log_worst(results):
    worst = max((r[2] for r in results), default=0)
    log("worst stall of every phase: %.1f ms" % worst)


def summary(name, samples, results):
    answered = [s[1] for s in samples if s[2]]
    if not answered:
        log("%-28s no answer: the program did not own the selection" % name)
        return
    worst = max(answered)
    over = sum(1 for w in answered if w > 50)
    results.append((name, statistics.median(answered), worst, over, len(answered)))
    worst_at = next(s[0] for s in samples if s[2] and s[1] == worst) - samples[0][0]
    log("%-28s median %7.1f ms  worst %7.1f ms (%.2f s in)  over 50 ms: %3d of %d" %
        (name, statistics.median(answered), worst, worst_at, over, len(answered)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--size", type=float, default=16, help="the big note, in MiB")
    parser.add_argument("--other", type=float, default=10, help="the second note, in MiB")
    parser.add_argument("--keys", type=int, default=40, help="keys typed per typing phase")
    parser.add_argument("--switches", type=int, default=10)
    parser.add_argument("--keep", action="store_true")
    parser.add_argument("--perf", metavar="PHASE",
                        help="records the program with perf during the phase of that name")
    args = parser.parse_args()

    scratch = tempfile.mkdtemp(prefix="lorewick-probe-")
    probe_binary = build_probe(scratch)
    d = trialkit.Display()
    h = trialkit.Home(d, keep=args.keep)
    probe = None
    results = []
    try:
        big = real_text(args.size)
        with open(h.note_path("A big note"), "w") as f:
            f.write(big)
        with open(h.note_path("B second note"), "w") as f:
            f.write(real_text(args.other))
        h.write_settings("A big note")
        started = time.time()
        h.start()
        log("window active after %.2f s" % (time.time() - started))
        probe = Probe(d, probe_binary)
        take_selection(d, probe)
        log("note in after %.2f s" % (time.time() - started))

        def phase(name, action, settle=0.5):
            recorder = None
            if args.perf == name:
                recorder = subprocess.Popen(
                    ["perf", "record"] + os.environ.get("PERF_OPTIONS", "-g").split() + ["-o", os.path.join(h.root, "perf.data"), "-p",
                     str(h.process.pid)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                time.sleep(0.5)
            start = time.time()
            action()
            time.sleep(settle)
            summary(name, probe.between(start, time.time()), results)
            if recorder:
                recorder.send_signal(2)
                recorder.wait(30)
                log("profile:", os.path.join(h.root, "perf.data"))

        def type_keys(count, rate=8.0):
            for i in range(count):
                d.tool("xdotool", "key", "--clearmodifiers", "x" if i % 6 else "space")
                time.sleep(1.0 / rate)

        phase("first keys after opening", lambda: type_keys(5), settle=0.3)
        phase("typing at the end", lambda: (d.key("ctrl+End"), type_keys(args.keys)), 0.3)
        phase("save after a pause", lambda: time.sleep(2.5), 0)
        phase("typing at the start", lambda: (d.key("ctrl+Home"), type_keys(args.keys)), 0.3)
        phase("save after a pause (2)", lambda: time.sleep(2.5), 0)
        phase("select all + delete", lambda: (d.key("ctrl+a"), d.key("Delete")), 2.5)
        phase("undo", lambda: d.key("ctrl+z"), 4.0)
        phase("redo", lambda: d.key("ctrl+shift+z"), 2.5)
        phase("undo (2)", lambda: d.key("ctrl+z"), 4.0)
        clipboard = Clipboard(d, real_text(1))
        try:
            phase("paste 1 MiB", lambda: (d.key("ctrl+End"), d.key("ctrl+v")), 3.0)
        finally:
            clipboard.close()

        def switch():
            for i in range(args.switches):
                d.key("alt+Down" if i % 2 == 0 else "alt+Up")
                time.sleep(1.5)
        phase("switching notes", switch, 1.0)
        log("all: ")
        summary("whole run", probe.between(0, time.time()), [])
    finally:
        close_all(probe, h, d)
    log_worst(results)


if __name__ == "__main__":
    main()
