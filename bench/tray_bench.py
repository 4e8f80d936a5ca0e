"""The tray program against a bare tray icon, for corvina-bench: the start to
the icon docked, the memory at rest and after use, the panel's first show,
and whether libmpv is mapped before the recorder is used.

    python3 tray_bench.py --build BUILD --com2 LINK --minimal PROGRAM

Each figure is printed as one line "FIGURE<TAB>what<TAB>value<TAB>unit<TAB>low<TAB>high"
for corvina-bench to report; "FAILED<TAB>why" when the run itself failed.
"""

import argparse
import collections
import ctypes
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import harness  # noqa: E402
import xclose  # noqa: E402

STARTS = 5
# Starts of each program for the memory and the first show, alternated.
MEMORY_STARTS = 3
# After the icon docks: what a start still does (the icon's first paint,
# the notification area's answer) is over by then.
REST_SECONDS = 4
# The background behind the panel, which its first show replaces.
BACKGROUND = "#ff00ff"
MAPPINGS_SHOWN = 5
# How long a program at rest is watched for waking up.
WAKEUP_SECONDS = 3


def figure(what, value, unit, low, high):
    print(f"FIGURE\t{what}\t{value:.4f}\t{unit}\t{low}\t{high}", flush=True)


def info(text):
    print(f"INFO\t{text}", flush=True)


def memory(pid):
    """Resident and proportional set size of a process, in kB."""
    values = {}
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            parts = line.split()
            if parts[0] in ("Rss:", "Pss:"):
                values[parts[0][:-1]] = int(parts[1])
    return values["Rss"], values["Pss"]


def mappings(pid, program):
    """PSS in kB by what is mapped: a file's name, "[heap]", "[anon]" for
    memory of no name; the program's own file as "(the program)"."""
    pss = collections.Counter()
    name = None
    with open(f"/proc/{pid}/smaps") as f:
        for line in f:
            parts = line.split(None, 5)
            if "-" in parts[0] and len(parts) >= 5 and ":" in parts[3]:
                path = parts[5].strip() if len(parts) > 5 else ""
                if not path:
                    name = "[anon]"
                elif os.path.realpath(path) == os.path.realpath(program):
                    name = "(the program)"
                else:
                    name = os.path.basename(path) if path.startswith("/") else path
            elif parts[0] == "Pss:":
                pss[name] += int(parts[1])
    return pss


def sample(pid, program):
    rss, pss = memory(pid)
    return {"rss": rss, "pss": pss, "maps": mappings(pid, program)}


def medians(samples):
    """The median of each figure over samples, mapping by mapping."""
    names = set().union(*(s["maps"].keys() for s in samples))
    return {"rss": statistics.median(s["rss"] for s in samples),
            "pss": statistics.median(s["pss"] for s in samples),
            "maps": {n: statistics.median(s["maps"].get(n, 0) for s in samples) for n in names}}


def print_differences(what, corvina, minimal):
    names = set(corvina["maps"]) | set(minimal["maps"])
    diff = {n: corvina["maps"].get(n, 0) - minimal["maps"].get(n, 0) for n in names}
    most = sorted(diff, key=lambda n: -abs(diff[n]))[:MAPPINGS_SHOWN]
    info(f"{what}, PSS by mapping against the bare icon: " +
         ", ".join(f"{n} {diff[n]:+.0f} kB" for n in most))


def switches(pid):
    """Context switches of all the process's threads so far: each wake-up
    of a thread that slept is one."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/status") as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:")):
                        total += int(line.split()[1])
        except FileNotFoundError:  # a thread that ended meanwhile
            pass
    return total


def wakeups(pid):
    before = switches(pid)
    time.sleep(WAKEUP_SECONDS)
    return switches(pid) - before


def maps_libmpv(pid):
    with open(f"/proc/{pid}/maps") as f:
        return any("libmpv" in line for line in f)


# What the program at rest has no use for: Qt's SVG module and image
# plugins (the pictures are drawn at their first show), its network module
# and what that brings (the single instance speaks over a plain socket).
NOT_AT_REST = ("libQt6Svg", "qt6/plugins/imageformats", "libQt6Network", "libkrb5", "libgssapi", "libproxy")


def maps_beyond_rest(pid):
    with open(f"/proc/{pid}/maps") as f:
        return sorted({os.path.basename(line.split()[-1]) for line in f if any(n in line for n in NOT_AT_REST)})


def start_to_icon(s, argv):
    """Seconds from the start of argv to its icon inside the notification area;
    the process is left running."""
    started = time.monotonic()
    s.start_program(argv)
    s.tray_icon(timeout=30)
    return time.monotonic() - started


def stop(s):
    s.proc.kill()
    s.proc.wait(10)


class Screen:
    """The display through Xlib, for a click and the pixels that follow it
    without a program started in between."""

    def __init__(self, display):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x11.XGetImage.restype = ctypes.c_void_p
        self.x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                       ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x11.XGetPixel.restype = ctypes.c_ulong
        self.x11.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
        self.x11.XDestroyImage.argtypes = [ctypes.c_void_p]
        self.x11.XFlush.argtypes = [ctypes.c_void_p]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.dpy = self.x11.XOpenDisplay(display.encode())
        if not self.dpy:
            raise harness.HarnessError("cannot open the display " + display)
        self.root = self.x11.XDefaultRootWindow(self.dpy)

    def close(self):
        self.x11.XCloseDisplay(self.dpy)

    def pixel(self, x, y):
        image = self.x11.XGetImage(self.dpy, self.root, x, y, 1, 1, 0xFFFFFFFF, 2)  # ZPixmap
        value = self.x11.XGetPixel(image, 0, 0) & 0xFFFFFF
        self.x11.XDestroyImage(image)
        return value

    def click(self):
        self.xtst.XTestFakeButtonEvent(self.dpy, 1, 1, 0)
        self.xtst.XTestFakeButtonEvent(self.dpy, 1, 0, 0)
        self.x11.XFlush(self.dpy)

    def seconds_to_change(self, x, y, timeout=10):
        """Clicks where the pointer is; the seconds until the pixel at x, y
        is no longer what it was."""
        before = self.pixel(x, y)
        started = time.monotonic()
        self.click()
        while self.pixel(x, y) == before:
            if time.monotonic() - started > timeout:
                raise harness.HarnessError(f"nothing showed at {x}, {y} within {timeout} s of the click")
            time.sleep(0.0005)
        return time.monotonic() - started


def panel_place(s, start):
    """Where the panel shows on this screen: a start of its own."""
    start("corvina")
    s.tray_left_click()
    panel = s.wait_window(size=harness.PANEL_SIZE)
    stop(s)
    return panel.x + panel.width // 2, panel.y + panel.height // 2


def use(s, screen, centre):
    """Shows the panel twice and opens and closes the recorder and the
    titler, as a person would; the seconds of the first and second shows."""
    s.move(*s.tray_icon().centre)
    shows = []
    for _ in range(2):
        shows.append(screen.seconds_to_change(*centre))
        panel = s.wait_window(size=harness.PANEL_SIZE)
        s.wait_hidden(panel.wid, timeout=10)
    for key, name in (("r", "MD Recorder"), ("t", "MD Titler")):
        s.tray_right_click()
        s.wait_window()  # the menu
        s.key(key)
        window = s.settled(s.wait_window(name=name))
        xclose.request_close(s.display, window.wid)
        s.wait_hidden(window.wid, timeout=10)
    return shows


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--com2", required=True)
    parser.add_argument("--minimal", required=True)
    options = parser.parse_args()
    corvina = os.path.join(options.build, "app", "corvina")
    with harness.Session(options.build, program="", com2=options.com2, name="bench-tray") as s:
        def start(name):
            s.icon_class = "corvina" if name == "corvina" else "corvina-bench-tray"
            return start_to_icon(s, [corvina] if name == "corvina" else [options.minimal])

        # Alternated, so that a machine busy for a while weighs on both alike.
        times = {"corvina": [], "minimal": []}
        for _ in range(STARTS):
            for name in ("corvina", "minimal"):
                times[name].append(start(name))
                stop(s)
        minimal_start, corvina_start = statistics.median(times["minimal"]), statistics.median(times["corvina"])
        info(f"start to icon, median of {STARTS}: corvina {corvina_start:.3f} s, "
             f"minimal tray program {minimal_start:.3f} s")
        # At or below the bare icon's, within what two medians of the same
        # program differ by here.
        figure("start to icon docked, vs a bare tray icon", corvina_start / minimal_start, "x", 0, 1.05)

        s.set_background(BACKGROUND)
        centre = panel_place(s, start)
        screen = Screen(s.display)
        try:
            rest = {"corvina": [], "minimal": []}
            used, first_shows, later_shows = [], [], []
            mpv_at_rest = False
            beyond_rest = set()
            woken = {"corvina": [], "minimal": []}
            for _ in range(MEMORY_STARTS):
                for name in ("minimal", "corvina"):
                    program = corvina if name == "corvina" else options.minimal
                    start(name)
                    time.sleep(REST_SECONDS)
                    rest[name].append(sample(s.proc.pid, program))
                    woken[name].append(wakeups(s.proc.pid))
                    if name == "corvina":
                        mpv_at_rest = mpv_at_rest or maps_libmpv(s.proc.pid)
                        beyond_rest.update(maps_beyond_rest(s.proc.pid))
                        first, later = use(s, screen, centre)
                        first_shows.append(first)
                        later_shows.append(later)
                        time.sleep(REST_SECONDS)
                        used.append(sample(s.proc.pid, program))
                    stop(s)
        finally:
            screen.close()

        corvina_rest, minimal_rest, corvina_used = medians(rest["corvina"]), medians(rest["minimal"]), medians(used)
        mb = lambda kb: kb / 1024  # noqa: E731
        info(f"at rest, median of {MEMORY_STARTS}: corvina PSS {mb(corvina_rest['pss']):.1f} MB, "
             f"RSS {mb(corvina_rest['rss']):.1f} MB; bare icon PSS {mb(minimal_rest['pss']):.1f} MB, "
             f"RSS {mb(minimal_rest['rss']):.1f} MB")
        print_differences("at rest", corvina_rest, minimal_rest)
        figure("PSS at rest, vs a bare tray icon", corvina_rest["pss"] / minimal_rest["pss"], "x", 0, 1.2)
        figure("RSS at rest, vs a bare tray icon", corvina_rest["rss"] / minimal_rest["rss"], "x", 0, 1.2)
        info(f"after the panel, recorder and titler were used and closed, median of {MEMORY_STARTS}: "
             f"corvina PSS {mb(corvina_used['pss']):.1f} MB, RSS {mb(corvina_used['rss']):.1f} MB")
        print_differences("after use", corvina_used, minimal_rest)
        figure("PSS after use, vs a bare tray icon at rest", corvina_used["pss"] / minimal_rest["pss"], "x", 0, 1.3)
        figure("RSS after use, vs a bare tray icon at rest", corvina_used["rss"] / minimal_rest["rss"], "x", 0, 1.3)
        info(f"panel shows, click to on the screen: first {', '.join(f'{t * 1000:.0f}' for t in first_shows)} ms, "
             f"later {', '.join(f'{t * 1000:.0f}' for t in later_shows)} ms")
        figure("panel's first show, click to on the screen", statistics.median(first_shows) * 1000, "ms", 0, 100)
        info(f"wake-ups at rest in {WAKEUP_SECONDS} s: corvina {woken['corvina']}, bare icon {woken['minimal']}")
        figure(f"wake-ups at rest in {WAKEUP_SECONDS} s, median", statistics.median(woken["corvina"]), "", 0, 0)
        figure("libmpv mapped before the recorder is used", 1 if mpv_at_rest else 0, "", 0, 0)
        if beyond_rest:
            info("mapped at rest: " + ", ".join(sorted(beyond_rest)))
        figure("SVG, image or network libraries mapped at rest", len(beyond_rest), "", 0, 0)


if __name__ == "__main__":
    try:
        main()
    except Exception as e:  # noqa: BLE001 - any failure ends the run with its reason
        print(f"FAILED\t{e}", flush=True)
        sys.exit(1)
