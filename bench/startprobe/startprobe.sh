#!/bin/sh
# Starts the program RUNS times under a fresh X server (xvfb-run -a, with openbox as
# the window manager), each time with a fresh home, temporary folder and a notebook
# of one note of KIB KiB (0: a few words), the probe loaded into it; one JSON line a
# run in OUT. Usage: startprobe.sh BUILD_DIR RUNS KIB OUT
set -u
build=$(cd "$1" && pwd); runs=$2; kib=$3; out=$4
for run in $(seq 1 "$runs"); do
    home=$(mktemp -d)
    mkdir -p "$home/tmp" "$home/Book" "$home/.config/lorewick"; chmod 700 "$home/tmp"
    python3 - "$home/Book/Note.txt" "$kib" <<'PY'
import sys
path, kib = sys.argv[1], int(sys.argv[2])
text = "# A note\n\nWith *a few* words.\n\n"
paragraph = ("Lorem ipsum dolor sit amet, *consectetur* adipiscing elit, sed do "
             "eiusmod tempor incididunt ut labore et dolore magna aliqua.\n\n")
while len(text) < kib * 1024:
    text += paragraph
open(path, "w").write(text)
PY
    cat > "$home/.config/lorewick/defaults.json" <<JSON
{"format": 1, "values": {"DiarySaveDestinations": [{"map": {"DiaryName": "Book", "DiaryDocumentPath": "$home/Book"}}]}}
JSON
    # The huge-page tunable chosen already: the program would otherwise start itself
    # again, without the probe.
    env GLIBC_TUNABLES=glibc.malloc.hugetlb=1 ${PROBE_ENV:-} HOME=$home TMPDIR=$home/tmp XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share \
    XDG_CACHE_HOME=$home/.cache XDG_RUNTIME_DIR=$home/tmp \
    QTWEBENGINE_DISABLE_SANDBOX=1 QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu \
    LOREWICK_PROBE_OUT=$out LOREWICK_PROBE_SHOT=${PROBE_SHOT:-} \
    xvfb-run -a -s "-screen 0 1600x1000x24" sh -c \
        "openbox >/dev/null 2>&1 & sleep 1; timeout ${PROBE_TIMEOUT:-120} env LD_PRELOAD=$build/bench/liblorewick_startprobe.so $build/bin/lorewick >$home/log 2>&1; echo exit \$? >>$home/log; kill %1 2>/dev/null" \
        || true
    tail -n 3 "$home/log" | grep -v '^exit 0$' >&2
    [ -n "${PROBE_KEEP:-}" ] && echo "kept $home" >&2 || rm -rf "$home"
done
