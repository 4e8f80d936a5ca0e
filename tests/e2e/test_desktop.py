"""End-to-end: Corvina as a desktop expects it: one instance per user and
display, sharp on a scaled screen, and the tray program's command line.

    python3 test_desktop.py --build BUILD [--com2 LINK] [TestCase.test_name ...]
"""

import os
import re
import signal
import socket
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

BUILD = None
COM2 = None
HANDSET_SVG = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "assets", "handset.svg")
HANDSET_PNG = os.path.join(os.path.dirname(HANDSET_SVG), "handset.png")
TRAY_SVG = os.path.join(os.path.dirname(HANDSET_SVG), "tray.svg")


def program():
    return os.path.join(BUILD, "app", "corvina")


def start_again(session, timeout=20):
    """A second start of the program on the session's display, to its end."""
    return subprocess.run([program()], env=session.env(), capture_output=True, text=True,
                          stdin=subprocess.DEVNULL, timeout=timeout)


def instance_files(session):
    return sorted(f for f in os.listdir(session.env()["XDG_RUNTIME_DIR"])
                  if f.startswith("corvina-") and f.endswith((".lock", ".socket")))


class OneInstance(unittest.TestCase):
    def test_a_second_start_shows_the_first_ones_panel_and_ends(self):
        with harness.Session(BUILD, com2=COM2, name="second-start") as s:
            self.assertEqual(len(s.tray_icons()), 1)
            second = start_again(s)
            self.assertEqual(second.returncode, 0, second.stderr)
            panel = s.wait_window(size=harness.PANEL_SIZE, timeout=5)
            self.assertTrue(s.proc.poll() is None, "the first instance ended")
            time.sleep(1)
            self.assertEqual(len(s.tray_icons()), 1, "a second icon")
            # It is the first one's panel: it sends, and hides as after a click on the icon.
            s.click(panel.x + 32, panel.y + 118)
            self.assertEqual(s.wait_codes(1), [500015042])
            s.wait_hidden(panel.wid, timeout=5)
            # Close takes the lock and the socket away with it.
            self.assertEqual(len(instance_files(s)), 2, instance_files(s))
            s.tray_right_click()
            s.wait_window()
            s.key("c")
            self.assertEqual(s.wait_exit(5), 0)
            self.assertEqual(instance_files(s), [])

    def test_a_crashed_instance_does_not_block_the_next_start(self):
        with harness.Session(BUILD, com2=COM2, name="after-a-crash") as s:
            os.kill(s.proc.pid, signal.SIGKILL)
            s.proc.wait(5)
            # Its lock and socket are left behind, as after any crash.
            self.assertEqual(len(instance_files(s)), 2, instance_files(s))
            harness.wait_until(lambda: not s.tray_icons(), 5, "the dead one's icon to go")
            s.start_program()
            s.tray_icon()
            time.sleep(0.5)
            self.assertTrue(s.proc.poll() is None, "the new start ended: " + s.program_log())
            second = start_again(s)
            self.assertEqual(second.returncode, 0, second.stderr)
            s.wait_window(size=harness.PANEL_SIZE, timeout=5)
            self.assertEqual(len(s.tray_icons()), 1)

    def test_a_lock_file_of_no_running_instance_is_taken_over(self):
        # What a crash right after the lock was made, or a stray file, leaves:
        # empty, garbled, or naming a process that runs but is no Corvina.
        with harness.Session(BUILD, com2=COM2, name="stray-lock") as s:
            for contents in (b"", b"\x93junk\n\xff", b"1\ncorvina\nlocalhost\n"):
                os.kill(s.proc.pid, signal.SIGKILL)
                s.proc.wait(5)
                harness.wait_until(lambda: not s.tray_icons(), 5, "the dead one's icon to go")
                lock = os.path.join(s.env()["XDG_RUNTIME_DIR"], next(f for f in instance_files(s) if f.endswith(".lock")))
                with open(lock, "wb") as f:
                    f.write(contents)
                s.start_program()
                s.tray_icon()
                second = start_again(s)
                self.assertEqual(second.returncode, 0, second.stderr)
                self.assertTrue(s.proc.poll() is None, "the new start ended: " + s.program_log())
                s.wait_window(size=harness.PANEL_SIZE, timeout=5)
                self.assertEqual(len(s.tray_icons()), 1)

    @unittest.skipUnless(hasattr(os, "geteuid") and os.geteuid() == 0, "needs root to act as another user")
    def test_another_user_is_refused(self):
        with harness.Session(BUILD, com2="", name="other-user") as s:
            runtime = s.env()["XDG_RUNTIME_DIR"]
            path = os.path.join(runtime, next(f for f in instance_files(s) if f.endswith(".socket")))
            # Open the folder and the socket to all, as a careless set-up would.
            os.chmod(runtime, 0o755)
            os.chmod(path, 0o777)
            # The program may drop the refused connection before the request
            # is written: a broken pipe is the same refusal as a reset.
            client = ("import socket, sys\n"
                      "s = socket.socket(socket.AF_UNIX); s.connect(sys.argv[1]); s.settimeout(5)\n"
                      "try: s.sendall(b'show\\n'); print(repr(s.recv(64)))\n"
                      "except (BrokenPipeError, ConnectionResetError): print(repr(b''))\n")
            done = subprocess.run(["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                   sys.executable, "-c", client, path],
                                  capture_output=True, text=True, timeout=20)
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertEqual(done.stdout.strip(), "b''", "the other user got an answer")
            time.sleep(1)
            self.assertEqual(s.find_windows(size=harness.PANEL_SIZE), [], "the panel showed for another user")
            # The same request from this user is answered.
            with socket.socket(socket.AF_UNIX) as mine:
                mine.connect(path)
                mine.sendall(b"show\n")
                mine.settimeout(5)
                self.assertEqual(mine.recv(64), b"shown\n")
            s.wait_window(size=harness.PANEL_SIZE, timeout=5)


def rgb_of(path, width, height):
    """The pixels of a picture file as RGB bytes, scaled to width x height
    without smoothing."""
    return subprocess.run(["convert", path, "-background", "#d4d5d7", "-alpha", "remove", "-filter", "point",
                           "-resize", f"{width}x{height}!", "-depth", "8", "rgb:-"],
                          capture_output=True, check=True, timeout=30).stdout


def opaque_pixels(path, width, height):
    """The indices of the pixels of a picture file, scaled to width x height,
    that are at least half opaque: those inside the panel's shape."""
    alpha = subprocess.run(["convert", path, "-alpha", "extract", "-filter", "point",
                            "-resize", f"{width}x{height}!", "-depth", "8", "gray:-"],
                           capture_output=True, check=True, timeout=30).stdout
    return [i for i, a in enumerate(alpha) if a >= 128]


def mean_difference(a, b, pixels=None):
    """The mean difference of two RGB pictures, over the given pixel indices
    (by default all of them)."""
    if pixels is None:
        return sum(abs(x - y) for x, y in zip(a, b)) / len(a)
    return sum(abs(a[3 * i + c] - b[3 * i + c]) for i in pixels for c in range(3)) / (3 * len(pixels))


BACKGROUND = "#ff00ff"


def check_shaped_panel(test, scale, w, h, data):
    """The panel (w x h device pixels of RGB DATA) over the BACKGROUND: its
    rounded corners and the strip beside the handset show the background;
    the handset's body does not."""
    magenta = tuple(bytes.fromhex(BACKGROUND[1:]))
    pixel = lambda x, y: tuple(data[3 * (y * w + x):3 * (y * w + x) + 3])
    # Not the bottom right corner: the panel is moved inside the screen, and
    # there the notification area may lie beneath it.
    for x, y in ((0, 0), (w - 1, 0), (0, h - 1), (3 * scale, 3 * scale), (w - 1 - 3 * scale, 3 * scale),
                 (3 * scale, h - 1 - 3 * scale), (1, h // 2)):
        test.assertEqual(pixel(x, y), magenta, f"pixel {x},{y} of the panel")
    body = [pixel(x, y) for y in range(25 * scale, h - 25 * scale, 7) for x in range(8 * scale, w - 8 * scale, 5)]
    test.assertNotIn(magenta, body)


def green_run_edges(row):
    """For one row of (r, g, b): the lengths of the part-green runs on either
    side of each stretch of pure ring green."""
    partial = lambda p: p != (0, 255, 0) and p[1] - max(p[0], p[2]) > 40
    spans, run = [], 0
    for i, p in enumerate(row):
        if p == (0, 255, 0):
            if run:
                spans.append(run)
            run = 0
        elif partial(p):
            run += 1
        else:
            if run and i > 0 and any(q == (0, 255, 0) for q in row[max(0, i - run - 1):i]):
                spans.append(run)
            run = 0
    return spans


def check_sharp_panel(test, s, panel, scale, cell=None):
    """The panel shown at SCALE device pixels to the logical pixel, over the
    BACKGROUND set before it showed: the handset drawn at that density and
    in its shape, the ring sharp on MD play's cell (left, top, right, bottom
    in device pixels; by default its logical place scaled), and a click on MD
    play sending its code."""
    width, height = harness.PANEL_SIZE[0] * scale, harness.PANEL_SIZE[1] * scale
    test.assertEqual((panel.width, panel.height), (width, height))
    # Over the panel at once: it hides 2 s after the pointer has left it.
    s.move(panel.x + 32 * scale, panel.y + 118 * scale)
    box = panel.geometry
    w, h, data = harness.wait_until(
        lambda: (lambda p: p if any(
            p[2][i:i + 3] == b"\x00\xff\x00" for i in range(0, len(p[2]), 3)) else None)(s.pixels(box)),
        5, "the green ring")
    shot = s.screenshot(f"panel-at-scale-{scale}", box)
    # The click first, while the panel is surely up; what it showed is
    # looked at after.
    s.click(button=1)
    test.assertEqual(s.wait_codes(1), [500015042])
    check_shaped_panel(test, scale, w, h, data)

    # The handset is drawn from its vector source at the screen's density:
    # it is near a rendering of the SVG at that scale, much nearer than the
    # 1x picture stretched to that size.
    # Compared inside the handset's shape only: outside it the background shows.
    vector_path = os.path.join(s.out_dir, f"handset-{scale}x.png")
    subprocess.run(["rsvg-convert", "-z", str(scale), HANDSET_SVG, "-o", vector_path], check=True, timeout=30)
    reference = rgb_of(vector_path, width, height)
    inside = opaque_pixels(vector_path, width, height)
    shown = mean_difference(rgb_of(shot, width, height), reference, inside)
    stretched = mean_difference(rgb_of(HANDSET_PNG, width, height), reference, inside)
    test.assertLess(shown, stretched / 2, f"shown {shown:.2f}, stretched {stretched:.2f}")

    # The ring over MD play: its edges span at most 2 device pixels, and it
    # lies on the cell.
    pixel = lambda x, y: tuple(data[3 * (y * w + x):3 * (y * w + x) + 3])
    greens = [(x, y) for y in range(h) for x in range(w) if pixel(x, y) == (0, 255, 0)]
    left, top, right, bottom = cell or (21 * scale, 107 * scale, 45 * scale - 1, 131 * scale - 1)
    test.assertTrue(all(left <= x <= right and top <= y <= bottom for x, y in greens), "green off the cell")
    test.assertGreater(len(greens), 150)
    middle_row = [pixel(x, (top + bottom) // 2) for x in range(left - 4, right + 5)]
    middle_column = [pixel((left + right) // 2, y) for y in range(top - 4, bottom + 5)]
    for line in (middle_row, middle_column):
        # An unsmoothed ring has no part-green edge at all.
        edges = green_run_edges(line)
        test.assertIn((0, 255, 0), line)
        test.assertLessEqual(max(edges, default=0), 2, f"edges {edges}")


class ScaledScreen(unittest.TestCase):
    SCALE = 2

    def test_sharp_at_scale_2_with_places_in_logical_pixels(self):
        with harness.Session(BUILD, com2=COM2, name="scale-2", env={"QT_SCALE_FACTOR": str(self.SCALE)}) as s:
            s.set_background(BACKGROUND)
            s.tray_left_click()
            size = (harness.PANEL_SIZE[0] * self.SCALE, harness.PANEL_SIZE[1] * self.SCALE)
            panel = s.settled(s.wait_window(size=size))
            # The panel takes the keyboard focus, for its keys; its hiding
            # must close no menu that opens right after (below).
            self.assertIn("accepts input or input focus: True", s.x("xprop", "-id", str(panel.wid), "WM_HINTS"))
            check_sharp_panel(self, s, panel, self.SCALE)

            # The titler's window icon is offered at twice its size as well,
            # for the window manager to show at this density.
            s.wait_hidden(panel.wid, timeout=5)
            s.tray_right_click()
            s.wait_window()
            s.key("t")
            titler = s.wait_window(name="MD Titler")
            sizes = harness.wait_until(
                lambda: re.findall(r"Icon \((\d+) x \d+\)", s.x("xprop", "-id", str(titler.wid), "_NET_WM_ICON")),
                5, "the titler's icon")
            self.assertIn(str(16 * self.SCALE), sizes)


    def test_the_tray_icon_is_drawn_square_at_the_slots_size(self):
        with harness.Session(BUILD, com2="", name="scale-2-icon", env={"QT_SCALE_FACTOR": str(self.SCALE)}) as s:
            icon = s.tray_icon()
            # The notification area gives the icon a slot of its own height,
            # in device pixels; the window may be wider than that.
            side = min(icon.width, icon.height)
            expected = tray_icon_in_slot(icon.width, icon.height, side, s.pixels(icon.geometry)[2][:3])
            # Nearer the SVG drawn square at the slot's size than a stretched
            # or blocky picture comes (about 35 for one stretched to the window).
            shown = harness.wait_until(
                lambda: (lambda d: d if d < 15 else None)(mean_difference(s.pixels(icon.geometry)[2], expected)),
                5, "the icon drawn square")
            s.screenshot("tray-icon-at-scale-2", icon.geometry)
            self.assertLess(shown, 15)


def tray_icon_in_slot(width, height, side, background):
    """The RGB bytes of a width x height window showing the tray glyph drawn
    from its SVG as a side x side square in the middle, on the background."""
    png = subprocess.run(["rsvg-convert", "-w", str(side), "-h", str(side), TRAY_SVG],
                         capture_output=True, check=True, timeout=30).stdout
    glyph = subprocess.run(["convert", "png:-", "-depth", "8", "rgb:-"], input=png,
                           capture_output=True, check=True, timeout=30).stdout
    out = bytearray(bytes(background) * (width * height))
    left, top = (width - side) // 2, (height - side) // 2
    for y in range(side):
        for x in range(side):
            p = glyph[3 * (y * side + x):3 * (y * side + x) + 3]
            if p != b"\xc0\xc0\xc0":  # the silver background is the transparent part
                i = 3 * ((top + y) * width + left + x)
                out[i:i + 3] = p
    return bytes(out)


class CommandLine(unittest.TestCase):
    def run_corvina(self, *args, env=None):
        base = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        return subprocess.run([program(), *args], env={**base, **(env or {})}, capture_output=True, text=True,
                              stdin=subprocess.DEVNULL, timeout=20)

    def test_help_and_version_print_and_end_without_a_display(self):
        done = self.run_corvina("--help")
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        self.assertTrue(done.stdout.startswith("Usage: corvina"), done.stdout)
        self.assertIn("--version", done.stdout)
        done = self.run_corvina("--version")
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        self.assertRegex(done.stdout, r"^corvina \d+\.\d+\.\d+\n$")

    def test_no_display_is_one_line_and_status_1(self):
        for env in ({}, {"DISPLAY": ":987"}):
            with self.subTest(env=env):
                done = self.run_corvina(env=env)
                self.assertEqual(done.returncode, 1, done.stderr)
                self.assertEqual(done.stderr.count("\n"), 1, done.stderr)
                self.assertTrue(done.stderr.startswith("corvina: cannot connect to "), done.stderr)
                self.assertIn(env.get("DISPLAY", "DISPLAY"), done.stderr)


if __name__ == "__main__":
    harness.run_tests(sys.modules[__name__])
