#!/usr/bin/env python3
"""A note of more than 32 K characters open in the main window and in its own
window; a sync client rewrites the file with CR LF line ends and one more line (a
temporary file renamed over it); then the user types in the note's own window.
The file must end up holding both the client's line and the typing, also after
the window is closed and after the main window moves to another note. Each round
starts the program afresh.

    bench/trials/syncrewrite_trial.py [--rounds 20] [--size 40000]
"""

import argparse
import os
import sys
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import trialkit  # noqa: E402
from trialkit import log  # noqa: E402

SETTLE = 3.0  # the 1 s save pause, the write, and the machine's load


def one_round(home, n, size, shots):
    display = home.display
    path = home.note_path("Long")
    line = "Line %05d of a long note that a sync client keeps in step.\n"
    text, i = "", 0
    while len(text) < size:
        text += line % i
        i += 1
    with open(path, "w", newline="") as f:
        f.write(text)
    with open(home.note_path("Other"), "w") as f:
        f.write("Another note.\n")
    home.write_settings("Long")
    window = home.start()
    display.key("alt+w")
    time.sleep(0.6)
    display.key("Up")
    time.sleep(0.2)
    display.key("Return")
    own = home.wait_for_new_active_window(window)
    if own is None:
        display.screenshot(os.path.join(shots, "nowindow-%d.png" % n))
        return ["the note's own window did not come"]
    time.sleep(1.0)

    sync_line = "Added by the sync client in round %d." % n
    rewritten = text.replace("\n", "\r\n") + sync_line + "\r\n"
    trialkit.write_atomically(path, rewritten.encode("utf-8"))
    # The program sees the change on its own (a file watch); give it the time.
    time.sleep(2.0)

    typed = "typedinthewindow%d" % n
    display.key("ctrl+End")
    time.sleep(0.2)
    display.type(typed, 30)
    problems = []

    def check(when):
        ok = trialkit.wait_for(
            lambda: typed in trialkit.read_text(path) and sync_line in trialkit.read_text(path),
            SETTLE + 5)
        content = trialkit.read_text(path)
        if not ok:
            missing = [what for what, s in (("the typing", typed), ("the client's line", sync_line))
                       if s not in content]
            problems.append("%s: the file lacks %s (ends %r)" % (when, " and ".join(missing),
                                                                 content[-80:]))
            display.screenshot(os.path.join(shots, "round%d-%s.png" % (n, when.replace(" ", "-"))))
        elif not content.rstrip("\r\n").endswith(typed):
            problems.append("%s: the typing is not at the end (ends %r)" % (when, content[-80:]))

    check("after typing")
    # Close the note's own window (File > Close's key).
    display.key("ctrl+w")
    time.sleep(SETTLE)
    check("after closing the window")
    if display.active_window() not in home.windows():
        display.tool("xdotool", "windowactivate", "--sync", str(window))
        time.sleep(0.5)
    # The main window goes to another note.
    display.key("alt+Down")
    time.sleep(SETTLE)
    check("after the main window moved on")
    home.kill()
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=20)
    parser.add_argument("--size", type=int, default=40000)
    parser.add_argument("--keep", action="store_true")
    args = parser.parse_args()
    display = trialkit.Display()
    kept = 0
    try:
        for n in range(args.rounds):
            home = trialkit.Home(display, keep=args.keep)
            shots = os.path.join(home.root, "screens")
            os.makedirs(shots, exist_ok=True)
            try:
                problems = one_round(home, n, args.size, shots)
            finally:
                home.close()
            if problems:
                log("round %d:" % n, "; ".join(problems), "(kept in %s)" % home.root
                    if args.keep else "")
            else:
                kept += 1
                log("round %d: both kept" % n)
    finally:
        display.close()
    print()
    print("typing and the sync client's line kept: %d of %d" % (kept, args.rounds))
    return 0 if kept == args.rounds else 1


if __name__ == "__main__":
    sys.exit(main())
