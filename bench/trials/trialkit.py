"""What the running-program trials share: an X server with a window manager, a
fresh home folder and temporary folder, the program started on a notebook of its
own (its settings written before it starts, so no first-run panel), keys sent as a
user sends them, and screenshots when something goes wrong.

Only the standard library and the X tools of scripts/packages.txt (xdotool; xwd
when it is installed, for screenshots).
"""

import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def program_path():
    build = os.environ.get("LOREWICK_BUILD_DIR", os.path.join(ROOT, "build"))
    # Absolute: the program starts in its home folder.
    path = os.path.abspath(os.path.join(build, "bin", "lorewick"))
    if not os.access(path, os.X_OK):
        sys.exit("No program at %s: build it first (scripts/run shows how)." % path)
    return path


def log(*parts):
    print(time.strftime("%H:%M:%S"), *parts, flush=True)


class Display:
    """An Xvfb server with openbox on the first free display number."""

    def __init__(self, width=1600, height=1000):
        for tool in ("Xvfb", "openbox", "xdotool"):
            if not shutil.which(tool):
                sys.exit("%s is missing: scripts/packages.txt installs it." % tool)
        self.number = None
        for n in range(120, 400):
            if not os.path.exists("/tmp/.X11-unix/X%d" % n) and not os.path.exists("/tmp/.X%d-lock" % n):
                self.number = n
                break
        self.name = ":%d" % self.number
        self.server = subprocess.Popen(
            ["Xvfb", self.name, "-screen", "0", "%dx%dx24" % (width, height), "-nolisten", "tcp"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.time() + 20
        while not os.path.exists("/tmp/.X11-unix/X%d" % self.number):
            if time.time() > deadline or self.server.poll() is not None:
                sys.exit("Xvfb did not start on %s" % self.name)
            time.sleep(0.05)
        self.env = dict(os.environ, DISPLAY=self.name)
        self.env.pop("XAUTHORITY", None)
        self.wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # The window manager says it is there on the root window (xprop, when it is
        # installed; else a moment's wait).
        deadline = time.time() + 20
        while time.time() < deadline:
            if not shutil.which("xprop"):
                time.sleep(1.0)
                break
            out = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env,
                                 capture_output=True, text=True).stdout
            if "window id" in out:
                break
            time.sleep(0.1)

    def close(self):
        for process in (self.wm, self.server):
            stop(process)

    def tool(self, *args, check=False):
        return subprocess.run(list(args), env=self.env, capture_output=True, text=True, check=check)

    def key(self, *keys):
        self.tool("xdotool", "key", "--clearmodifiers", *keys)

    def type(self, text, delay_ms=12):
        self.tool("xdotool", "type", "--delay", str(delay_ms), text)

    def active_window(self):
        out = self.tool("xdotool", "getactivewindow").stdout.strip()
        return int(out) if out.isdigit() else None

    def window_name(self, window):
        return self.tool("xdotool", "getwindowname", str(window)).stdout.strip()

    def window_pid(self, window):
        out = self.tool("xdotool", "getwindowpid", str(window)).stdout.strip()
        return int(out) if out.isdigit() else None

    def geometry(self, window):
        out = self.tool("xdotool", "getwindowgeometry", "--shell", str(window)).stdout
        values = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return tuple(int(values.get(k, 0)) for k in ("X", "Y", "WIDTH", "HEIGHT"))

    def click(self, x, y):
        self.tool("xdotool", "mousemove", "--sync", str(x), str(y), "click", "1")

    def screenshot(self, path, window=None):
        """The whole screen (or one window: a window of its own, which a capture of
        the screen may show black) as a PNG file (through xwd), or nothing when xwd
        is missing."""
        if not shutil.which("xwd"):
            return None
        dump = path + ".xwd"
        self.tool("xwd", *(["-id", str(window)] if window else ["-root"]), "-silent", "-out", dump)
        try:
            xwd_to_png(dump, path)
        except (OSError, ValueError):
            return dump if os.path.exists(dump) else None
        os.remove(dump)
        return path


def xwd_to_png(source, target):
    """A 24 or 32 bit ZPixmap window dump as a PNG file."""
    import struct
    import zlib
    with open(source, "rb") as f:
        data = f.read()
    fields = struct.unpack(">25I", data[:100])
    header_size, version, pixmap_format, depth, width, height = fields[:6]
    byte_order, bits_per_pixel, bytes_per_line, ncolors = fields[7], fields[11], fields[12], fields[19]
    # Xvfb's screen of depth 24 comes as three bytes a pixel in lines padded to four.
    size = bits_per_pixel // 8
    if version != 7 or pixmap_format != 2 or size not in (3, 4) or bytes_per_line < width * size:
        raise ValueError("not a 24 or 32-bit ZPixmap dump")
    offset = header_size + ncolors * 12
    rows = []
    for y in range(height):
        line = data[offset + y * bytes_per_line: offset + y * bytes_per_line + width * size]
        rgb = bytearray(width * 3)
        if byte_order == 0:  # LSB first: B G R (x)
            rgb[0::3], rgb[1::3], rgb[2::3] = line[2::size], line[1::size], line[0::size]
        else:  # MSB first: (x) R G B
            skip = size - 3
            rgb[0::3], rgb[1::3], rgb[2::3] = (line[skip::size], line[skip + 1::size],
                                               line[skip + 2::size])
        rows.append(b"\0" + bytes(rgb))

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xffffffff))

    with open(target, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(b"".join(rows), 6)))
        f.write(chunk(b"IEND", b""))


class Home:
    """A fresh home and temporary folder with one notebook, and the program in it."""

    def __init__(self, display, notebook="Trials", keep=False):
        self.display = display
        self.root = tempfile.mkdtemp(prefix="lorewick-trial-")
        self.keep = keep
        self.home = os.path.join(self.root, "home")
        self.tmp = os.path.join(self.root, "tmp")
        self.runtime = os.path.join(self.root, "run")
        self.notebook = os.path.join(self.home, notebook)
        for folder in (self.home, self.tmp, self.runtime, self.notebook):
            os.makedirs(folder, mode=0o700, exist_ok=True)
        self.notebook_name = notebook
        self.process = None
        self.env = dict(display.env)
        for name in list(self.env):
            if name.startswith(("XDG_", "LOREWICK_", "QT_")):
                del self.env[name]
        self.env.update(
            HOME=self.home, TMPDIR=self.tmp, XDG_RUNTIME_DIR=self.runtime,
            XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
            XDG_DATA_HOME=os.path.join(self.home, ".local", "share"),
            XDG_CACHE_HOME=os.path.join(self.home, ".cache"),
            LANG="en_US.UTF-8", LANGUAGE="en", LC_ALL="C.UTF-8",
            QT_QPA_PLATFORM="xcb",
            QTWEBENGINE_DISABLE_SANDBOX="1", QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu")
        self.log_path = os.path.join(self.root, "program.log")

    def note_path(self, title):
        return os.path.join(self.notebook, title + ".txt")

    def write_settings(self, note_title, extra=None):
        """The settings a first run would have stored, and the note to show at start."""
        values = {
            # The store tags every value JSON cannot hold exactly: maps, integers.
            "DiarySaveDestinations": [{"map": {"DiaryName": self.notebook_name,
                                               "DiaryDocumentPath": self.notebook}}],
            "SAVE_LAST_STATE_NOTEBOOK": {"int": "0"},
            "SAVE_LAST_STATE_FILE": note_title,
            # The preview converts with the built-in converter: no outside engine.
            "QUENDRA_Use_IBuiltin_Markup_Transformation": True,
            "SelectedCSSStyle": "Standard_Light.css",
        }
        values.update(extra or {})
        folder = os.path.join(self.home, ".config", "lorewick")
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, "defaults.json")
        # The program keeps what it stored itself (window places and the like).
        if os.path.exists(path):
            with open(path) as f:
                stored = json.load(f).get("values", {})
            stored.update(values)
            values = stored
        with open(path, "w") as f:
            json.dump({"format": 1, "values": values}, f)

    def windows(self):
        if not self.process:
            return []
        out = self.display.tool("xdotool", "search", "--onlyvisible", "--pid",
                                str(self.process.pid)).stdout.split()
        return [int(w) for w in out if w.isdigit()]

    def start(self, timeout=60, cpus=None, prefix=()):
        """Starts the program (after the command words of `prefix`) and waits until a
        window of it is active. `cpus` ("0,1") keeps the program, all its threads and
        the processes it starts, on those cores."""
        command = list(prefix) + [program_path()]
        if cpus:
            command = ["taskset", "-c", cpus] + command
        with open(self.log_path, "ab") as out:
            self.process = subprocess.Popen(command, env=self.env, cwd=self.home,
                                            stdout=out, stderr=subprocess.STDOUT)
        began = time.time()
        deadline = began + timeout
        while time.time() < deadline:
            if self.process.poll() is not None:
                raise RuntimeError("the program ended at start (status %s)" % self.process.returncode)
            active = self.display.active_window()
            shown = self.windows()
            if active and active in shown:
                # The window is there; let the note load and the first paint pass.
                time.sleep(1.0)
                return active
            if shown and time.time() - began > 10:
                # Shown but never given the focus (the window manager, busy, let it
                # pass): as a user's click on it would.
                self.display.tool("xdotool", "windowactivate", str(shown[0]))
            time.sleep(0.1)
        raise RuntimeError("no window of the program became active in %d s" % timeout)

    def cpu_seconds(self):
        return cpu_seconds(self.process.pid)

    def wait_until_idle(self, rest=2.0, share=0.05, cap=60.0):
        """Waits until the program is at rest: over the last `rest` seconds it used at
        most `share` of one core (the probe's questions cost it a little all the
        time). At most `cap` seconds; returns the seconds waited and whether it came
        to rest."""
        return wait_until_idle(self.process.pid, rest, share, cap)

    def owns_active_window(self):
        active = self.display.active_window()
        return active is not None and active in self.windows()

    def wait_for_new_active_window(self, before, timeout=15):
        deadline = time.time() + timeout
        while time.time() < deadline:
            active = self.display.active_window()
            if active and active != before and active in self.windows():
                return active
            time.sleep(0.05)
        return None

    def kill(self):
        if self.process and self.process.poll() is None:
            os.kill(self.process.pid, signal.SIGKILL)
        if self.process:
            self.process.wait()

    def wait_for_exit(self, timeout):
        try:
            self.process.wait(timeout)
            return True
        except subprocess.TimeoutExpired:
            return False

    def hidden_leftovers(self):
        return sorted(name for name in os.listdir(self.notebook) if name.startswith("."))

    def close(self):
        self.kill()
        if not self.keep:
            shutil.rmtree(self.root, ignore_errors=True)


def stop(process, grace=5):
    """Ends `process`: asked to, then killed when it has not ended after `grace`
    seconds."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(grace)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def read_text(path):
    with open(path, "rb") as f:
        data = f.read()
    return data.decode("utf-8")  # a torn file may not decode: that raises


def write_atomically(path, data):
    """As a sync client writes: a temporary file beside it, renamed over it."""
    folder = os.path.dirname(path)
    fd, temporary = tempfile.mkstemp(prefix=".sync-", dir=folder)
    with os.fdopen(fd, "wb") as f:
        f.write(data)
        f.flush()
        os.fsync(f.fileno())
    os.rename(temporary, path)


def cpu_seconds(pid):
    """The processor time of a process so far, all its threads, user and system."""
    with open("/proc/%d/stat" % pid) as f:
        # The name in parentheses may hold blanks: the fields are counted after it.
        fields = f.read().rsplit(")", 1)[1].split()
    # utime and stime, the 14th and 15th fields of the line.
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def wait_until_idle(pid, rest=2.0, share=0.05, cap=60.0, step=0.1):
    """Waits until the process used at most `share` of one core over the last `rest`
    seconds, or `cap` seconds passed. Returns the seconds waited and whether it came
    to rest; a process that ended is at rest."""
    start = time.time()
    samples = []
    while True:
        now = time.time()
        try:
            used = cpu_seconds(pid)
        except (OSError, IndexError, ValueError):
            return now - start, True
        samples.append((now, used))
        while len(samples) > 1 and samples[1][0] <= now - rest:
            samples.pop(0)
        first_time, first_used = samples[0]
        if now - first_time >= rest * 0.95 and used - first_used <= share * (now - first_time):
            return now - start, True
        if now - start >= cap:
            return now - start, False
        time.sleep(step)


def wait_for(predicate, timeout, step=0.02):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if predicate():
            return True
        time.sleep(step)
    return predicate()
