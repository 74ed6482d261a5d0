#!/usr/bin/env python3
"""The preview's first appearance in fresh sessions, measured from outside the
process: how long the window's thread is held while the web engine starts, and how
long the first switch to the preview takes to show a real note of 1 MiB.

Each session: a fresh home with one note (real Markdown documents from
/usr/share/doc, cut to the size asked for), the program started on it as a user
who did not show the preview in the last session, then

  idle:    the user stops working in the window (after a key or two, which make the
           program own the selection the probe asks for); the phase lasts until the
           engine's helper processes run and the program is idle again, or until
           --idle seconds passed when no engine started by itself;
  switch:  Ctrl+Shift+P shows the preview; the phase lasts until the note's page is
           on the screen and the program is idle again.

The stalls come from bench/selectionprobe (an X client asking the program for the
selection's targets every few ms: the longest wait for an answer is the longest
stall). The first screen comes from bench/selectionprobe/screenprobe.c, which reads
a rectangle of the preview's place every few ms: the first reading after the key
that is neither what the editor showed nor all one colour (the page not drawn yet)
is the page's first screen.

Prints each session's figures and, per figure, the least, the median and the worst.
The load average is printed beside each session.

    LOREWICK_BUILD_DIR=build python3 bench/trials/preview_start_trial.py --sessions 5
    LOREWICK_BUILD_DIR=build python3 bench/trials/preview_start_trial.py --busy 6
    (--busy N runs stress-ng --cpu N on the cores the program is not pinned to)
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
from stall_trial import Probe, build_probe, take_selection  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))


def real_markdown(megabytes):
    """Real Markdown documents of the system's documentation, cut at a line's end."""
    sources = sorted(glob.glob("/usr/share/doc/nodejs/api/*.md"))
    if not sources:
        sources = sorted(p for p in glob.glob("/usr/share/doc/**/*.md", recursive=True)
                         if os.path.getsize(p) > 4096)
    pieces = []
    for path in sources:
        with open(path, encoding="utf-8", errors="replace") as f:
            pieces.append(f.read())
    corpus = "\n\n".join(pieces)
    if not corpus:
        sys.exit("no Markdown documents under /usr/share/doc")
    size = int(megabytes * 1024 * 1024)
    text = (corpus * (size // len(corpus) + 1))[:size]
    return text.rsplit("\n", 1)[0] + "\n"


def build_screen_probe(folder):
    target = os.path.join(folder, "screenprobe")
    source = os.path.join(HERE, os.pardir, "selectionprobe", "screenprobe.c")
    subprocess.run(["cc", "-O2", "-o", target, source, "-lX11"], check=True)
    return target


class ScreenProbe:
    def __init__(self, display, binary, rectangle, seconds=120):
        self.samples = []
        self.process = subprocess.Popen([binary] + [str(v) for v in rectangle] + [str(seconds)],
                                        env=display.env, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, text=True)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.process.stdout:
            parts = line.split()
            if len(parts) == 3:
                self.samples.append((float(parts[0]), parts[1], parts[2] == "1"))

    def first_screen_after(self, start):
        """The first reading after `start` that shows something drawn other than what
        was there before it."""
        before = [s for s in self.samples if s[0] < start]
        if not before:
            return None
        shown = before[-1][1]
        for at, picture, uniform in self.samples:
            if at >= start and picture != shown and not uniform:
                return at
        return None

    def close(self):
        self.process.terminate()
        self.process.wait(5)


def descendants(pid):
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            children.setdefault(int(fields[1]), []).append(int(entry))
        except (OSError, IndexError):
            continue
    found, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def processor_ms(pids):
    total = 0
    ticks = os.sysconf("SC_CLK_TCK")
    for pid in pids:
        try:
            with open("/proc/%d/stat" % pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            total += (int(fields[11]) + int(fields[12])) * 1000 // ticks
        except (OSError, IndexError):
            continue
    return total


def engine_processes(pid):
    names = []
    for child in descendants(pid):
        try:
            with open("/proc/%d/comm" % child) as f:
                names.append(f.read().strip())
        except OSError:
            pass
    return sum(1 for n in names if n.startswith("QtWebEngine"))


def wait_until_idle(pid, timeout, quiet_ms=60, window=1.0):
    """Until the program and its helpers used less than `quiet_ms` of processor time
    in `window` seconds; False when that never came within `timeout`."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        pids = [pid] + descendants(pid)
        before = processor_ms(pids)
        time.sleep(window)
        if processor_ms(pids) - before < quiet_ms:
            return True
    return False


def memory_mib(pid):
    """The proportional set size of the program and its helpers, and their count."""
    pids = [pid] + descendants(pid)
    total = 0
    for p in pids:
        try:
            with open("/proc/%d/smaps_rollup" % p) as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total / 1024, len(pids)


def worst(samples):
    answered = [s[1] for s in samples if s[2]]
    return max(answered) if answered else None


def load_average():
    with open("/proc/loadavg") as f:
        return float(f.read().split()[0])


def session(args, probe_binary, screen_binary, prefix, text):
    d = trialkit.Display()
    h = trialkit.Home(d, keep=args.keep)
    probe = screen = None
    result = {"load": load_average()}
    try:
        with open(h.note_path("A real note"), "w") as f:
            f.write(text)
        h.write_settings("A real note", {"PreviewShownLastSession": False})
        h.start(prefix=prefix)
        pid = h.process.pid
        probe = Probe(d, probe_binary)
        take_selection(d, probe)

        # The user leaves the window alone.
        result["start_memory"] = memory_mib(pid)
        idle_start = time.time()
        engine_at = None
        while time.time() < idle_start + args.idle:
            if engine_processes(pid):
                engine_at = time.time()
                break
            time.sleep(0.05)
        if engine_at is not None:
            wait_until_idle(pid, 60)
        idle_end = time.time()
        result["idle_memory"] = memory_mib(pid)
        result["engine_after_s"] = engine_at - idle_start if engine_at else None
        result["idle_stall_ms"] = worst(probe.between(idle_start, idle_end))

        # The first switch to the preview.
        x, y, width, height = d.geometry(d.active_window())
        rectangle = (x + int(width * 0.45), y + int(height * 0.25), int(width * 0.35),
                     int(height * 0.4))
        screen = ScreenProbe(d, screen_binary, rectangle)
        trialkit.wait_for(lambda: len(screen.samples) > 0, 10)
        time.sleep(0.2)
        switched = time.time()
        d.key("ctrl+shift+p")
        trialkit.wait_for(lambda: screen.first_screen_after(switched) is not None, 60, 0.05)
        wait_until_idle(pid, 60)
        done = time.time()
        shown = screen.first_screen_after(switched)
        result["first_screen_ms"] = (shown - switched) * 1000 if shown else None
        result["switch_stall_ms"] = worst(probe.between(switched, done))
        if args.keep:
            d.screenshot(os.path.join(h.root, "switched.png"))
    finally:
        for p in (screen, probe):
            if p:
                p.close()
        log("home", h.root) if args.keep else None
        h.close()
        d.close()
    return result


def show(value, unit):
    return "-" if value is None else ("%.0f %s" % (value, unit))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sessions", type=int, default=5)
    parser.add_argument("--size", type=float, default=1, help="the note, in MiB")
    parser.add_argument("--cores", default="0,1", help="the cores the program runs on")
    parser.add_argument("--busy", type=int, default=0,
                        help="stress-ng --cpu N on the other cores meanwhile")
    parser.add_argument("--idle", type=float, default=15,
                        help="how long the user leaves the window alone at most, in s")
    parser.add_argument("--keep", action="store_true")
    args = parser.parse_args()

    scratch = tempfile.mkdtemp(prefix="lorewick-preview-start-")
    probe_binary = build_probe(scratch)
    screen_binary = build_screen_probe(scratch)
    prefix = ["taskset", "-c", args.cores] if args.cores else []
    text = real_markdown(args.size)
    stress = None
    if args.busy:
        pinned = set(int(c) for c in args.cores.split(","))
        others = ",".join(str(c) for c in range(os.cpu_count()) if c not in pinned)
        stress = subprocess.Popen(["taskset", "-c", others, "stress-ng", "--cpu", str(args.busy),
                                   "--quiet"], stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        time.sleep(2)
    results = []
    failed = 0
    try:
        while len(results) < args.sessions and failed <= args.sessions:
            try:
                r = session(args, probe_binary, screen_binary, prefix, text)
            except RuntimeError as error:
                # A session whose window never came up measures nothing: another one.
                failed += 1
                log("session failed: %s" % error)
                continue
            results.append(r)
            n = len(results) - 1
            log("session %d (load %.1f): engine started %s after the last key, stall %s; "
                "first switch: first screen %s, stall %s" %
                (n + 1, r["load"],
                 "%.1f s" % r["engine_after_s"] if r["engine_after_s"] is not None else "never",
                 show(r["idle_stall_ms"], "ms"), show(r["first_screen_ms"], "ms"),
                 show(r["switch_stall_ms"], "ms")))
            log("    memory at start %.0f MiB in %d processes, after the pause %.0f MiB in %d" %
                (r["start_memory"] + r["idle_memory"]))
    finally:
        if stress:
            stress.terminate()
            stress.wait(10)
    for key, name in (("idle_stall_ms", "worst stall while idle (engine's start)"),
                      ("first_screen_ms", "first screen after the first switch"),
                      ("switch_stall_ms", "worst stall of the first switch")):
        values = [r[key] for r in results if r[key] is not None]
        if values:
            log("%-42s min %6.0f  median %6.0f  worst %6.0f ms  (n=%d)" %
                (name, min(values), statistics.median(values), max(values), len(values)))
        else:
            log("%-42s no figure" % name)
    log("load average during the sessions: %s" % ", ".join("%.1f" % r["load"] for r in results))
    if failed:
        log("%d more sessions failed to start and were left out" % failed)


if __name__ == "__main__":
    main()
