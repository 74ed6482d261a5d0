#!/usr/bin/env python3
"""Quit as a user gives it, with the preview shown and its page clicked into:
Ctrl+Q, and File > Quit opened with its keys (Alt+F, the last item, Return).
Each round starts the program afresh on the same notebook and counts a quit
that ends the program within ten seconds.

    bench/trials/quit_trial.py [--rounds 20] [--keep]
"""

import argparse
import os
import sys
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import trialkit  # noqa: E402
from trialkit import log  # noqa: E402

NOTE = "# Page\n\nSome text of the page, and a [link](#nowhere).\n\n" + "A paragraph.\n\n" * 20


def one_round(home, by_menu, shots, label, warm):
    # Every other start makes the web engine ahead, as after a session that showed
    # the preview; the others start it at the first switch.
    home.write_settings("Page", {"PreviewShownLastSession": warm})
    window = home.start()
    # The preview: View > Edit/Preview's key; the page takes a moment to show.
    home.display.key("ctrl+shift+p")
    time.sleep(4.0)
    x, y, width, height = home.display.geometry(window)
    # Into the page: the middle of the right-hand part of the window.
    home.display.click(x + int(width * 0.7), y + int(height * 0.5))
    time.sleep(0.5)
    focused_in = home.display.tool("xdotool", "getwindowfocus").stdout.strip()
    home.display.click(x + int(width * 0.7), y + int(height * 0.6))
    time.sleep(0.3)
    if by_menu:
        home.display.key("alt+f")
        time.sleep(0.6)
        home.display.key("Up")
        time.sleep(0.2)
        home.display.key("Return")
    else:
        home.display.key("ctrl+q")
    ended = home.wait_for_exit(10)
    if not ended:
        shot = home.display.screenshot(os.path.join(shots, "%s.png" % label))
        log(label, "still running 10 s after the quit; screen:", shot, "focus:", focused_in)
        home.kill()
    return ended


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=20)
    parser.add_argument("--keep", action="store_true", help="keep the home folder")
    args = parser.parse_args()
    display = trialkit.Display()
    home = trialkit.Home(display, keep=args.keep)
    shots = os.path.join(home.root, "screens")
    os.makedirs(shots, exist_ok=True)
    try:
        with open(home.note_path("Page"), "w") as f:
            f.write(NOTE)
        home.write_settings("Page")
        results = {}
        for by_menu, name in ((False, "Ctrl+Q"), (True, "File > Quit (keys)")):
            ended = 0
            for n in range(args.rounds):
                if one_round(home, by_menu, shots, "%s-%d" % ("menu" if by_menu else "key", n),
                             n % 2 == 1):
                    ended += 1
            results[name] = ended
            log("%s ended the program %d of %d times" % (name, ended, args.rounds))
        with open(home.log_path, errors="replace") as f:
            refused = sum("quit" in line.lower() and "refus" in line.lower() for line in f)
        print()
        for name, ended in results.items():
            print("%-20s %2d of %d" % (name, ended, args.rounds))
        if refused:
            print("program log lines about a refused quit: %d (%s)" % (refused, home.log_path))
        return 0 if all(v == args.rounds for v in results.values()) else 1
    finally:
        home.close()
        display.close()


if __name__ == "__main__":
    sys.exit(main())
