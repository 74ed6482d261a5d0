#!/usr/bin/env python3
"""How long the running program's window cannot react while the user works in a
big note, measured from outside the process.

A second X client (bench/selectionprobe, built here) asks the program for the
PRIMARY selection's TARGETS every few milliseconds; Qt answers on its GUI thread,
so the longest wait for an answer is the longest stall, whatever caused it (a
count, a save, a repaint, the layout after it).

The notes are real text: by default the project's own documents (the converters'
cases, the help pages, the sources), with --corpus docs the documentation Debian
installs under /usr/share/doc (Markdown and plain text, plain and compressed),
repeated to the size asked for.

Phases, each timed apart and each running until the program is at rest again (its
processor time from /proc, all threads, no more than a trace over the last --rest
seconds; at most --cap seconds): the first keys after opening, typing at the end
and the save after its pause, typing at the start and its save, Select All +
Delete, its Undo, its Redo and Undo again, paste of 1 MiB, and switching between the
big note and a second one (Alt+Down / Alt+Up, each switch until at rest). Prints per
phase the median, the worst and the count of answers over 50 ms, the worst after
the phase's own keys (what follows them: a save, the counter, the preview), and how
long the program took to come to rest. The program runs on the cores of --cpus
(all of its threads and the processes it starts).

    LOREWICK_BUILD_DIR=build python3 bench/trials/stall_trial.py --size 16 --other 10 \
        --corpus docs --cpus 0,1
"""

import argparse
import glob
import gzip
import hashlib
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


def debian_documents():
    """The Markdown and plain-text documents under /usr/share/doc, plain and
    compressed, in the order of a hash of their paths (a fixed mix of packages and
    kinds), each document once."""
    wanted = (".md", ".txt", ".rst")
    names = ("README", "NEWS", "changelog", "CHANGES", "TODO", "FAQ", "AUTHORS")
    paths = []
    for folder, _, files in os.walk("/usr/share/doc"):
        for name in files:
            plain = name[:-3] if name.endswith(".gz") else name
            if plain.endswith(wanted) or plain.startswith(names):
                paths.append(os.path.join(folder, name))
    paths.sort(key=lambda path: hashlib.md5(path.encode()).hexdigest())
    seen = set()
    pieces = []
    for path in paths:
        try:
            opener = gzip.open if path.endswith(".gz") else open
            with opener(path, "rb") as f:
                data = f.read()
        except OSError:
            continue
        if not data or b"\0" in data or hash(data) in seen:
            continue
        seen.add(hash(data))
        pieces.append(data.decode("utf-8", errors="replace"))
    return pieces


def project_documents():
    sources = []
    for pattern in ("tests/markup/cases/**/*.md", "tests/markup/cases/**/*.textile",
                    "tests/markup/cases/**/*.html", "resources/help/**/*.html",
                    "src/markup/**/*.cpp", "README.md"):
        sources += sorted(glob.glob(os.path.join(trialkit.ROOT, pattern), recursive=True))
    pieces = []
    for path in sources:
        with open(path, encoding="utf-8", errors="replace") as f:
            pieces.append(f.read())
    return pieces


CORPORA = {"project": project_documents, "docs": debian_documents}
corpus_cache = {}


def real_text(megabytes, corpus_name="project"):
    if corpus_name not in corpus_cache:
        corpus_cache[corpus_name] = "\n\n".join(CORPORA[corpus_name]())
    corpus = corpus_cache[corpus_name]
    if not corpus:
        sys.exit("no documents found for the corpus %s" % corpus_name)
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


def summary(name, samples, results, acted=None, rest=None):
    """`acted`: when the phase's own keys were through; `rest`: (seconds from the
    phase's start, whether the program came to rest)."""
    answered = [s for s in samples if s[2]]
    if not answered:
        log("%-28s no answer: the program did not own the selection" % name)
        return
    delays = [s[1] for s in answered]
    worst = max(delays)
    over = sum(1 for w in delays if w > 50)
    results.append((name, statistics.median(delays), worst, over, len(delays)))
    start = samples[0][0]
    worst_at = next(s[0] for s in answered if s[1] == worst) - start
    line = ("%-28s median %7.1f ms  worst %7.1f ms (%.2f s in)  over 50 ms: %3d of %d" %
            (name, statistics.median(delays), worst, worst_at, over, len(delays)))
    if acted is not None:
        after = [s for s in answered if s[0] >= acted]
        if after:
            worst_after = max(after, key=lambda s: s[1])
            line += "  after the keys: worst %.1f ms (%.2f s in)" % (worst_after[1],
                                                                  worst_after[0] - start)
    if rest is not None:
        line += ("  at rest after %.1f s" % rest[0] if rest[1]
                 else "  NOT at rest after %.1f s" % rest[0])
    log(line)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--size", type=float, default=16, help="the big note, in MiB")
    parser.add_argument("--other", type=float, default=10, help="the second note, in MiB")
    parser.add_argument("--keys", type=int, default=40, help="keys typed per typing phase")
    parser.add_argument("--switches", type=int, default=10)
    parser.add_argument("--corpus", choices=sorted(CORPORA), default="project",
                        help="the documents the notes are made of")
    parser.add_argument("--cpus", default="0,1",
                        help="the cores the program runs on (taskset -c); empty: any")
    parser.add_argument("--rest", type=float, default=2.0,
                        help="seconds of rest that end a phase")
    parser.add_argument("--share", type=float, default=0.05,
                        help="the share of one core that counts as rest")
    parser.add_argument("--cap", type=float, default=60.0,
                        help="the longest a phase waits for the program to rest, in seconds")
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
        big = real_text(args.size, args.corpus)
        with open(h.note_path("A big note"), "w") as f:
            f.write(big)
        with open(h.note_path("B second note"), "w") as f:
            f.write(real_text(args.other, args.corpus))
        h.write_settings("A big note")
        started = time.time()
        h.start(cpus=args.cpus or None)
        log("window active after %.2f s" % (time.time() - started))
        probe = Probe(d, probe_binary)
        take_selection(d, probe)
        log("note in after %.2f s" % (time.time() - started))

        def at_rest():
            return h.wait_until_idle(args.rest, args.share, args.cap)

        def phase(name, action):
            recorder = None
            if args.perf == name:
                recorder = subprocess.Popen(
                    ["perf", "record"] + os.environ.get("PERF_OPTIONS", "-g").split() + ["-o", os.path.join(h.root, "perf.data"), "-p",
                     str(h.process.pid)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                time.sleep(0.5)
            start = time.time()
            action()
            acted = time.time()
            waited, rested = at_rest()
            summary(name, probe.between(start, time.time()), results, acted,
                    (time.time() - start, rested))
            if recorder:
                recorder.send_signal(2)
                recorder.wait(30)
                log("profile:", os.path.join(h.root, "perf.data"))

        def type_keys(count, rate=8.0):
            for i in range(count):
                d.tool("xdotool", "key", "--clearmodifiers", "x" if i % 6 else "space")
                time.sleep(1.0 / rate)

        # The program at rest before the first phase: the note in, its preview shown.
        at_rest()
        phase("first keys after opening", lambda: type_keys(5))
        phase("typing at the end, its save", lambda: (d.key("ctrl+End"), type_keys(args.keys)))
        phase("typing at the start, its save",
              lambda: (d.key("ctrl+Home"), type_keys(args.keys)))
        phase("select all + delete", lambda: (d.key("ctrl+a"), d.key("Delete")))
        phase("undo", lambda: d.key("ctrl+z"))
        phase("redo", lambda: d.key("ctrl+shift+z"))
        phase("undo (2)", lambda: d.key("ctrl+z"))
        clipboard = Clipboard(d, real_text(1, args.corpus))
        try:
            phase("paste 1 MiB", lambda: (d.key("ctrl+End"), d.key("ctrl+v")))
        finally:
            clipboard.close()

        def switch():
            for i in range(args.switches):
                d.key("alt+Down" if i % 2 == 0 else "alt+Up")
                at_rest()
        phase("switching notes", switch)
        log("all: ")
        summary("whole run", probe.between(0, time.time()), [])
    finally:
        close_all(probe, h, d)
    log_worst(results)


if __name__ == "__main__":
    main()
