#!/bin/sh
# Types into a long note of the running program under a fresh X server (xvfb-run,
# openbox as the window manager) while selectionprobe times the program's answers
# for the PRIMARY selection from outside: the longest answer is the longest stall
# of its window. The note of MIB MiB is typed into at its end, KEYS keys at about
# 6.7 a second (saves follow as usual), after a selection made the program the
# owner of PRIMARY. Usage: typingprobe.sh BUILD_DIR MIB KEYS OUT
set -u
build=$(cd "$1" && pwd); mib=$2; keys=$3; out=$4
here=$(cd "$(dirname "$0")" && pwd)
home=$(mktemp -d)
mkdir -p "$home/tmp" "$home/Book" "$home/.config/lorewick"; chmod 700 "$home/tmp"
cc -O2 -o "$home/selectionprobe" "$here/selectionprobe.c" -lX11 || exit 1
python3 - "$home/Book/Note.txt" "$mib" <<'PY'
import random, sys
path, mib = sys.argv[1], int(sys.argv[2])
words = ("the garden was quiet when we came home and every window stood open to "
         "evening light letters lay on table beside a cup of cold tea").split()
random.seed(7)
lines, size = [], 0
while size < mib * 1024 * 1024:
    line = " ".join(random.choice(words) for _ in range(12)) + "."
    lines.append(line)
    size += len(line) + 1
    if len(lines) % 5 == 0:
        lines.append("")
open(path, "w").write("\n".join(lines) + "\n")
PY
cat > "$home/.config/lorewick/defaults.json" <<JSON
{"format": 1, "values": {"DiarySaveDestinations": [{"map": {"DiaryName": "Book", "DiaryDocumentPath": "$home/Book"}}]}}
JSON
cat > "$home/run.sh" <<SH
openbox >/dev/null 2>&1 &
sleep 1
$build/bin/lorewick >$home/log 2>&1 &
app=\$!
xdotool search --sync --onlyvisible --class lorewick >/dev/null
sleep 8
# The note, the list's only row (below the name field), then into the editor (the
# right of the window), to its end.
wid=\$(xdotool search --onlyvisible --class lorewick | head -1)
eval \$(xdotool getwindowgeometry --shell \$wid)
xdotool mousemove \$((X + WIDTH * 11 / 100)) \$((Y + HEIGHT * 18 / 100)) click 1
sleep 8
xdotool mousemove \$((X + WIDTH * 7 / 10)) \$((Y + HEIGHT / 2)) click 1
sleep 3
xdotool key ctrl+End shift+Left End
sleep 2
$home/selectionprobe \$(( $keys * 150 / 1000 + 4 )) > $out &
probe=\$!
sleep 1
xdotool type --delay 150 "\$(printf 'a%.0s' \$(seq 1 $keys))"
wait \$probe
[ -n "\${PROBE_SHOT:-}" ] && import -window root \$PROBE_SHOT
sleep 3
kill \$app
SH
env HOME=$home TMPDIR=$home/tmp XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share \
    XDG_CACHE_HOME=$home/.cache XDG_RUNTIME_DIR=$home/tmp \
    QTWEBENGINE_DISABLE_SANDBOX=1 QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu \
    xvfb-run -a -s "-screen 0 1600x1000x24" sh "$home/run.sh"
tail -n 5 "$home/log" >&2
[ -n "${PROBE_KEEP:-}" ] && echo "kept $home" >&2 || rm -rf "$home"
