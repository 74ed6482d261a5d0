#!/usr/bin/env python3
"""SIGKILL at random moments while a user types, in each view of a note: the main
editor, the note's own window (Window > Open Note in Separate Window) while the
main window shows the note and once it shows another ("ownwindow"), and full
screen (F11). The program is started again after every kill.

First the bound is measured in each view: from the last key of a burst to the
moment the note file holds it. Then every kill is checked:
  - the file is whole: the text before the round and a prefix of the keys typed
    in it, nothing else (a torn or mixed file fails);
  - it holds every key after which the user paused for the save (1 s) and that was
    typed more than the bound before the kill, and every key typed more than the
    longest wait (3 s) and the bound before it: typing that never pauses is saved
    that long after its first key. Keys older than the bound but younger than that,
    inside a burst still going on at the kill, are counted apart ("strict").
  - no hidden temporary file is left once the program started again.

    bench/trials/kill_trial.py [--kills 20] [--views main,window,ownwindow,fullscreen] [--size N]
"""

import argparse
import os
import random
import statistics
import string
import sys
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import trialkit  # noqa: E402
from trialkit import log  # noqa: E402

SAVE_PAUSE = 1.0
# A pause the trial counts as one the save waited for: the gap between two keys as
# xdotool sent them differs a little from the gap the program saw.
PAUSE_MARGIN = 0.1
# Typing that never pauses is saved this long after the first key of its burst at the
# latest (full screen: handed over within 2 s, then saved after the 1 s pause).
LONGEST_WAIT = 3.0
LETTERS = string.ascii_lowercase


def enter_view(home, window, view):
    """Puts the keys into the view's text at its end; returns the view's window.
    "ownwindow" is the note's own window once the main window shows another note."""
    display = home.display
    if view == "main":
        display.key("ctrl+shift+t")
        time.sleep(0.3)
        target = window
    elif view in ("window", "ownwindow"):
        display.key("alt+w")
        time.sleep(0.6)
        display.key("Up")
        time.sleep(0.2)
        display.key("Return")
        target = home.wait_for_new_active_window(window)
        if target is None:
            raise RuntimeError("the note's own window did not come")
        time.sleep(1.0)
        if view == "ownwindow":
            # The main window moves on to the next note: the window's own session
            # owns the file from then on.
            display.tool("xdotool", "windowactivate", "--sync", str(window))
            time.sleep(0.4)
            display.key("alt+Down")
            time.sleep(0.8)
            display.tool("xdotool", "windowactivate", "--sync", str(target))
            time.sleep(0.6)
    else:
        display.key("F11")
        target = home.wait_for_new_active_window(window)
        if target is None:
            raise RuntimeError("full screen did not come")
        time.sleep(1.5)
    display.key("ctrl+End")
    time.sleep(0.2)
    return target


def send(display, letter):
    display.tool("xdotool", "type", "--delay", "0", letter)
    return time.time()


def measure_bound(home, window, view, path, rounds, rng):
    """Seconds from the last key of a burst to the file holding it."""
    display = home.display
    figures = []
    for _ in range(rounds):
        before = trialkit.read_text(path)
        burst = "".join(rng.choice(LETTERS) for _ in range(rng.randint(5, 15)))
        last = None
        for letter in burst:
            last = send(display, letter)
            time.sleep(0.04)
        expected = before + burst
        # Read again only when the file changed (another file renamed in, or a new
        # size or date): reading a note of tens of MB every few milliseconds would
        # keep a core of the two the program runs on busy, and slow the save measured.
        seen = [None]

        def holds_burst():
            info = os.stat(path)
            state = (info.st_ino, info.st_size, info.st_mtime_ns)
            if state == seen[0]:
                return False
            seen[0] = state
            return trialkit.read_text(path) == expected

        if trialkit.wait_for(holds_burst, 15, 0.005):
            figures.append(time.time() - last)
        else:
            log(view, "a burst never reached the file:", repr(trialkit.read_text(path)[-40:]))
            figures.append(float("inf"))
        time.sleep(0.3)
    return figures


def owed_keys(times, kill_time, bound):
    """How many keys the file must hold: those up to the last key followed by a pause
    of at least the save pause and typed more than `bound` before the kill, and every
    key typed more than the longest wait and `bound` before it, paused or not."""
    owed = 0
    for i, t in enumerate(times):
        following = times[i + 1] if i + 1 < len(times) else kill_time
        if following - t >= SAVE_PAUSE + PAUSE_MARGIN and kill_time - t > bound:
            owed = i + 1
        if kill_time - t > bound + LONGEST_WAIT:
            owed = max(owed, i + 1)
    strict = sum(1 for t in times if kill_time - t > bound)
    return owed, strict


def kill_round(home, view, path, rng, bound, shots, label, settle):
    window = home.start()
    time.sleep(settle)
    base = trialkit.read_text(path)
    enter_view(home, window, view)
    display = home.display
    kill_at = time.time() + rng.uniform(1.5, 7.0)
    typed, times = "", []
    while time.time() < kill_at:
        for _ in range(rng.randint(3, 25)):
            letter = rng.choice(LETTERS)
            typed += letter
            times.append(send(display, letter))
            time.sleep(rng.uniform(0.02, 0.09))
            if time.time() >= kill_at:
                break
        if time.time() < kill_at:
            time.sleep(min(rng.choice((0.2, 0.5, 0.9, 1.1, 1.4, 2.0, 2.5)) * rng.uniform(0.8, 1.2),
                           max(0.0, kill_at - time.time())))
    kill_time = time.time()
    home.kill()
    problems = []
    try:
        text = trialkit.read_text(path)
    except UnicodeDecodeError:
        text = None
        problems.append("the file does not decode (torn)")
    held = -1
    if text is not None:
        if not text.startswith(base) or not typed.startswith(text[len(base):]):
            problems.append("the file is not the text before and a prefix of the keys (torn or "
                            "mixed): ends %r" % text[-60:])
        else:
            held = len(text) - len(base)
    owed, strict = owed_keys(times, kill_time, bound)
    if held >= 0 and held < owed:
        problems.append("holds %d of %d keys, owes %d (lost %d typed %.2f s or more before the kill)"
                        % (held, len(typed), owed, owed - held, kill_time - times[held]))
    if problems:
        display.screenshot(os.path.join(shots, label + ".png"))
    return {"typed": len(typed), "held": held, "owed": owed, "strict": strict,
            "strict_lost": max(0, strict - held) if held >= 0 else strict,
            "problems": problems, "text": text}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kills", type=int, default=20)
    parser.add_argument("--views", default="main,window,fullscreen")
    parser.add_argument("--size", type=int, default=2000, help="characters of the note")
    parser.add_argument("--bound-rounds", type=int, default=5)
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--keep", action="store_true")
    # Ctrl+End sent while a long note still opens leaves the caret at its start (the
    # keys then go there): the trial waits this long after the window comes.
    parser.add_argument("--settle", type=float, default=None,
                        help="seconds to wait after the start (default: 1 s per 5 MB)")
    args = parser.parse_args()
    settle = args.settle if args.settle is not None else args.size / 5e6
    seed = args.seed if args.seed is not None else int(time.time())
    rng = random.Random(seed)
    log("seed", seed)
    display = trialkit.Display()
    summary = []
    try:
        for view in args.views.split(","):
            home = trialkit.Home(display, keep=args.keep)
            shots = os.path.join(home.root, "screens")
            os.makedirs(shots, exist_ok=True)
            path = home.note_path("Typing")
            line = "A line of the note that the trial types after.\n"
            with open(path, "w") as f:
                f.write((line * (args.size // len(line) + 1))[:args.size].rstrip("\n") + "\n")
            # A second note, for the main window to move to ("ownwindow").
            with open(home.note_path("Uttermost"), "w") as f:
                f.write("Another note.\n")
            home.write_settings("Typing")
            try:
                window = home.start()
                time.sleep(settle)
                enter_view(home, window, view)
                figures = measure_bound(home, window, view, path, args.bound_rounds, rng)
                home.kill()
                finite = [f for f in figures if f != float("inf")]
                measured = max(figures)
                log(view, "last key to file: %s s" % " ".join("%.3f" % f for f in figures))
                # A small margin over the worst seen: xdotool's own time to hand the
                # key over, and the machine's load.
                bound = (measured if finite else SAVE_PAUSE) + 0.25
                passed, lost_strict, torn, leftovers = 0, 0, 0, 0
                for n in range(args.kills):
                    label = "%s-%d" % (view, n)
                    result = kill_round(home, view, path, rng, bound, shots, label, settle)
                    # The start after the kill must clear what the kill left.
                    if n + 1 == args.kills:
                        home.start()
                        time.sleep(2.0)
                        home.kill()
                    left = [name for name in home.hidden_leftovers() if ".save-" in name]
                    if not result["problems"]:
                        passed += 1
                    if any("torn" in p for p in result["problems"]):
                        torn += 1
                    if result["strict_lost"]:
                        lost_strict += 1
                    log(label, "typed %d, file holds %d, owed %d%s" % (
                        result["typed"], result["held"], result["owed"],
                        "" if not result["problems"] else ": " + "; ".join(result["problems"])))
                    if left and n + 1 == args.kills:
                        leftovers = len(left)
                summary.append((view, passed, args.kills, torn, lost_strict, figures, bound, leftovers))
            finally:
                home.close()
    finally:
        display.close()
    print()
    print("%-11s %-8s %-6s %-38s %s" % ("view", "kills", "torn", "last key to file (s)", "leftovers"))
    for view, passed, kills, torn, lost_strict, figures, bound, leftovers in summary:
        finite = [f for f in figures if f != float("inf")]
        print("%-11s %2d of %2d %-6d median %.3f worst %.3f (bound %.2f)  %d" % (
            view, passed, kills, torn, statistics.median(finite) if finite else float("nan"),
            max(figures), bound, leftovers))
        if lost_strict:
            print("%-11s %d kills lost keys older than the bound inside a burst still typed at the "
                  "kill, younger than the longest wait" % ("", lost_strict))
    return 0 if all(s[1] == s[2] and s[7] == 0 for s in summary) else 1


if __name__ == "__main__":
    sys.exit(main())
