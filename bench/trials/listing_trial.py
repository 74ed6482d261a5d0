#!/usr/bin/env python3
"""How long the running program's window cannot react while the user works in a
notebook of many notes, measured from outside the process with the selection probe
of stall_trial.py (the longest wait for an answer is the longest stall).

A notebook of 10,000 short notes beside a small one. Phases, each timed apart:
typing a title into the name field (each key searches the notebook by title and,
a moment later, by content), stepping through the list (Alt+Down), and switching
between the two notebooks with a click in the sidebar.

    LOREWICK_BUILD_DIR=build python3 bench/trials/listing_trial.py --notes 10000
"""

import argparse
import os
import sys
import tempfile
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import trialkit  # noqa: E402
from trialkit import log  # noqa: E402
from stall_trial import (Probe, build_probe, close_all, log_worst, summary,  # noqa: E402
                         take_selection)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--notes", type=int, default=10000)
    parser.add_argument("--switches", type=int, default=6)
    parser.add_argument("--keep", action="store_true")
    args = parser.parse_args()

    scratch = tempfile.mkdtemp(prefix="lorewick-probe-")
    probe_binary = build_probe(scratch)
    d = trialkit.Display()
    h = trialkit.Home(d, notebook="Many", keep=args.keep)
    probe = None
    results = []
    try:
        words = ("meeting", "garden", "invoice", "travel", "recipe", "report", "letter",
                 "project", "reading", "holiday")
        for i in range(args.notes):
            title = "%s %05d" % (words[i % len(words)], i)
            with open(h.note_path(title), "w") as f:
                f.write("# %s\n\nA short note about the %s, number %d.\n" %
                        (title, words[(i * 7) % len(words)], i))
        small = os.path.join(h.home, "Few")
        os.makedirs(small)
        for title in ("one", "two", "three"):
            with open(os.path.join(small, title + ".txt"), "w") as f:
                f.write("A note called %s.\n" % title)
        h.write_settings("meeting 00000", {
            "DiarySaveDestinations": [
                {"map": {"DiaryName": "Many", "DiaryDocumentPath": h.notebook}},
                {"map": {"DiaryName": "Few", "DiaryDocumentPath": small}},
            ]})
        started = time.time()
        window = h.start()
        log("window active after %.2f s" % (time.time() - started))
        probe = Probe(d, probe_binary)
        take_selection(d, probe)

        def phase(name, action, settle=0.5):
            start = time.time()
            action()
            time.sleep(settle)
            summary(name, probe.between(start, time.time()), results)

        def type_title():
            d.key("ctrl+shift+f")
            for ch in "travel 0":
                d.tool("xdotool", "key", "--clearmodifiers", "space" if ch == " " else ch)
                time.sleep(0.15)
            time.sleep(1.5)
            for _ in range(8):
                d.key("BackSpace")
                time.sleep(0.15)

        phase("typing in the name field", type_title, 2.0)

        def step():
            d.key("ctrl+shift+l")
            for i in range(20):
                d.key("alt+Down")
                time.sleep(0.25)
        phase("stepping through the list", step, 1.0)

        # The notebooks' buttons in the sidebar, from the window's top left corner
        # (1600 x 1000 screen, the window as the program first places it).
        x, y, _, _ = d.geometry(window)
        rows = [(x + 35, y + 303), (x + 35, y + 363)]
        log("window at", x, y, "notebook buttons at", rows)
        def switch():
            for i in range(args.switches):
                d.click(*rows[(i + 1) % 2])
                time.sleep(2.0)
        phase("switching notebooks", switch, 1.0)
        shot = os.path.join(h.root, "listing.png")
        d.screenshot(shot)
        log("screenshot", shot)
        summary("whole run", probe.between(0, time.time()), [])
    finally:
        close_all(probe, h, d)
    log_worst(results)


if __name__ == "__main__":
    main()
