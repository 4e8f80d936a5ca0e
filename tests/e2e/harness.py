"""A real X session for end-to-end tests of the Corvina programs.

    with Session(build_dir) as s:
        s.tray_left_click()
        panel = s.wait_window(size=(173, 400))
        s.click(panel.x + 32, panel.y + 118)
        assert s.wait_codes(1) == [500015042]

A Session starts its own Xvfb on a free display, a notification-area host
(trayer), corvina-linetap on the build's COM2 link and the program, and stops
everything it started when the block ends, also on failure. With pulse=True it
also starts a private PulseAudio server whose only sink is a null sink, so that
a program that plays sound has somewhere to play it. Every child gets
SIGKILL should this process die first, so nothing outlives a killed test.
Only the Python standard library and Debian's tools are used.
"""

import argparse
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest
from dataclasses import dataclass

SCREEN = "1280x1024x24"
PANEL_SIZE = (173, 400)


class HarnessError(AssertionError):
    pass


@dataclass(frozen=True)
class Window:
    wid: int
    name: str
    cls: str
    x: int  # absolute, on the root window
    y: int
    width: int
    height: int

    @property
    def centre(self):
        return self.x + self.width // 2, self.y + self.height // 2

    @property
    def geometry(self):
        return self.x, self.y, self.width, self.height


@dataclass(frozen=True)
class Code:
    first: float  # CLOCK_MONOTONIC seconds, as time.monotonic()
    last: float
    value: int  # -1 for bytes that were no encoded line
    error: str = ""


def wait_until(predicate, timeout, what, every=0.05):
    """Polls predicate until it gives something true; returns that."""
    deadline = time.monotonic() + timeout
    while True:
        result = predicate()
        if result:
            return result
        if time.monotonic() > deadline:
            raise HarnessError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(every)


# One line of `xwininfo -tree`: id, name, class, geometry, absolute corner.
_TREE_LINE = re.compile(
    r'^(?P<indent>\s*)(?P<wid>0x[0-9a-f]+) (?:"(?P<name>.*)"|\(has no name\)): '
    r'\((?:"(?P<res>[^"]*)" "(?P<cls>[^"]*)")?\)\s+'
    r'(?P<w>\d+)x(?P<h>\d+)\+-?\d+\+-?\d+\s+\+(?P<x>-?\d+)\+(?P<y>-?\d+)')


class Tap:
    """The codes that arrive at one more pseudo-terminal (Session.tap)."""
    def __init__(self):
        self.ready = threading.Event()
        self.codes_ = []
        self.lock = threading.Condition()

    def codes(self):
        with self.lock:
            return [c.value for c in self.codes_]

    def wait_codes(self, n, timeout=10):
        return wait_codes(self.lock, self.codes_, n, timeout)


def wait_codes(lock, codes, n, timeout):
    """The code values of codes once at least n have arrived."""
    with lock:
        if not lock.wait_for(lambda: len(codes) >= n, timeout):
            raise HarnessError(f"{len(codes)} codes arrived in {timeout} s, not {n}: {[c.value for c in codes]}")
        return [c.value for c in codes]


class Session:
    def __init__(self, build_dir, program=None, linetap=None, com2=None, out_dir=None,
                 tray=True, args=(), env=None, name="session", pulse=False, window_class="corvina",
                 icon_class=None, hold=False, bus=False, notifications=None):
        """build_dir: the test build (build/test). program: the executable to
        start (default <build>/app/corvina), or None-like "" to start none.
        com2: the link this build opens as COM2 (default <build>/com2); ""
        starts no linetap. out_dir: where logs and screenshots go (default
        <build>/e2e/<name>). tray: start the notification area first. pulse:
        start a PulseAudio server with a null sink for the program.
        window_class: the X class of the program's windows; icon_class: that
        of its icon in the notification area (default window_class). Under
        Wine they are the .exe's name and explorer.exe, which owns the tray.
        hold: the linetap's far end holds the line with XOFF from the start.
        bus: the program gets a private session bus (dbus-daemon), on which
        nothing but what the test starts answers. notifications: start the
        test's own notification service on it ("plain", or "markup" for one
        that reads markup in a body); its calls come from notifications()."""
        self.build_dir = os.path.abspath(build_dir)
        self.program = os.path.join(self.build_dir, "app", "corvina") if program is None else program
        self.linetap = linetap or os.path.join(self.build_dir, "tests", "corvina-linetap")
        self.com2 = os.path.join(self.build_dir, "com2") if com2 is None else com2
        self.out_dir = out_dir or os.path.join(self.build_dir, "e2e", name)
        # Where the programs keep their settings (corvina/corvina.conf): made
        # empty for each session.
        self.config_dir = os.path.join(self.out_dir, "config")
        self.want_tray = tray
        self.args = list(args)
        self.extra_env = dict(env or {})
        self.display = None
        self.proc = None  # the program under test
        self._children = []  # (what, Popen), in start order
        self._codes = []
        self._codes_lock = threading.Condition()
        self._tap_ready = threading.Event()
        self._runtime_dir = None
        self.want_pulse = pulse
        self.hold = hold
        self._pulse_dir = None
        self.window_class = window_class
        self.icon_class = icon_class or window_class
        self.want_bus = bus or bool(notifications)
        self.want_notifications = notifications
        self._bus_address = None
        self._notifications = []
        self._notifications_lock = threading.Condition()

    # --- starting and stopping -------------------------------------------

    def __enter__(self):
        try:
            os.makedirs(self.out_dir, exist_ok=True)
            shutil.rmtree(self.config_dir, ignore_errors=True)
            os.makedirs(self.config_dir)
            self._start_x()
            if self.want_pulse:
                self._start_pulse()
            if self.want_bus:
                self._start_bus()
            if self.want_notifications:
                self._start_notifications(self.want_notifications == "markup")
            if self.want_tray:
                self.start_tray()
            if self.com2:
                self._start_linetap()
            if self.program:
                self.start_program()
                if self.want_tray:
                    self.tray_icon()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def _spawn(self, what, argv, log, env=None, **kw):
        # setpriv: the child dies with this process, even if it is killed.
        with open(os.path.join(self.out_dir, log), "wb") as log_file:
            stdout = kw.pop("stdout", None) or log_file
            proc = subprocess.Popen(["setpriv", "--pdeathsig", "KILL", "--", *argv],
                                    stdin=subprocess.DEVNULL, stdout=stdout,
                                    stderr=log_file if stdout is not log_file else subprocess.STDOUT,
                                    env=env or self.env(), start_new_session=True, **kw)
        self._children.append((what, proc))
        return proc

    def env(self):
        env = dict(os.environ)
        # The program must find this server's tray over X (XEmbed), not a
        # desktop's over D-Bus.
        for name in ("DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY", "QT_QPA_PLATFORMTHEME",
                     "XAUTHORITY", "SESSION_MANAGER"):
            env.pop(name, None)
        if self.display:
            env["DISPLAY"] = self.display
        env["QT_QPA_PLATFORM"] = "xcb"
        if self._runtime_dir:
            env["XDG_RUNTIME_DIR"] = self._runtime_dir
        # The user's own port choice stays out; settings go to the session's
        # folder (config_dir).
        env.pop("CORVINA_PORT", None)
        env["XDG_CONFIG_HOME"] = self.config_dir
        if self._bus_address:
            env["DBUS_SESSION_BUS_ADDRESS"] = self._bus_address
        if self._pulse_dir:
            # Clients reach only this session's server, and keep their
            # cookie here rather than in the user's home.
            env["PULSE_SERVER"] = "unix:" + os.path.join(self._pulse_dir, "native")
            env["PULSE_COOKIE"] = os.path.join(self._pulse_dir, "cookie")
        env.update(self.extra_env)
        return env

    def _start_x(self):
        self._runtime_dir = tempfile.mkdtemp(prefix="corvina-e2e-")
        os.chmod(self._runtime_dir, 0o700)
        read_fd, write_fd = os.pipe()
        try:
            # Xvfb picks a free display itself and tells its number.
            self._spawn("Xvfb", ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", SCREEN,
                                 "-nolisten", "tcp", "-noreset"],
                        "xvfb.log", env=dict(os.environ), pass_fds=(write_fd,))
        finally:
            os.close(write_fd)
        number = b""
        deadline = time.monotonic() + 20
        with os.fdopen(read_fd, "rb") as pipe:
            while not number.endswith(b"\n"):
                if time.monotonic() > deadline:
                    raise HarnessError("Xvfb did not start")
                chunk = pipe.read(1)
                if not chunk:
                    raise HarnessError("Xvfb ended at start; see " + os.path.join(self.out_dir, "xvfb.log"))
                number += chunk
        self.display = ":" + number.decode().strip()
        wait_until(lambda: self._x_ok(), 10, "the X server to answer")

    def _x_ok(self):
        return subprocess.run(["xdpyinfo"] if shutil.which("xdpyinfo") else ["xwininfo", "-root"],
                              env=self.env(), stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode == 0

    def _start_pulse(self):
        """A PulseAudio server of this session only: a null sink, a socket in
        the session's temporary folder, no saved state, no exit when idle.
        Root gets a warning from it and runs it all the same; --system
        would want a system user and a system bus."""
        self._pulse_dir = os.path.join(self._runtime_dir, "pulse")
        os.makedirs(self._pulse_dir, mode=0o700)
        socket_path = os.path.join(self._pulse_dir, "native")
        env = self.env()
        # The server keeps its runtime files, state and cookie here too.
        for name in ("HOME", "XDG_CONFIG_HOME", "PULSE_RUNTIME_PATH", "PULSE_STATE_PATH"):
            env[name] = self._pulse_dir
        env.pop("PULSE_SERVER")
        self._spawn("pulseaudio", ["pulseaudio", "-n", "--daemonize=no", "--system=no", "--exit-idle-time=-1",
                                   "--disallow-exit", "--use-pid-file=no", "--realtime=no", "--high-priority=no",
                                   "--log-target=stderr",
                                   "-L", "module-null-sink sink_name=corvina_e2e",
                                   "-L", f"module-native-protocol-unix socket={socket_path} auth-anonymous=1"],
                    "pulseaudio.log", env=env)
        # Modules load in order: once the socket answers, the sink is there.
        wait_until(lambda: self._pulse_ok(socket_path), 15, "the PulseAudio server to answer")

    def _pulse_ok(self, socket_path):
        for what, proc in self._children:
            if what == "pulseaudio" and proc.poll() is not None:
                raise HarnessError("PulseAudio ended at start; see " + os.path.join(self.out_dir, "pulseaudio.log"))
        with socket.socket(socket.AF_UNIX) as probe:
            try:
                probe.connect(socket_path)
                return True
            except OSError:
                return False

    # Shared with the unit tests that need a bus.
    _BUS_CONFIG = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support", "private-bus.conf")

    def _start_bus(self):
        """A session bus of this session only (dbus-daemon)."""
        bus_dir = os.path.join(self._runtime_dir, "bus")
        os.makedirs(bus_dir, mode=0o700)
        socket_path = os.path.join(bus_dir, "socket")
        config = os.path.join(bus_dir, "session.conf")
        with open(self._BUS_CONFIG) as template, open(config, "w") as f:
            f.write(template.read().replace("@SOCKET@", socket_path))
        self._spawn("dbus-daemon", ["dbus-daemon", "--nofork", "--nopidfile", "--config-file=" + config],
                    "dbus-daemon.log")
        self._bus_address = "unix:path=" + socket_path
        wait_until(lambda: subprocess.run(["dbus-send", "--bus=" + self._bus_address, "--print-reply",
                                           "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                                           "org.freedesktop.DBus.GetId"], capture_output=True).returncode == 0,
                   10, "the session bus to answer")

    def _start_notifications(self, markup):
        ready = threading.Event()
        service = os.path.join(os.path.dirname(os.path.abspath(__file__)), "notify_service.py")
        # Debian's interpreter, whose are python3-dbus and python3-gi.
        proc = self._spawn("notifications", ["/usr/bin/python3", service, *(["--markup"] if markup else [])],
                           "notifications.log", stdout=subprocess.PIPE)

        def read():
            with open(os.path.join(self.out_dir, "notify-calls.log"), "w") as log:
                for raw in proc.stdout:
                    line = raw.decode(errors="replace").strip()
                    log.write(line + "\n")
                    log.flush()
                    if line == "ready":
                        ready.set()
                        continue
                    try:
                        call = json.loads(line)
                    except ValueError:
                        continue
                    with self._notifications_lock:
                        self._notifications.append(call)
                        self._notifications_lock.notify_all()
        threading.Thread(target=read, daemon=True).start()
        if not ready.wait(15):
            raise HarnessError("the test's notification service did not get ready; see "
                               + os.path.join(self.out_dir, "notifications.log"))

    def notifications(self):
        """Every Notify call the test's service took so far, as dicts."""
        with self._notifications_lock:
            return list(self._notifications)

    def wait_notifications(self, n, timeout=30):
        """The Notify calls once at least n have come."""
        with self._notifications_lock:
            if not self._notifications_lock.wait_for(lambda: len(self._notifications) >= n, timeout):
                raise HarnessError(f"{len(self._notifications)} notifications in {timeout} s, not {n}")
            return list(self._notifications)

    def sink_inputs(self):
        """The streams that play into this session's PulseAudio server now."""
        out = self.x("pactl", "list", "short", "sink-inputs")
        return [line for line in out.splitlines() if line.strip()]

    def start_tray(self):
        """Starts the notification area, at the bottom right of the screen."""
        self._spawn("trayer", ["trayer", "--edge", "bottom", "--align", "right", "--widthtype", "request",
                               "--height", "24", "--SetDockType", "true", "--SetPartialStrut", "true"],
                    "trayer.log")
        return wait_until(self._tray_window, 10, "the notification area")

    def _start_linetap(self):
        proc = self._spawn("linetap", [self.linetap, *(["--hold"] if self.hold else []), self.com2], "linetap.log",
                           stdout=subprocess.PIPE)
        threading.Thread(target=self._read_codes, args=(proc,), daemon=True).start()
        if not self._tap_ready.wait(10):
            raise HarnessError("corvina-linetap did not get ready")

    def _read_codes(self, proc, log_name="codes.log", ready=None, codes=None, lock=None):
        ready = ready or self._tap_ready
        codes = self._codes if codes is None else codes
        lock = lock or self._codes_lock
        with open(os.path.join(self.out_dir, log_name), "w") as log:
            for raw in proc.stdout:
                line = raw.decode(errors="replace").strip()
                log.write(line + "\n")
                log.flush()
                if line.startswith("ready"):
                    ready.set()
                    continue
                parts = line.split(" ", 3)
                if len(parts) < 3:
                    continue
                if parts[2] == "ERROR":
                    code = Code(float(parts[0]), float(parts[1]), -1, parts[3] if len(parts) > 3 else "")
                else:
                    code = Code(float(parts[0]), float(parts[1]), int(parts[2]))
                with lock:
                    codes.append(code)
                    lock.notify_all()

    def tap(self, link, name):
        """Another pseudo-terminal, at link, read as COM2's is: a port for
        the program to choose. Gives a Tap; its log is <name>.log."""
        tap = Tap()
        proc = self._spawn("linetap", [self.linetap, link], name + "-linetap.log", stdout=subprocess.PIPE)
        threading.Thread(target=self._read_codes, args=(proc, name + ".log", tap.ready, tap.codes_, tap.lock),
                         daemon=True).start()
        if not tap.ready.wait(10):
            raise HarnessError("corvina-linetap did not get ready at " + link)
        return tap

    def start_program(self, argv=None, env=None):
        """Starts the program, or argv in its place (such as Wine with the
        program), with the session's environment and env on top."""
        self.proc = self._spawn("program", argv or [self.program, *self.args], "program.log",
                                env={**self.env(), **(env or {})})
        return self.proc

    def close(self):
        """Stops everything this session started, the latest first."""
        for what, proc in reversed(self._children):
            if proc.poll() is None:
                # The linetap prints what is left on SIGTERM; the rest may go at once.
                sig = signal.SIGTERM if what in ("linetap", "Xvfb", "pulseaudio") else signal.SIGKILL
                try:
                    os.killpg(proc.pid, sig)
                except ProcessLookupError:
                    pass
                try:
                    proc.wait(5)
                except subprocess.TimeoutExpired:
                    try:
                        os.killpg(proc.pid, signal.SIGKILL)
                    except ProcessLookupError:
                        pass
                    proc.wait(5)
            else:
                proc.wait()
            if proc.stdout:
                proc.stdout.close()
        self._children.clear()
        self._bus_address = None
        if self._runtime_dir:
            shutil.rmtree(self._runtime_dir, ignore_errors=True)
            self._runtime_dir = None
            self._pulse_dir = None

    def wait_exit(self, timeout=10):
        """The program's exit status once it has ended."""
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise HarnessError(f"the program still runs after {timeout} s") from None

    def program_log(self):
        with open(os.path.join(self.out_dir, "program.log"), errors="replace") as f:
            return f.read()

    # --- the X server ------------------------------------------------------

    def x(self, *argv, check=True):
        """Runs an X client on this session's display; its standard output."""
        done = subprocess.run(argv, env=self.env(), capture_output=True, text=True, timeout=30)
        if check and done.returncode != 0:
            raise HarnessError(f"{' '.join(argv)} failed: {done.stderr.strip()}")
        return done.stdout

    def tree(self, root="-root"):
        """Every window below root (an id or "-root"), parents before children,
        as (depth, Window)."""
        out = self.x("xwininfo", "-tree", *(["-root"] if root == "-root" else ["-id", str(root)]))
        found = []
        for line in out.splitlines():
            m = _TREE_LINE.match(line)
            if m:
                found.append((len(m["indent"]), Window(int(m["wid"], 16), m["name"] or "", m["cls"] or "",
                                                       int(m["x"]), int(m["y"]), int(m["w"]), int(m["h"]))))
        return found

    def viewable(self, wid):
        out = self.x("xwininfo", "-id", str(wid), check=False)
        return "Map State: IsViewable" in out

    def window(self, wid):
        out = self.x("xwininfo", "-id", str(wid))
        value = lambda label: int(re.search(label + r":\s+(-?\d+)", out).group(1))
        name = re.search(r'xwininfo: Window id: 0x[0-9a-f]+ (?:"(.*)")?', out)
        return Window(wid, (name.group(1) or "") if name else "", "",
                      value("Absolute upper-left X"), value("Absolute upper-left Y"),
                      value("Width"), value("Height"))

    def toplevels(self, visible=True):
        """The windows right under the root, those that show if visible."""
        out = self.x("xwininfo", "-root", "-children")
        wins = []
        for line in out.splitlines():
            m = _TREE_LINE.match(line)
            if m and (not visible or self.viewable(int(m["wid"], 16))):
                wins.append(Window(int(m["wid"], 16), m["name"] or "", m["cls"] or "",
                                   int(m["x"]), int(m["y"]), int(m["w"]), int(m["h"])))
        return wins

    def program_windows(self):
        """The program's top-level windows that show (the tray icon is none:
        it lives inside the notification area; nor are Wine's helper windows
        of one pixel)."""
        return [w for w in self.toplevels() if w.cls == self.window_class and w.width > 1]

    def find_windows(self, name=None, size=None):
        """The program's showing top-level windows with that name (a regular
        expression, matched whole) and size."""
        return [w for w in self.program_windows()
                if (name is None or re.fullmatch(name, w.name))
                and (size is None or (w.width, w.height) == tuple(size))]

    def wait_window(self, name=None, size=None, timeout=10):
        found = wait_until(lambda: self.find_windows(name, size), timeout,
                           f"a window named {name!r} of size {size}")
        return found[0]

    def settled(self, window, timeout=5, quiet=0.3):
        """The window once its place and size have stayed the same for quiet
        seconds: a new window may be mapped first and moved after."""
        last = self.window(window.wid)
        steady_since = time.monotonic()
        deadline = steady_since + timeout
        while time.monotonic() - steady_since < quiet:
            if time.monotonic() > deadline:
                raise HarnessError(f"window {window.wid:#x} still moves after {timeout} s")
            time.sleep(0.05)
            now = self.window(window.wid)
            if now.geometry != last.geometry:
                last, steady_since = now, time.monotonic()
        return last

    def wait_hidden(self, wid, timeout=10):
        wait_until(lambda: not self.viewable(wid), timeout, f"window {wid:#x} to hide")
        return time.monotonic()

    def _tray_window(self):
        for _, w in self.tree():
            if w.cls == "trayer" and w.name == "panel":
                return w
        return None

    def tray_icons(self):
        """The program's icons that show inside the notification area."""
        tray = self._tray_window()
        if not tray:
            return []
        return [w for _, w in self.tree(tray.wid)
                if w.cls == self.icon_class and w.width > 1 and self.viewable(w.wid)]

    def tray_icon(self, timeout=15):
        """The program's icon inside the notification area, once it is there."""
        def icon():
            icons = self.tray_icons()
            return icons[0] if icons else None
        return wait_until(icon, timeout, "the program's icon in the notification area", every=0.1)

    # --- the mouse and the keyboard ----------------------------------------

    def move(self, x, y):
        # xdotool's --sync waits for the pointer to leave where it was: 15 s
        # in vain when it is there already.
        if self.x("xdotool", "getmouselocation", "--shell").splitlines()[:2] != [f"X={x}", f"Y={y}"]:
            self.x("xdotool", "mousemove", "--sync", str(x), str(y))

    def click(self, x=None, y=None, button=1):
        if x is not None:
            self.move(x, y)
        self.x("xdotool", "click", str(button))

    def press(self, button=1):
        self.x("xdotool", "mousedown", str(button))

    def release(self, button=1):
        self.x("xdotool", "mouseup", str(button))

    def tray_click(self, button):
        self.click(*self.tray_icon().centre, button=button)

    def tray_left_click(self):
        self.tray_click(1)

    def tray_right_click(self):
        self.tray_click(3)

    def key(self, *keys, window=None):
        if window is not None:
            self.x("xdotool", "windowfocus", "--sync", str(window.wid))
        self.x("xdotool", "key", "--delay", "50", *keys)

    def set_clipboard(self, text):
        """Puts text on the clipboard, as a copy in another program would;
        xclip serves it until the session ends."""
        path = os.path.join(self.out_dir, "clipboard.txt")
        with open(path, "w", newline="") as f:
            f.write(text)
        self._spawn("xclip", ["xclip", "-quiet", "-selection", "clipboard", "-i", path], "xclip.log")
        # Read back as text, its line ends come as LF.
        expected = text.replace("\r\n", "\n").replace("\r", "\n")
        wait_until(lambda: self.x("xclip", "-o", "-selection", "clipboard", check=False) == expected, 5,
                   "the clipboard to hold the text")

    def type(self, text, window=None):
        if window is not None:
            self.x("xdotool", "windowfocus", "--sync", str(window.wid))
        self.x("xdotool", "type", "--delay", "50", text)

    # --- what shows and what was sent --------------------------------------

    def set_background(self, colour):
        """Fills the screen's background (the root window) with COLOUR,
        "#rrggbb", and waits until it shows at the top-left pixel."""
        width, height = (int(n) for n in SCREEN.split("x")[:2])
        subprocess.run(["display", "-window", "root", "-size", f"{width}x{height}", "xc:" + colour],
                       env=self.env(), capture_output=True, timeout=30)
        want = bytes.fromhex(colour[1:])
        wait_until(lambda: self.pixels((0, 0, 1, 1))[2] == want, 10, "the background " + colour)

    def screenshot(self, name, geometry=None):
        """Saves the screen, or the part (x, y, width, height), as
        <out_dir>/<name>.png; returns the path."""
        path = os.path.join(self.out_dir, name + ".png")
        self.x("import", "-window", "root", *self._crop(geometry), path)
        return path

    # Ways to enlarge a screenshot for tesseract; small text reads right in
    # some and wrong in others, so each is tried.
    _OCR_PREPARATIONS = (
        ("-resize", "400%", "-threshold", "60%"),
        ("-resize", "600%", "-blur", "0x2", "-threshold", "50%"),
        ("-filter", "Lanczos", "-resize", "500%"),
    )

    def read_text(self, geometry, line=False):
        """What tesseract reads in a part of the screen (the widgets draw
        their own text, so no X call gives it): the distinct readings of the
        enlargements above, each with its white space made single blanks.
        line: the part holds one line of text."""
        path = os.path.join(self._runtime_dir, "read-text.png")
        self.x("import", "-window", "root", *self._crop(geometry), path)
        readings = []
        for preparation in self._OCR_PREPARATIONS:
            picture = subprocess.run(["convert", path, "-colorspace", "Gray", *preparation, "png:-"],
                                     capture_output=True, check=True, timeout=30).stdout
            done = subprocess.run(["tesseract", "-", "-", "--psm", "7" if line else "6"], input=picture,
                                  capture_output=True, timeout=60)
            if done.returncode != 0:
                raise HarnessError("tesseract failed: " + done.stderr.decode(errors="replace").strip())
            reading = " ".join(done.stdout.decode(errors="replace").split())
            if reading not in readings:
                readings.append(reading)
        return readings

    def wait_text(self, geometry, text, timeout=10, line=True):
        """Waits until text is one of the readings of that part of the screen;
        fails with the last readings."""
        last = []
        def seen():
            last[:] = self.read_text(geometry, line)
            return text in last
        try:
            wait_until(seen, timeout, repr(text), every=0.2)
        except HarnessError as e:
            raise HarnessError(f"{e}; read {last}") from None

    def pixels(self, geometry):
        """(width, height, rgb bytes) of a part of the screen."""
        done = subprocess.run(["import", "-window", "root", *self._crop(geometry), "-depth", "8", "ppm:-"],
                              env=self.env(), capture_output=True, timeout=30, check=True)
        data = done.stdout
        fields, pos = [], 0
        while len(fields) < 4:  # P6, width, height, maximum; then one whitespace byte
            while data[pos:pos + 1].isspace():
                pos += 1
            start = pos
            while not data[pos:pos + 1].isspace():
                pos += 1
            fields.append(data[start:pos])
        width, height = int(fields[1]), int(fields[2])
        return width, height, data[pos + 1:pos + 1 + 3 * width * height]

    @staticmethod
    def _crop(geometry):
        if geometry is None:
            return []
        x, y, w, h = geometry
        return ["-crop", f"{w}x{h}+{x}+{y}", "+repage"]

    def codes(self):
        """Code values decoded from the line so far (-1: bytes that were no line)."""
        with self._codes_lock:
            return [c.value for c in self._codes]

    def lines(self):
        """Everything decoded so far, with arrival times."""
        with self._codes_lock:
            return list(self._codes)

    def wait_codes(self, n, timeout=10):
        """The code values once at least n have arrived."""
        return wait_codes(self._codes_lock, self._codes, n, timeout)


def green_pixels(width, height, rgb):
    """The (x, y) of the panel highlight's green in a part of the screen that
    pixels() gave; nothing else on the handset is that green."""
    found = []
    for i in range(width * height):
        r, g, b = rgb[3 * i:3 * i + 3]
        if g >= 200 and r <= 80 and b <= 80:
            found.append((i % width, i // width))
    return found


def stop_on_sigterm():
    """Turns SIGTERM into an exception, so that sessions clean up."""
    def handler(signum, frame):
        raise SystemExit(128 + signum)
    signal.signal(signal.SIGTERM, handler)


def run_tests(module, required=()):
    """The main of a test script: --build BUILD [--com2 LINK], the script's
    own --NAME VALUE for each of required, then unittest's own arguments.
    Sets module.BUILD, module.COM2 and module.NAME (upper case) first."""
    stop_on_sigterm()
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--com2", help="the link this build opens as COM2 (default BUILD/com2)")
    for name in required:
        parser.add_argument("--" + name, required=True)
    options, rest = parser.parse_known_args()
    module.BUILD, module.COM2 = options.build, options.com2
    for name in required:
        setattr(module, name.upper(), getattr(options, name))
    unittest.main(module=module, argv=[sys.argv[0], *rest], verbosity=2)
