#!/usr/bin/env python3
"""A note shown in the main window and in a window of its own, as a user meets it:

  open   a long note is chosen in the list and, while the main window still reads
         or builds it, Window > Open Note in Separate Window is chosen and text is
         typed there; then that window is closed and the program quit. The file
         must hold what was typed.
  move   the note shown in both windows is moved to the other notebook from the
         main window's File menu, then typed into in its own window: one file, in
         the other notebook, holding the typing; nothing at the old place.
  trash  the same, moved to the trash with the list's Delete key: the note's own
         window says where it went, takes no key, and nothing comes back.
  quit   Ctrl+Q in the main window, the note's own window, full screen, the Export
         window, and with a question about the note open: the program ends, or
         (the question) an alert says why and the program stays.

Each round starts the program afresh on a notebook of its own.

    bench/trials/noteviews_trial.py [--rounds 10] [--megabytes 30] [--only open,move,...]
"""

import argparse
import glob
import os
import sys
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import trialkit  # noqa: E402
from trialkit import log  # noqa: E402


def real_text(size):
    """Real documents (the Markdown and text documentation Debian installs)."""
    parts = []
    total = 0
    files = sorted(glob.glob("/usr/share/doc/*/*.md") + glob.glob("/usr/share/doc/*/README*"))
    while total < size:
        for path in files:
            try:
                with open(path, "rb") as f:
                    data = f.read()
                text = data.decode("utf-8")
            except (OSError, UnicodeDecodeError):
                continue
            parts.append(text)
            total += len(data)
            if total >= size:
                break
    return "".join(parts)


def two_notebooks(home):
    other = os.path.join(home.home, "Other")
    os.makedirs(other, exist_ok=True)
    return other


def settings_with(home, note, other=None):
    extra = {}
    if other:
        extra["DiarySaveDestinations"] = [
            {"map": {"DiaryName": home.notebook_name, "DiaryDocumentPath": home.notebook}},
            {"map": {"DiaryName": "Other", "DiaryDocumentPath": other}}]
    home.write_settings(note, extra)


def open_separate_window(home):
    """Window > Open Note in Separate Window, from the keys: the menu's last item."""
    home.display.key("alt+w")
    time.sleep(0.4)
    home.display.key("Up")
    time.sleep(0.2)
    home.display.key("Return")


def round_open(display, shots, label, big):
    home = trialkit.Home(display)
    try:
        with open(home.note_path("A small note"), "w") as f:
            f.write("A small note\n")
        with open(home.note_path("Big"), "w") as f:
            f.write(big)
        settings_with(home, "A small note")
        main = home.start()
        # The list, then the next note (Big), and at once its own window.
        display.key("ctrl+shift+l")
        time.sleep(0.3)
        display.key("alt+Down")
        open_separate_window(home)
        separate = home.wait_for_new_active_window(main, 20)
        if not separate:
            return False, "no window of its own came", display.screenshot(
                os.path.join(shots, label + ".png"))
        marker = "typed-in-its-own-window-%s " % label
        display.type(marker)
        # Until the typing is in the file: the window writes it a second later, or
        # once the whole note is in, whichever is later.
        written = trialkit.wait_for(lambda: marker.encode() in open(home.note_path("Big"), "rb").read(),
                                    120, 0.5)
        display.key("ctrl+w")
        time.sleep(0.5)
        display.key("ctrl+q")
        ended = home.wait_for_exit(60)
        data = open(home.note_path("Big"), "rb").read()
        # The note's line ends are of more than one kind: once edited it is written
        # with line feeds alone. Nothing else of it may change but the typing.
        rest = data.replace(b"\r\n", b"\n").replace(marker.encode(), b"", 1)
        kept = marker.encode() in data and rest == big.replace("\r\n", "\n").encode()
        if not (written and ended and kept):
            return False, "written %s, ended %s, kept %s" % (written, ended, kept), None
        return True, "", None
    finally:
        home.close()


def round_move_or_trash(display, shots, label, trash):
    home = trialkit.Home(display)
    try:
        other = two_notebooks(home)
        with open(home.note_path("Note"), "w") as f:
            f.write("The note\n")
        with open(home.note_path("Another"), "w") as f:
            f.write("Another note\n")
        settings_with(home, "Note", other)
        main = home.start()
        open_separate_window(home)
        separate = home.wait_for_new_active_window(main, 20)
        if not separate:
            return False, "no window of its own came", display.screenshot(
                os.path.join(shots, label + ".png"))
        display.key("ctrl+End")
        display.type(" before")
        display.tool("xdotool", "windowactivate", "--sync", str(main))
        time.sleep(0.5)
        if trash:
            display.key("ctrl+shift+l")
            time.sleep(0.3)
            display.key("Delete")
        else:
            # File > Move Note to > Other (the current notebook is greyed).
            display.key("alt+f")
            time.sleep(0.4)
            display.key("Down", "Down", "Right")
            time.sleep(0.4)
            display.key("Return")
        gone = trialkit.wait_for(lambda: not os.path.exists(home.note_path("Note")), 10)
        display.tool("xdotool", "windowactivate", "--sync", str(separate))
        time.sleep(0.3)
        display.key("ctrl+End")
        display.type(" after")
        moved = os.path.join(other, "Note.txt")
        if trash:
            time.sleep(2.5)  # a save of the old place would come a second after the key
            shot = display.screenshot(os.path.join(shots, label + ".png"), separate)
            came_back = os.path.exists(home.note_path("Note")) or os.path.exists(moved)
            ok = gone and not came_back
            detail = "" if ok else "gone %s, came back %s" % (gone, came_back)
        else:
            written = trialkit.wait_for(
                lambda: os.path.exists(moved) and open(moved).read() == "The note\n before after",
                10, 0.2)
            time.sleep(1.5)
            ok = gone and written and not os.path.exists(home.note_path("Note"))
            detail = "" if ok else "gone %s, written %s, content %r" % (
                gone, written, open(moved).read() if os.path.exists(moved) else None)
            shot = None if ok else display.screenshot(os.path.join(shots, label + ".png"))
        return ok, detail, shot
    finally:
        home.close()


def round_quit(display, shots, label, where):
    home = trialkit.Home(display)
    try:
        with open(home.note_path("Note"), "w") as f:
            f.write("The note\n")
        settings_with(home, "Note")
        main = home.start()
        if where == "own window":
            open_separate_window(home)
            if not home.wait_for_new_active_window(main, 20):
                return False, "no window of its own came", None
        elif where == "full screen":
            display.key("F11")
            if not home.wait_for_new_active_window(main, 20):
                return False, "no full-screen window came", None
            time.sleep(1.0)  # it fades in
        elif where == "export":
            display.key("ctrl+shift+e")
            if not home.wait_for_new_active_window(main, 20):
                return False, "no Export window came", None
        elif where == "question":
            display.key("ctrl+shift+t")
            display.key("ctrl+End")
            display.type(" mine")
            trialkit.write_atomically(home.note_path("Note"), b"theirs\n")
            time.sleep(1.5)  # the bar comes a moment after the change
        display.key("ctrl+q")
        if where == "question":
            # An alert says why; the program stays.
            alert = home.wait_for_new_active_window(main, 10)
            stays = home.process.poll() is None
            shot = display.screenshot(os.path.join(shots, label + ".png"))
            name = display.window_name(alert) if alert else ""
            ok = bool(alert) and stays
            return ok, "" if ok else "alert %r, stays %s" % (name, stays), shot
        ended = home.wait_for_exit(15)
        shot = None if ended else display.screenshot(os.path.join(shots, label + ".png"))
        return ended, "" if ended else "still running 15 s after Ctrl+Q", shot
    finally:
        home.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--rounds", type=int, default=10)
    parser.add_argument("--megabytes", type=int, default=30)
    parser.add_argument("--only", default="open,move,trash,quit")
    parser.add_argument("--keep", action="store_true")
    args = parser.parse_args()
    shots = os.path.join(os.environ.get("TMPDIR", "/tmp"), "lorewick-noteviews-trial")
    os.makedirs(shots, exist_ok=True)
    display = trialkit.Display()
    only = args.only.split(",")
    results = {}
    try:
        big = real_text(args.megabytes * 1024 * 1024) if "open" in only else ""
        plans = []
        if "open" in only:
            plans.append(("open", lambda label: round_open(display, shots, label, big)))
        if "move" in only:
            plans.append(("move", lambda label: round_move_or_trash(display, shots, label, False)))
        if "trash" in only:
            plans.append(("trash", lambda label: round_move_or_trash(display, shots, label, True)))
        if "quit" in only:
            for where in ("main window", "own window", "full screen", "export", "question"):
                plans.append(("quit from " + where,
                              lambda label, where=where: round_quit(display, shots, label, where)))
        for name, run in plans:
            passed = 0
            for n in range(args.rounds):
                label = "%s-%d" % (name.replace(" ", "-"), n + 1)
                ok, detail, shot = run(label)
                passed += ok
                if not ok:
                    log(label, "FAILED:", detail, "screen:", shot)
            results[name] = passed
            log("%s: %d of %d" % (name, passed, args.rounds))
    finally:
        display.close()
    for name, passed in results.items():
        print("%-24s %d of %d" % (name, passed, args.rounds))
    return 0 if all(p == args.rounds for p in results.values()) else 1


if __name__ == "__main__":
    sys.exit(main())
