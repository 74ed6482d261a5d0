#!/usr/bin/env python3
"""Sums up startprobe.sh's output: each run's figures, the first on its own, the
median and the worst of the rest; with --stacks, each hold over 50 ms with the
window thread's stacks, the program's own frames named by addr2line.
Usage: startprobe.py OUT [--stacks]"""
import json, statistics, subprocess, sys

runs = [json.loads(line) for line in open(sys.argv[1]) if line.strip()]
keys = ["shown_ms", "start_hold_ms", "switch_paint_ms", "switch_loaded_ms", "switch_hold_ms"]
for i, run in enumerate(runs):
    print(i + 1, " ".join(f"{k}={run.get(k, -1):.0f}" for k in keys),
          "holds>50 (ms@when, waited for a processor):",
          ", ".join(f"{h['ms']:.0f}@{h['at_ms']:.0f} w{h.get('waited_ms', -1):.0f}"
                    for h in run["holds"]),
          run.get("error", ""))
if len(runs) > 1:
    rest = runs[1:]
    for k in keys:
        values = [r[k] for r in rest]
        print(f"{k}: first {runs[0][k]:.0f}; rest median {statistics.median(values):.0f}, "
              f"worst {max(values):.0f} (n={len(values)})")

if "--stacks" not in sys.argv:
    sys.exit()
names = {}
def name(frame):
    text = frame.split(" ")[0]
    module, _, offset = text.rpartition("+")
    if " " in frame:
        return frame.split(" ", 1)[1]
    if "lorewick" not in module:
        return text
    if frame not in names:
        out = subprocess.run(["addr2line", "-Cfe", module, hex(int(offset, 16) - 1)],
                             capture_output=True, text=True).stdout.split("\n")
        names[frame] = out[0] if out and out[0] != "??" else text
    return names[frame]
for i, run in enumerate(runs):
    for hold in run["holds"]:
        print(f"\nrun {i + 1}: hold {hold['ms']:.0f} ms at {hold['at_ms']:.0f} ms, "
              f"{hold.get('waited_ms', -1):.0f} ms of it waiting for a processor")
        for stack in hold["stacks"]:
            frames = [name(f) for f in stack["frames"]]
            # The event loop and below are the same every time; the graphics
            # drivers' own frames say little: one line each for those.
            short, skipped = [], ""
            for f in frames:
                if "QEventLoop4exec" in f or "QEventDispatcherGlib" in f or "g_main_context" in f:
                    break
                lib = next((l for l in ("swrast_dri", "libLLVM", "libc.so", "libGLX", "libglapi")
                            if l in f), "")
                if lib and lib == skipped:
                    continue
                skipped = lib
                short.append(f"[{lib}]" if lib else f)
            print(f"  sample at {stack['at_ms']:.0f} ms:")
            for f in short[:40]:
                print("    ", f[:150])
