#!/usr/bin/env python3
"""Opens large files in this editor and in kwrite (and featherpad when it is
installed) side by side under an X server, as a user would, and reports the
medians of interleaved runs.

    python3 bench/side_by_side.py [--editor build/release/src/app/quorvel]
                                  [--runs 5] [--cases open10txt,...] [--display :119]

Without a DISPLAY the script starts itself again under xvfb-run. kwrite is a
reference for this script only: when it is missing, the script installs it with
apt-get (as root), and never makes it a dependency of the editor.

For every program and file, one run:
  - starts the program with the file as its argument, each program with a fresh
    HOME and XDG folders (no session, no settings);
  - "window": seconds until a window of the process is mapped;
  - "text": seconds until text shows in the middle of that window (a crop of
    its centre stops being one flat colour; screenshots every ~0.1 s);
  - "settled": seconds until the process has used no processor time for a
    second (its opening work done: layout, line numbers, colours), less that
    second; "cpu": its processor seconds by then; "rss": its resident memory;
  - "key": processor milliseconds per keystroke over paced typing (a key every
    120 ms, in the middle of the text), which for a single-threaded editor is
    the work between the key and its repaint; "keymain" counts the main
    (user interface) thread alone, leaving out work on other threads;
  - "keyload": milliseconds from a key typed as soon as the text shows
    (in a separate start of the program, while a long file may still be
    coming in) until the window's title marks the document edited: how long
    the first key waits;
  - "end": processor milliseconds that Ctrl+End costs (the caret and the view
    going to the last line), and "home" for Ctrl+Home after it.
Processor times come from /proc (10 ms ticks; the per-key figure is an average
over many keys). Runs of the programs alternate, so a busy spell on a shared
machine hits them alike; medians are reported with this editor's ratio to
kwrite.
"""

import argparse
import os
import random
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TICK = os.sysconf("SC_CLK_TCK")


# ---------------------------------------------------------------- fixtures

def write_once(path, make):
    if not os.path.exists(path):
        tmp = path + ".part"
        with open(tmp, "w", encoding="utf-8", newline="") as f:
            make(f)
        os.replace(tmp, path)
    return path


def words_text(f, size, seed=1):
    rnd = random.Random(seed)
    words = ("alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi "
             "omicron pi rho sigma tau upsilon phi chi psi omega").split()
    written = 0
    while written < size:
        line = " ".join(rnd.choice(words) for _ in range(rnd.randint(4, 14))) + "\n"
        f.write(line)
        written += len(line)


def cpp_text(f, size):
    with open(os.path.join(ROOT, "src/editor/EditorController.cpp"), encoding="utf-8") as src:
        source = src.read()
    written = 0
    while written < size:
        f.write(source)
        written += len(source)


def hex_text(f, size=2 * 1024 * 1024, seed=7):
    # The text this editor shows for the bytes of a file in hexadecimal mode.
    rnd = random.Random(seed)
    data = bytes(rnd.getrandbits(8) for _ in range(size))
    lines = (" ".join("%02X" % b for b in data[i:i + 16]) for i in range(0, size, 16))
    f.write("\n".join(lines))


def short_lines(f, count, width):
    for i in range(count):
        f.write(("line %d " % i).ljust(width - 1, "x") + "\n")


def rtf_paragraphs(f, count):
    # Short paragraphs, every third with a bold and a coloured run.
    f.write("{\\rtf1\\ansi{\\fonttbl\\f0 Helvetica;}{\\colortbl;\\red200\\green30\\blue30;}"
            "\\f0\\fs24 ")
    for i in range(1, count + 1):
        if i % 3 == 0:
            f.write("Paragraph %d with {\\b a few} {\\cf1 coloured} words\\par\n" % i)
        else:
            f.write("Paragraph %d with a few words\\par\n" % i)
    f.write("}")


def log_text(f, size, seed=3):
    rnd = random.Random(seed)
    written = 0
    n = 0
    while written < size:
        n += 1
        line = ("2026-12-17T04:%02d:%02d.%03dZ worker-%d INFO request %d served in %d ms "
                "path=/api/items/%d status=200 bytes=%d\n" %
                (n // 60000 % 60, n // 1000 % 60, n % 1000, rnd.randint(1, 16), n,
                 rnd.randint(1, 900), rnd.randint(1, 99999), rnd.randint(100, 99999)))
        f.write(line)
        written += len(line)


def minified_js(f, size, line_length=64 * 1024, seed=5):
    # Minified JavaScript: long lines of short tokens and few breaks (a
    # single line longer than the editor shows is refused instead).
    rnd = random.Random(seed)
    names = ["a", "b", "c", "e", "n", "t", "r", "o", "i", "s", "u", "l"]
    written = 0
    while written < size:
        parts = []
        length = 0
        while length < line_length:
            n, m = rnd.choice(names), rnd.choice(names)
            piece = rnd.choice(("function %s(%s){return %s+%d}" % (n, m, m, rnd.randint(0, 99)),
                                "var %s=\"%s%d\";" % (n, m, rnd.randint(0, 999)),
                                "if(%s&&%s.length>%d)%s();" % (n, m, rnd.randint(0, 9), n)))
            parts.append(piece)
            length += len(piece)
        line = "".join(parts) + "\n"
        f.write(line)
        written += len(line)


def fixtures(folder):
    mb = 1000 * 1000
    return {
        "small": write_once(os.path.join(folder, "small.txt"),
                            lambda f: words_text(f, 2000)),
        "open10txt": write_once(os.path.join(folder, "ten.txt"),
                                lambda f: words_text(f, 10 * mb)),
        "open10cpp": write_once(os.path.join(folder, "ten.cpp"),
                                lambda f: cpp_text(f, 10 * mb)),
        "hex2mib": write_once(os.path.join(folder, "hex.txt"), hex_text),
        "lines1m": write_once(os.path.join(folder, "million.txt"),
                              lambda f: short_lines(f, 1000000, 20)),
        "log17": write_once(os.path.join(folder, "seventeen.log"),
                            lambda f: log_text(f, 17 * mb)),
        "log100": write_once(os.path.join(folder, "hundred.log"),
                             lambda f: log_text(f, 100 * mb)),
        "rtf1m": write_once(os.path.join(folder, "million.rtf"),
                            lambda f: rtf_paragraphs(f, 1000000)),
        "empty1m": write_once(os.path.join(folder, "empty.txt"), lambda f: f.write("\n" * 1000000)),
        "js50": write_once(os.path.join(folder, "minified.js"),
                           lambda f: minified_js(f, 50 * mb)),
    }


# ---------------------------------------------------------------- processes

def cpu_seconds(pid, thread=None):
    """Processor seconds of the process, or of one of its threads."""
    path = "/proc/%d/task/%d/stat" % (pid, thread) if thread else "/proc/%d/stat" % pid
    try:
        with open(path) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / TICK
    except (OSError, IndexError, ValueError):
        return None


def rss_mb(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) / 1024
    except OSError:
        pass
    return None


def xdotool(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True).stdout.split()


def mapped_window(pid):
    windows = xdotool("search", "--onlyvisible", "--pid", str(pid))
    return windows[-1] if windows else None


def window_title(window):
    return subprocess.run(["xdotool", "getwindowname", window], capture_output=True,
                          text=True).stdout.strip()


def window_centre_varies(window):
    """Whether the middle of the window shows something other than one flat
    colour (text), from a screenshot of a crop of it."""
    geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window],
                              capture_output=True, text=True).stdout
    values = dict(line.split("=", 1) for line in geometry.split() if "=" in line)
    try:
        width, height = int(values["WIDTH"]), int(values["HEIGHT"])
    except (KeyError, ValueError):
        return False
    crop = "%dx%d+%d+%d" % (width // 5, height // 5, width * 3 // 20, height * 2 // 5)
    out = subprocess.run(["import", "-silent", "-window", window, "-crop", crop, "-colorspace",
                          "gray", "-format", "%[fx:standard_deviation]", "info:"],
                         capture_output=True, text=True).stdout.strip()
    try:
        return float(out) > 0.02
    except ValueError:
        return False


def wait_idle(pid, quiet=1.0, timeout=180.0):
    """Seconds (monotonic) of the last processor use before `quiet` seconds
    without any, or None after `timeout`."""
    start = time.monotonic()
    last = cpu_seconds(pid)
    last_change = time.monotonic()
    while time.monotonic() - start < timeout:
        time.sleep(0.02)
        now = cpu_seconds(pid)
        if now is None:
            return None
        if now != last:
            last = now
            last_change = time.monotonic()
        elif time.monotonic() - last_change >= quiet:
            return last_change
    return None


class Program:
    def __init__(self, name, command):
        self.name = name
        self.command = command

    def launch(self, path):
        """The program started on `path` with a fresh HOME: (process, home, start time)."""
        home = tempfile.mkdtemp(prefix="sbs-home-")
        env = dict(os.environ)
        env.pop("QT_QPA_PLATFORM", None)
        env.update(HOME=home, XDG_CONFIG_HOME=home + "/.config", XDG_DATA_HOME=home + "/.local",
                   XDG_CACHE_HOME=home + "/.cache", XDG_RUNTIME_DIR=home + "/run")
        os.makedirs(home + "/run", mode=0o700)
        t0 = time.monotonic()
        proc = subprocess.Popen(self.command + [path], env=env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, start_new_session=True)
        return proc, home, t0

    @staticmethod
    def stop(proc, home):
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        proc.wait()
        shutil.rmtree(home, ignore_errors=True)

    @staticmethod
    def wait_for_text(proc, case, t0, timeout, result):
        """The window once it shows text, with "window" and "text" in `result`;
        None when it never shows."""
        window = None
        while window is None and time.monotonic() - t0 < timeout:
            window = mapped_window(proc.pid)
            if window is None:
                time.sleep(0.01)
        if window is None:
            result["window"] = None
            return None
        result["window"] = time.monotonic() - t0
        # A file of empty lines never shows text: only its gutter changes.
        while (case != "empty1m" and not window_centre_varies(window)
               and time.monotonic() - t0 < timeout):
            time.sleep(0.02)
        result["text"] = time.monotonic() - t0
        return window

    def first_key(self, path, case, timeout):
        """Milliseconds from a key typed as soon as the text shows (the rest of
        a long file may still be coming in) until the window's title marks
        the document edited, which every program here does as it takes the
        key; None when it never does within `timeout`."""
        proc, home, t0 = self.launch(path)
        try:
            window = self.wait_for_text(proc, case, t0, timeout, {})
            if window is None:
                return None
            xdotool("windowfocus", "--sync", window)
            title = window_title(window)
            xdotool("key", "--window", window, "x")
            typed = time.monotonic()
            while time.monotonic() - typed < timeout:
                if window_title(window) != title:
                    return (time.monotonic() - typed) * 1000
                time.sleep(0.002)
            return None
        finally:
            self.stop(proc, home)

    def run(self, path, case, timeout):
        proc, home, t0 = self.launch(path)
        result = {}
        try:
            window = self.wait_for_text(proc, case, t0, timeout, result)
            if window is None:
                return result
            settled = wait_idle(proc.pid, timeout=timeout)
            if settled is None:
                result["settled"] = None
                return result
            result["settled"] = settled - t0
            result["cpu"] = cpu_seconds(proc.pid)
            result["rss"] = rss_mb(proc.pid)
            if case in ("small",):
                return result
            xdotool("windowfocus", "--sync", window)
            xdotool("mousemove", "--window", window, "500", "300", "click", "1")
            wait_idle(proc.pid, quiet=0.4, timeout=timeout)
            # Paced typing where the click put the caret.
            keys = 24
            before = cpu_seconds(proc.pid)
            before_main = cpu_seconds(proc.pid, proc.pid)
            for _ in range(keys):
                xdotool("key", "--window", window, "x")
                time.sleep(0.12)
            # The reaction to the last key (not a pass that waits for a pause).
            time.sleep(0.05)
            result["key"] = (cpu_seconds(proc.pid) - before) * 1000 / keys
            result["keymain"] = (cpu_seconds(proc.pid, proc.pid) - before_main) * 1000 / keys
            wait_idle(proc.pid, quiet=0.4, timeout=timeout)
            for key, label in (("ctrl+End", "end"), ("ctrl+Home", "home")):
                before = cpu_seconds(proc.pid)
                xdotool("key", "--window", window, key)
                wait_idle(proc.pid, quiet=0.4, timeout=timeout)
                result[label] = (cpu_seconds(proc.pid) - before) * 1000
            return result
        finally:
            self.stop(proc, home)


def ensure_kwrite():
    if shutil.which("kwrite"):
        return True
    if os.geteuid() != 0:
        print("kwrite is missing; install it (apt-get install kwrite) to compare", file=sys.stderr)
        return False
    subprocess.run(["apt-get", "install", "-y", "--no-install-recommends", "kwrite"],
                   env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"), check=False)
    return bool(shutil.which("kwrite"))


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def fmt(value, unit):
    if value is None:
        return "—"
    return ("%.2f" % value if unit == "s" else "%.1f" % value)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--editor", default=os.path.join(ROOT, "build/release/src/app/quorvel"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--cases", default="small,open10txt,open10cpp,hex2mib,lines1m,log17,log100,rtf1m")
    parser.add_argument("--programs", default="editor,kwrite,featherpad")
    parser.add_argument("--fixtures", default=os.path.join(tempfile.gettempdir(), "sbs-fixtures"))
    parser.add_argument("--timeout", type=float, default=180)
    parser.add_argument("--display", default=":119")
    args = parser.parse_args()

    if not os.environ.get("DISPLAY"):
        number = args.display.lstrip(":")
        os.execvp("xvfb-run", ["xvfb-run", "-n", number, "-s", "-screen 0 1400x900x24",
                               sys.executable, *sys.argv])

    os.makedirs(args.fixtures, exist_ok=True)
    files = fixtures(args.fixtures)
    wanted = args.programs.split(",")
    programs = []
    if "editor" in wanted:
        programs.append(Program("editor", [args.editor]))
    if "kwrite" in wanted and ensure_kwrite():
        programs.append(Program("kwrite", ["kwrite"]))
    if "featherpad" in wanted and shutil.which("featherpad"):
        programs.append(Program("featherpad", ["featherpad"]))

    measures = [("window", "s"), ("text", "s"), ("settled", "s"), ("cpu", "s"), ("rss", "MB"), ("key", "ms"),
                ("keymain", "ms"), ("keyload", "ms"), ("end", "ms"), ("home", "ms")]
    for case in args.cases.split(","):
        runs = {p.name: [] for p in programs}
        for _ in range(args.runs):
            for program in programs:
                result = program.run(files[case], case, args.timeout)
                if case != "small":
                    result["keyload"] = program.first_key(files[case], case, args.timeout)
                runs[program.name].append(result)
        print("\n%s (%s, %.1f MB), medians of %d runs" %
              (case, os.path.basename(files[case]), os.path.getsize(files[case]) / 1e6, args.runs))
        print("%-14s" % "" + "".join("%12s" % ("%s %s" % (m, u)) for m, u in measures))
        medians = {}
        for program in programs:
            medians[program.name] = {m: median([r.get(m) for r in runs[program.name]])
                                     for m, _ in measures}
            print("%-14s" % program.name +
                  "".join("%12s" % fmt(medians[program.name][m], u) for m, u in measures))
        if "editor" in medians and "kwrite" in medians:
            ratios = []
            for m, _ in measures:
                a, b = medians["editor"][m], medians["kwrite"][m]
                ratios.append("%.2f" % (a / b) if a is not None and b else "—")
            print("%-14s" % "editor/kwrite" + "".join("%12s" % r for r in ratios))
        sys.stdout.flush()


if __name__ == "__main__":
    main()
