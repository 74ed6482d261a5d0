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
import re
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


class StallProfile:
    """The window's thread sampled by perf for the whole run, on the clock the probe
    stamps its questions with: for each long answer, what the thread was doing
    meanwhile."""

    def __init__(self, pid, folder, rate, cpus):
        self.pid = pid
        self.path = os.path.join(folder, "stalls.perf.data")
        self.recorders = [subprocess.Popen(
            ["perf", "record", "-k", "CLOCK_REALTIME", "-F", str(rate), "--call-graph",
             "dwarf,16384", "-t", str(pid), "-o", self.path],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)]
        # Who had the program's cores, while its window's thread did not run. perf
        # takes no wall clock for trace points: their times are moved onto it.
        self.sched_path = os.path.join(folder, "sched.perf.data")
        self.monotonic_to_wall = time.time() - time.clock_gettime(time.CLOCK_MONOTONIC)
        self.recorders.append(subprocess.Popen(
            ["perf", "record", "-k", "CLOCK_MONOTONIC", "-e", "sched:sched_switch"] +
            (["-C", cpus] if cpus else ["-a"]) + ["-o", self.sched_path],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        # And where the window's thread was when it left its core.
        self.waits_path = os.path.join(folder, "waits.perf.data")
        self.recorders.append(subprocess.Popen(
            ["perf", "record", "-k", "CLOCK_MONOTONIC", "-e", "sched:sched_switch",
             "--call-graph", "dwarf,16384", "-t", str(pid), "-o", self.waits_path],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))

    def stop(self):
        for recorder in self.recorders:
            if recorder.poll() is None:
                recorder.send_signal(2)
                recorder.wait(60)

    def switches(self):
        """(time, cpu, previous task, its pid, its state, next task, its pid) of every
        switch of task on the cores watched."""
        out = subprocess.run(["perf", "script", "-i", self.sched_path, "-F", "time,cpu,trace"],
                             capture_output=True, text=True, errors="replace").stdout
        found = []
        pattern = re.compile(r"\[(\d+)\]\s+([\d.]+):\s+prev_comm=(.*?) prev_pid=(\d+) .*?"
                             r"prev_state=(\S+) ==> next_comm=(.*?) next_pid=(\d+)")
        for line in out.splitlines():
            m = pattern.search(line)
            if m:
                found.append((float(m.group(2)) + self.monotonic_to_wall, int(m.group(1)),
                              m.group(3), int(m.group(4)),
                              m.group(5), m.group(6), int(m.group(7))))
        return found

    def program_tasks(self):
        """The threads of the program and of the processes it started (the web view's)."""
        parents = {}
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                try:
                    with open("/proc/%s/stat" % entry) as f:
                        parents[int(entry)] = int(f.read().rsplit(")", 1)[1].split()[1])
                except (OSError, IndexError, ValueError):
                    pass
        processes = {self.pid}
        while True:
            more = {pid for pid, parent in parents.items() if parent in processes} - processes
            if not more:
                break
            processes |= more
        tasks = set()
        for pid in processes:
            try:
                tasks |= {int(t) for t in os.listdir("/proc/%d/task" % pid)}
            except OSError:
                pass
        return tasks

    def occupancy(self, switches, start, end):
        """The share of the watched cores each task had between start and end, and
        the states the window's thread left them in."""
        shares = {}
        running = {}
        states = {}
        for t, cpu, prev, prev_pid, state, nxt, next_pid in switches:
            if t > end:
                break
            since, task = running.get(cpu, (None, None))
            if task is not None:
                lo, hi = max(since, start), min(t, end)
                if hi > lo:
                    shares[task] = shares.get(task, 0) + hi - lo
            if start <= t <= end and prev_pid == self.pid:
                states[state] = states.get(state, 0) + 1
            running[cpu] = (t, "%s/%d%s" % (nxt, next_pid, "*" if next_pid in self.ours else ""))
        for cpu, (since, task) in running.items():
            lo, hi = max(since, start), end
            if hi > lo:
                shares[task] = shares.get(task, 0) + hi - lo
        return shares, states

    def samples(self, path=None, offset=0.0):
        """(time, [(symbol, object) from the innermost frame out]) of every sample."""
        out = subprocess.run(["perf", "script", "-i", path or self.path, "-F",
                              "time,ip,sym,dso"],
                             capture_output=True, text=True, errors="replace").stdout
        samples = []
        for line in out.splitlines():
            if not line.strip():
                continue
            if not line[0].isspace():
                stamp = line.strip().rstrip(":").split()[-1].rstrip(":")
                try:
                    samples.append((float(stamp) + offset, []))
                except ValueError:
                    pass
            elif samples:
                parts = line.split(None, 1)
                if len(parts) == 2:
                    symbol, _, where = parts[1].rpartition(" (")
                    samples[-1][1].append((symbol.split("+0x")[0], where.rstrip(")")))
        return samples

    def report(self, answers, threshold=50.0, program="lorewick"):
        self.ours = self.program_tasks()
        samples = self.samples()
        switches = self.switches()
        waits = self.samples(self.waits_path, self.monotonic_to_wall)
        log("stalls over %.0f ms and what the window's thread did (%d samples); "
            "* marks the program's own threads and processes" % (threshold, len(samples)))
        for asked, delay, _ in answers:
            if delay <= threshold:
                continue
            end = asked + delay / 1000
            inside = [frames for t, frames in samples if asked <= t <= end]
            shares, states = self.occupancy(switches, asked, end)
            busiest = sorted(shares.items(), key=lambda kv: -kv[1])[:5]
            log("  %.1f ms at %s: the cores went to %s; the window's thread left them %s" % (
                delay, time.strftime("%H:%M:%S", time.localtime(asked)),
                ", ".join("%s %.0f ms" % (task, 1000 * t) for task, t in busiest) or "?",
                ", ".join("%s x%d" % kv for kv in sorted(states.items())) or "never"))
            # Where it waited: the program's own functions it left its core in.
            waited = {}
            for t, frames in waits:
                if asked <= t <= end:
                    own = [sym for sym, where in frames if where.endswith("/" + program)]
                    key = " < ".join(x[:70] for x in own[:3]) or (frames[0][0] if frames else "?")
                    waited[key] = waited.get(key, 0) + 1
            for key, count in sorted(waited.items(), key=lambda kv: -kv[1])[:4]:
                log("      left its core x%d in %s" % (count, key))
            if not inside:
                log("      no sample of the window's thread running")
                continue
            # The program's own functions the samples were in, and where they ended.
            own = {}
            leaves = {}
            for frames in inside:
                for symbol in {sym for sym, where in frames if where.endswith("/" + program)}:
                    own[symbol] = own.get(symbol, 0) + 1
                if frames:
                    leaves[frames[0][0]] = leaves.get(frames[0][0], 0) + 1
            log("      %d samples of the window's thread running" % len(inside))
            for symbol, count in sorted(own.items(), key=lambda kv: -kv[1])[:10]:
                log("      %3d%%  %s" % (100 * count // len(inside), symbol[:150]))
            for symbol, count in sorted(leaves.items(), key=lambda kv: -kv[1])[:3]:
                log("      leaf %3d%%  %s" % (100 * count // len(inside), symbol[:150]))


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
    parser.add_argument("--stalls", type=int, metavar="HZ", default=0,
                        help="samples the window's thread with perf at HZ for the whole run, "
                             "and the switches of task on the program's cores, and shows for "
                             "each answer over 50 ms what the thread did and who had the cores")
    parser.add_argument("--perf", metavar="PHASE",
                        help="records the program with perf during the phase of that name")
    args = parser.parse_args()

    scratch = tempfile.mkdtemp(prefix="lorewick-probe-")
    probe_binary = build_probe(scratch)
    d = trialkit.Display()
    h = trialkit.Home(d, keep=args.keep)
    probe = None
    profile = None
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
        profile = (StallProfile(h.process.pid, h.root, args.stalls, args.cpus)
                   if args.stalls else None)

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
        if profile:
            profile.stop()
            profile.report([a for a in probe.between(0, time.time()) if a[2]])
    finally:
        if profile:
            profile.stop()
        close_all(probe, h, d)
    log_worst(results)


if __name__ == "__main__":
    main()
