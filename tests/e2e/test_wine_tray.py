"""End-to-end: corvina.exe under Wine on a real X server with a real
notification area (trayer; Wine's own explorer.exe docks the icon there),
driven by real clicks and keys, its codes read off the pseudo-terminal
behind the Wine prefix's COM2 (at that port's own link, tests/wine/ports).

    python3 test_wine_tray.py --build WINDOWS_BUILD --wine WINE --wineserver WINESERVER \\
        --prefix PREFIX --linetap LINETAP [TestCase.test_name ...]

PREFIX is a Wine prefix of its own: its desktop process keeps to the X
display it started on, so each session ends the prefix's Wine processes
before and after, and holds PREFIX.run.lock meanwhile, as the build's other
tests with an X server do.
"""

import contextlib
import fcntl
import math
import os
import shutil
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import test_titler  # noqa: E402  (what the titler sends, and where Go! is)
import test_tray  # noqa: E402  (the panel and its ring)
import test_desktop  # noqa: E402  (sharp on a scaled screen)
import test_recorder  # noqa: E402  (what a recording sends, the window's places, the media)
import xclose  # noqa: E402

BUILD = COM2 = WINE = WINESERVER = PREFIX = LINETAP = None
PORTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "wine", "ports")


def own_port(name):
    """The test's own link of a port of the prefix, once the prefix's registry
    and its link lead there and nowhere else."""
    check = subprocess.run([PORTS, "check", PREFIX, name], capture_output=True, text=True)
    if check.returncode != 0:
        raise harness.HarnessError(check.stderr.strip())
    return subprocess.run([PORTS, "path", PREFIX, name], capture_output=True, text=True,
                          check=True).stdout.strip()


def wine_env():
    # The prefix's own GStreamer registry, made with it (tests/wine/wine-run).
    return {"WINEPREFIX": PREFIX, "WINEDEBUG": "-all",
            "WINEDLLOVERRIDES": "mscoree,mshtml=;winemenubuilder.exe=d",
            "GST_REGISTRY_1_0": PREFIX + ".gst-registry.bin", "GST_REGISTRY_UPDATE": "no"}


def end_wine():
    subprocess.run([WINESERVER, "-k"], env={**os.environ, **wine_env()}, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)


def screen_dpi(dpi):
    """Sets the prefix's screen density (None: Wine's own, 96), for the
    programs started after."""
    key = [r"HKCU\Control Panel\Desktop", "/v", "LogPixels", "/f"]
    change = ["add", *key, "/t", "REG_DWORD", "/d", str(dpi)] if dpi else ["delete", *key]
    subprocess.run([WINE, "reg", *change], env={**os.environ, **wine_env()}, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60, check=dpi is not None)
    # The registry reaches the prefix's files when its server ends.
    subprocess.run([WINESERVER, "-w"], env={**os.environ, **wine_env()}, timeout=60)


@contextlib.contextmanager
def wine_session(name, program="corvina.exe", dpi=None, args=(), ports=(), env=None, **kw):
    """A harness session with the program started under Wine; its COM2 is the
    linetap's pseudo-terminal. ports: more of the prefix's ports ("com5"),
    each a pseudo-terminal of its own, as s.taps[port]."""
    with open(PREFIX + ".run.lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        end_wine()
        if dpi:
            screen_dpi(dpi)
        try:
            with harness.Session(BUILD, program="", linetap=LINETAP, com2=own_port("COM2"), name=name,
                                 window_class=program, icon_class="explorer.exe", **kw) as s:
                s.taps = {port: s.tap(own_port(port.upper()), port) for port in ports}
                s.start_program([WINE, os.path.join(BUILD, "app", program), *args], env={**wine_env(), **(env or {})})
                yield s
        finally:
            end_wine()
            if dpi:
                screen_dpi(None)


def new_toplevel(s, before):
    """A window of the program that shows now and did not before (the icon's
    tool tip is explorer's, not the program's)."""
    known = {w.wid for w in before}
    found = [w for w in s.program_windows() if w.wid not in known]
    return found[0] if found else None


class WineTrayProgram(unittest.TestCase):
    def test_a_persons_session(self):
        with wine_session("wine-tray") as s:
            icon = s.tray_icon(timeout=30)
            self.assertEqual(s.program_windows(), [], "a window showed at start")
            s.screenshot("start")

            panel = test_tray.show_panel_over_md_play(self, s)
            s.click(button=1)
            self.assertEqual(s.wait_codes(1), [500015042])
            # The count of 2 s starts once the send is over, when the line
            # has gone out.
            sent = s.lines()[0].last
            hidden = s.wait_hidden(panel.wid, timeout=10)
            self.assertGreaterEqual(hidden - sent, 2.0, "hid too early")
            self.assertLess(hidden - sent, 4.0, "did not hide about 2 s after the last activity")

            # Send Text from the menu: its access key, type AB, Enter.
            before = s.toplevels()
            s.tray_right_click()
            menu = harness.wait_until(lambda: new_toplevel(s, before), 10, "the tray menu")
            s.screenshot("menu", menu.geometry)
            s.key("x")
            box = s.wait_window(name="Corvina", timeout=15)
            self.assertNotEqual((box.width, box.height), harness.PANEL_SIZE)
            s.type("AB", window=box)
            s.screenshot("send-text", box.geometry)
            s.key("Return", window=box)
            self.assertEqual(s.wait_codes(3), [500015042, 1303130065, 1303130066])
            harness.wait_until(lambda: not s.viewable(box.wid), 10, "the input box to close")

            # Close ends the program at once and takes the icon away.
            before = s.toplevels()
            s.tray_right_click()
            harness.wait_until(lambda: new_toplevel(s, before), 10, "the tray menu")
            asked = time.monotonic()
            s.key("c")
            self.assertEqual(s.wait_exit(10), 0)
            self.assertLess(time.monotonic() - asked, 5.0)
            harness.wait_until(lambda: not s.viewable(icon.wid), 10, "the icon to go")
            self.assertEqual(len(s.codes()), 3)


class WineHeldLine(unittest.TestCase):
    def test_a_held_line_ends_in_a_write_error_and_the_program_lives_on(self):
        # The far end sent XOFF before the program started.
        with wine_session("wine-held-line", hold=True) as s:
            s.tray_icon(timeout=30)
            s.tray_left_click()
            panel = s.wait_window(size=harness.PANEL_SIZE)
            s.move(panel.x + test_tray.MD_PLAY[0], panel.y + test_tray.MD_PLAY[1])
            before = s.toplevels()
            clicked = time.monotonic()
            s.click(button=1)
            box = harness.wait_until(lambda: new_toplevel(s, before), 30, "the message of the write error")
            self.assertEqual(box.name, "Corvina")
            self.assertGreater(time.monotonic() - clicked, 7.0, "the write gave up before its 7.2 s")
            s.screenshot("write-error", box.geometry)
            # While the box waits for its answer, the icon opens no menu:
            # from there a second run could start inside the first. A menu
            # shows within a second of the click when it opens at all.
            before = s.toplevels()
            s.tray_right_click()
            with self.assertRaises(harness.HarnessError, msg="the tray menu opened under the box"):
                harness.wait_until(lambda: new_toplevel(s, before), 3, "the tray menu")
            # The click on the icon took the focus to the notification area:
            # the user clicks into the box, then answers it with Enter.
            s.click(box.x + 10, box.y + 10)
            s.key("Return", window=box)
            harness.wait_until(lambda: not s.viewable(box.wid), 10, "the message to close")

            # The program answers again: the menu opens and Close ends it.
            before = s.toplevels()
            s.tray_right_click()
            harness.wait_until(lambda: new_toplevel(s, before), 10, "the tray menu")
            s.key("c")
            self.assertEqual(s.wait_exit(10), 0)


class WineWhileSending(unittest.TestCase):
    def test_a_long_text_leaves_the_panel_working_and_stop_ends_it(self):
        with wine_session("wine-long-text") as s:
            s.tray_icon(timeout=30)
            before = s.toplevels()
            s.tray_right_click()
            harness.wait_until(lambda: new_toplevel(s, before), 10, "the tray menu")
            s.key("x")
            box = s.wait_window(name="Corvina", timeout=15)
            s.type(test_tray.LONG_TEXT, window=box)
            s.key("Return", window=box)
            s.wait_codes(2, timeout=15)
            # The panel shows and sends between two characters.
            s.tray_left_click()
            panel = s.wait_window(size=harness.PANEL_SIZE, timeout=10)
            s.move(panel.x + test_tray.MD_PLAY[0], panel.y + test_tray.MD_PLAY[1])
            s.click(button=1)
            harness.wait_until(lambda: 500015042 in s.codes(), 5, "MD play between the characters")
            # The menu's first entry is Stop Sending Text now.
            before = s.toplevels()
            s.tray_right_click()
            harness.wait_until(lambda: new_toplevel(s, before), 10, "the tray menu")
            s.key("Down", "Return")
            at_stop = len(s.codes())
            codes = test_tray.wait_quiet(s, 2.0, 20)
            text = [c for c in codes if c != 500015042]
            self.assertEqual(codes.count(500015042), 1)
            self.assertEqual(text, [1303130000 + ord(c) for c in test_tray.LONG_TEXT[:len(text)]])
            self.assertLess(len(text), len(test_tray.LONG_TEXT), "the text was not stopped")
            self.assertLessEqual(len(codes), at_stop + 2)

    def test_a_press_held_3_s_sends_at_the_release(self):
        with wine_session("wine-held-press") as s:
            s.tray_icon(timeout=30)
            s.tray_left_click()
            panel = s.wait_window(size=harness.PANEL_SIZE)
            s.move(panel.x + test_tray.VOL_PLUS[0], panel.y + test_tray.VOL_PLUS[1])
            s.press(1)
            time.sleep(3.0)  # the user holds the button down
            self.assertTrue(s.viewable(panel.wid), "the panel went away under a held button")
            self.assertEqual(s.codes(), [])
            s.release(1)
            self.assertEqual(s.wait_codes(1), [500016018])
            released = s.lines()[0].last
            hidden = s.wait_hidden(panel.wid, timeout=10)
            self.assertGreaterEqual(hidden - released, 2.0, "hid too early after the release")


class WineScaledScreen(unittest.TestCase):
    def test_sharp_at_192_dpi_with_places_in_logical_pixels(self):
        with wine_session("wine-192-dpi", dpi=192) as s:
            s.tray_icon(timeout=30)
            s.set_background(test_desktop.BACKGROUND)
            s.tray_left_click()
            panel = s.wait_window(size=(harness.PANEL_SIZE[0] * 2, harness.PANEL_SIZE[1] * 2))
            # Windows places the cell at the device pixels of its twips at this
            # density (its top at 1595 twips is pixel 213, not 2 x 107).
            left, top = (math.ceil(twips * 192 / 1440) for twips in (310, 1595))
            size = 360 * 192 // 1440
            test_desktop.check_sharp_panel(self, s, panel, 2, (left, top, left + size - 1, top + size - 1))

def open_from_menu(s, key, name):
    s.tray_icon(timeout=30)
    before = s.toplevels()
    s.tray_right_click()
    harness.wait_until(lambda: new_toplevel(s, before), 10, "the tray menu")
    s.key(key)
    return s.wait_window(name=name, timeout=15)


def open_titler(s):
    return open_from_menu(s, "t", "MD Titler")


class WineTitler(unittest.TestCase):
    def test_a_pasted_track_list_titles_the_last_tracks(self):
        with wine_session("wine-titler-paste") as s:
            # Three lines for the last two tracks: the third has no track.
            test_titler.paste_and_run(self, s, open_titler(s), 29, "Ab\n\nCd\r\nEf\n", ["Ab", "Cd"])

    def test_titles_track_2_from_the_keyboard(self):
        with wine_session("wine-titler") as s:
            test_titler.title_track_2_from_the_keyboard(self, s, open_titler(s))

    def test_closing_during_a_run_stops_it_before_the_next_item(self):
        with wine_session("wine-titler-close") as s:
            test_titler.close_during_a_run(self, s, open_titler(s))

def start_recording(s, entries, disc_title):
    """Opens the recorder, gives it a playlist of ENTRIES (media beside it,
    by name: a Linux path is none on Windows) and DISC_TITLE, and clicks Go!;
    the window."""
    playlist = os.path.join(os.path.dirname(entries[0]), "good.m3u")
    with open(playlist, "w") as f:
        f.write("#EXTM3U\r\n" + "".join(os.path.basename(e) + "\r\n" for e in entries))
    window = s.settled(open_from_menu(s, "r", "MD Recorder"))
    # The playlist box has the focus; the disc title box is clicked.
    s.type("Z:" + playlist.replace("/", "\\"), window=window)
    s.click(*test_recorder.centre_of(window, test_recorder.DISC_TITLE_BOX))
    s.type(disc_title)
    s.screenshot("ready", window.geometry)
    s.click(*test_recorder.centre_of(window, test_recorder.GO))
    return window


def fresh_media(s):
    media = os.path.join(s.out_dir, "media")
    shutil.rmtree(media, ignore_errors=True)
    return media


def wine_menu(s):
    before = s.toplevels()
    s.tray_right_click()
    return harness.wait_until(lambda: new_toplevel(s, before), 10, "the tray menu")


class WineNothingHeldUp(unittest.TestCase):
    """The panel from the keyboard; neither the Send Text box nor the open
    tray menu holds up what goes out."""
    def test_the_panel_driven_by_keys_alone(self):
        with wine_session("wine-panel-keys") as s:
            s.tray_icon(timeout=30)
            test_tray.panel_by_keys(self, s, x_focus=True)

    def test_a_titling_run_goes_on_while_the_send_text_box_is_open(self):
        with wine_session("wine-titler-text-box") as s:
            test_titler.run_with_the_send_text_box_open(self, s, open_titler(s), open_menu=wine_menu)

    def test_a_text_goes_on_while_the_tray_menu_is_open(self):
        with wine_session("wine-menu-open") as s:
            s.tray_icon(timeout=30)
            wine_menu(s)
            s.key("x")
            box = s.wait_window(name="Corvina", timeout=15)
            s.type("ABCDEF", window=box)
            s.key("Return", window=box)
            s.wait_codes(1, timeout=15)
            menu = wine_menu(s)
            # The whole text goes out while the menu stays open.
            self.assertEqual(s.wait_codes(6, timeout=30), [1303130000 + ord(c) for c in "ABCDEF"])
            self.assertTrue(s.viewable(menu.wid), "the menu closed before the text had gone out")
            gaps = [b.first - a.last for a, b in zip(s.lines(), s.lines()[1:])]
            print("gaps with the menu open: " + " ".join(f"{g:.2f}" for g in gaps), file=sys.stderr)
            s.key("Escape")
            harness.wait_until(lambda: not s.viewable(menu.wid), 10, "the menu to close")


class WineRecorder(unittest.TestCase):
    def test_records_a_tagged_and_an_untagged_entry(self):
        with wine_session("wine-recorder", pulse=True) as s:
            tagged, plain, _ = test_recorder.make_media(fresh_media(s))
            window = start_recording(s, [tagged, plain], "Ef")
            self.assertEqual((window.width, window.height), (4680 // 15, 3195 // 15))

            # The first entry is titled from its tag, the second from its
            # file name.
            expected = [*test_recorder.PREPARE, *test_recorder.recorded_track("Ab"),
                        *test_recorder.recorded_track("cd"), *test_recorder.titled_disc("Ef")]
            first_pause = len(test_recorder.PREPARE) + 1
            s.wait_codes(first_pause + 1, timeout=60)
            harness.wait_until(s.sink_inputs, 10, "the player's stream in PulseAudio")
            time.sleep(1.3)
            s.screenshot("running", window.geometry)

            codes = s.wait_codes(len(expected), timeout=150)
            self.assertEqual(codes, expected)
            # The deck is stopped only once the whole track has played.
            lines = s.lines()
            for start in (first_pause, first_pause + len(test_recorder.recorded_track("Ab"))):
                pause, stop = lines[start], lines[start + 1]
                self.assertEqual((pause.value, stop.value), (test_recorder.MD_PAUSE, test_recorder.MD_STOP))
                self.assertGreaterEqual(stop.first - pause.last, test_recorder.TRACK_SECONDS - 0.1,
                                        f"MD stop before the track of code {start} had played")
            time.sleep(1)
            s.screenshot("done", window.geometry)

    def test_abort_while_a_track_loads_closes_and_titles_it_without_a_message(self):
        with wine_session("wine-recorder-abort-load", pulse=True) as s:
            tagged, plain, _ = test_recorder.make_media(fresh_media(s))
            window = start_recording(s, [tagged, plain], "Ef")
            # Abort in the 2 s after the track code, while the player loads.
            s.wait_codes(len(test_recorder.PREPARE) + 1, timeout=60)
            s.click()

            # Not played, but closed and titled; then the run ends, and says
            # nothing.
            expected = [*test_recorder.PREPARE, *test_recorder.cut_short_track("Ab")]
            self.assertEqual(s.wait_codes(len(expected), timeout=60), expected)
            lines = s.lines()
            pause = len(test_recorder.PREPARE) + 1
            self.assertLess(lines[pause + 1].first - lines[pause].last, 1.0, "the wait for the track did not end at once")
            time.sleep(3)
            self.assertEqual(s.codes(), expected)
            self.assertEqual([w.wid for w in s.program_windows()], [window.wid], "a message showed")
            s.screenshot("after-abort", window.geometry)

    def test_closing_during_a_track_closes_and_titles_it_and_ends_the_run(self):
        with wine_session("wine-recorder-close", pulse=True) as s:
            media = fresh_media(s)
            _, plain, _ = test_recorder.make_media(media)
            # A first track long enough to be closed in the middle of.
            long = os.path.join(media, "long.wav")
            subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", long, "synth", "8", "sine", "440",
                            "vol", "0.2"], check=True)
            window = start_recording(s, [long, plain], "Ef")
            first_pause = len(test_recorder.PREPARE) + 1
            s.wait_codes(first_pause + 1, timeout=60)
            harness.wait_until(s.sink_inputs, 10, "the player's stream in PulseAudio")
            xclose.request_close(s.display, window.wid)
            s.wait_hidden(window.wid, timeout=10)

            # As an Abort: the track is cut short, closed and titled; the
            # second entry and the disc title never come.
            expected = [*test_recorder.PREPARE, *test_recorder.cut_short_track("long")]
            self.assertEqual(s.wait_codes(len(expected), timeout=90), expected)
            lines = s.lines()
            self.assertLess(lines[first_pause + 1].first - lines[first_pause].last, 6.0, "the track was not cut short")
            time.sleep(3)
            self.assertEqual(s.codes(), expected)
            self.assertIsNone(s.proc.poll(), "the program ended")
            self.assertEqual(s.program_windows(), [])
            self.assertEqual(s.sink_inputs(), [], "the player still plays")


def prefix_settings():
    """Where corvina.exe keeps its settings in the prefix (%APPDATA%\\Corvina)."""
    users = os.path.join(PREFIX, "drive_c", "users")
    return [os.path.join(users, user, "AppData", "Roaming", "Corvina")
            for user in (os.listdir(users) if os.path.isdir(users) else [])]


def forget_settings():
    for folder in prefix_settings():
        shutil.rmtree(folder, ignore_errors=True)


class WinePortChoice(unittest.TestCase):
    def setUp(self):
        forget_settings()
        self.addCleanup(forget_settings)

    def test_the_option_chooses_com5(self):
        with wine_session("wine-port-option", args=["--port", "COM5"], ports=("com5",)) as s:
            s.tray_icon(timeout=30)
            test_tray.show_panel_over_md_play(self, s)
            s.click(button=1)
            self.assertEqual(s.taps["com5"].wait_codes(1), [500015042])
            self.assertEqual(s.codes(), [])

    def test_a_bad_line_of_the_settings_file_keeps_its_port(self):
        for folder in prefix_settings():
            os.makedirs(folder, exist_ok=True)
            with open(os.path.join(folder, "corvina.conf"), "w", newline="") as f:
                f.write("line = 40k\r\nport = COM5\r\n")
        with wine_session("wine-port-bad-line", ports=("com5",)) as s:
            s.tray_icon(timeout=30)
            box = s.settled(s.wait_window(name="Corvina", timeout=20))  # the line's message
            s.screenshot("bad-line", box.geometry)
            s.key("Return", window=box)
            harness.wait_until(lambda: not s.viewable(box.wid), 10, "the message to close")
            # Under Wine the icon takes no clicks after a box at start (so it
            # was before as well); a second start shows the panel instead.
            start_again(s)
            panel = s.wait_window(size=harness.PANEL_SIZE, timeout=15)
            s.click(panel.x + test_tray.MD_PLAY[0], panel.y + test_tray.MD_PLAY[1])
            self.assertEqual(s.taps["com5"].wait_codes(1), [500015042])
            self.assertEqual(s.codes(), [])

    def test_the_serial_port_window_tests_and_chooses_com5(self):
        with wine_session("wine-port-window", ports=("com5",)) as s:
            window = s.settled(open_from_menu(s, "p", "Serial Port"))
            # Opened again, the one window comes to the front.
            again = open_from_menu(s, "p", "Serial Port")
            self.assertEqual(again.wid, window.wid)
            self.assertEqual(len(s.find_windows(name="Serial Port")), 1)
            s.screenshot("serial-port", window.geometry)

            # Keys only: the labels' access keys to the list and back to the
            # field, the field over what it holds, Tab to Test, Space.
            s.key("alt+f", window=window)
            s.screenshot("serial-port-alt-f", window.geometry)
            s.key("alt+p", window=window)
            s.screenshot("serial-port-alt-p", window.geometry)
            s.key("ctrl+a", window=window)
            s.type("COM5", window=window)
            s.key("Tab", "space", window=window)
            self.assertEqual(s.taps["com5"].wait_codes(1), [500015040])
            s.screenshot("serial-port-tested", window.geometry)
            self.assertEqual([f for f in prefix_settings() if os.path.exists(f)], [], "Test saved the port")

            s.key("Return", window=window)
            harness.wait_until(lambda: not s.viewable(window.wid), 10, "the window to close")
            saved = [os.path.join(f, "corvina.conf") for f in prefix_settings()
                     if os.path.exists(os.path.join(f, "corvina.conf"))]
            self.assertEqual(len(saved), 1)
            with open(saved[0]) as f:
                self.assertIn("port = COM5\n", f.read())

            test_tray.show_panel_over_md_play(self, s)
            s.click(button=1)
            self.assertEqual(s.taps["com5"].wait_codes(2), [500015040, 500015042])
            self.assertEqual(s.codes(), [])


def start_again(s, *args):
    """Another start of corvina.exe in the session's prefix and display, to its end."""
    return subprocess.run([WINE, os.path.join(BUILD, "app", "corvina.exe"), *args], env={**s.env(), **wine_env()},
                          capture_output=True, text=True, stdin=subprocess.DEVNULL, timeout=60)


class WineOneInstance(unittest.TestCase):
    def test_a_second_start_shows_the_first_ones_panel_and_ends(self):
        with wine_session("wine-second-start") as s:
            s.tray_icon(timeout=30)
            self.assertEqual(s.find_windows(size=harness.PANEL_SIZE), [])
            second = start_again(s)
            self.assertEqual(second.returncode, 0, second.stderr)
            panel = s.wait_window(size=harness.PANEL_SIZE, timeout=10)
            self.assertIsNone(s.proc.poll(), "the first one ended")
            # The second start has ended: whatever icon it made would show.
            self.assertEqual(len(s.tray_icons()), 1, "a second icon")
            s.screenshot("second-start", panel.geometry)
            # It is the first one's panel: it sends, and hides as after a click on the icon.
            s.move(panel.x + test_tray.MD_PLAY[0], panel.y + test_tray.MD_PLAY[1])
            s.click(button=1)
            self.assertEqual(s.wait_codes(1), [500015042])
            s.wait_hidden(panel.wid, timeout=10)


RUN_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Run"


def run_value():
    """The data of the value Corvina under the user's Run key, or None."""
    env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
    query = subprocess.run([WINE, "reg", "query", RUN_KEY, "/v", "Corvina"], env={**env, **wine_env()},
                           capture_output=True, text=True, stdin=subprocess.DEVNULL, timeout=60)
    for line in query.stdout.replace("\r", "").splitlines():
        parts = line.split(None, 2)
        if len(parts) == 3 and parts[0] == "Corvina":
            return parts[2]
    return None


def remove_run_value():
    env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
    subprocess.run([WINE, "reg", "delete", RUN_KEY, "/v", "Corvina", "/f"], env={**env, **wine_env()},
                   capture_output=True, stdin=subprocess.DEVNULL, timeout=60)


def settings_text():
    for folder in prefix_settings():
        path = os.path.join(folder, "corvina.conf")
        if os.path.exists(path):
            with open(path) as f:
                return f.read()
    return ""


class WineStartWithWindows(unittest.TestCase):
    def setUp(self):
        forget_settings()
        self.addCleanup(forget_settings)
        self.addCleanup(remove_run_value)

    def choose(self, s, screenshot=None):
        before = s.toplevels()
        s.tray_right_click()
        menu = harness.wait_until(lambda: new_toplevel(s, before), 10, "the tray menu")
        if screenshot:
            s.screenshot(screenshot, menu.geometry)
        s.key("w")
        harness.wait_until(lambda: not s.viewable(menu.wid), 10, "the menu to close")

    def test_the_menu_entry_writes_the_run_value_again_at_each_start_and_removes_it(self):
        with wine_session("wine-autostart") as s:
            s.tray_icon(timeout=30)
            self.assertIsNone(run_value())
            self.choose(s, "menu")
            value = harness.wait_until(run_value, 30, "the Run value")
            self.assertRegex(value, r'^"[A-Z]:\\.*\\corvina\.exe"$')
            self.assertIn("autostart = yes\n", settings_text())
            # Checked now: the entry's check mark shows in the menu.
            self.choose(s, "menu-checked")
            harness.wait_until(lambda: run_value() is None, 30, "the Run value to go")
            self.assertIn("autostart = no\n", settings_text())
            self.choose(s)
            harness.wait_until(run_value, 30, "the Run value")
            before = s.toplevels()
            s.tray_right_click()
            harness.wait_until(lambda: new_toplevel(s, before), 10, "the tray menu")
            s.key("c")
            self.assertEqual(s.wait_exit(10), 0)
        # Lost meanwhile (a cleaner, an upgrade): the next start writes it again.
        remove_run_value()
        self.assertIsNone(run_value())
        with wine_session("wine-autostart-again") as s:
            s.tray_icon(timeout=30)
            self.assertEqual(harness.wait_until(run_value, 30, "the Run value written again"), value)

    def test_a_start_leaves_another_copys_run_value_and_replaces_a_lost_ones(self):
        """The installed copy and an unpacked one share the settings file:
        a start writes the Run value only where none names a program that
        is there."""
        for folder in prefix_settings():
            os.makedirs(folder, exist_ok=True)
            with open(os.path.join(folder, "corvina.conf"), "w", newline="") as f:
                f.write("autostart = yes\r\n")
        other = os.path.join(PREFIX, "drive_c", "Other Copy", "corvina.exe")
        os.makedirs(os.path.dirname(other), exist_ok=True)
        self.addCleanup(shutil.rmtree, os.path.dirname(other), True)
        with open(other, "wb") as f:
            f.write(b"MZ")
        theirs = '"C:\\Other Copy\\corvina.exe"'
        env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        subprocess.run([WINE, "reg", "add", RUN_KEY, "/v", "Corvina", "/t", "REG_SZ", "/d", theirs, "/f"],
                       env={**env, **wine_env()}, capture_output=True, stdin=subprocess.DEVNULL, timeout=60,
                       check=True)
        self.assertEqual(run_value(), theirs)
        with wine_session("wine-autostart-other-copy") as s:
            s.tray_icon(timeout=30)
            # Its start is over once it answers a second start.
            start_again(s)
            s.wait_window(size=harness.PANEL_SIZE, timeout=15)
            self.assertEqual(run_value(), theirs)
        os.remove(other)
        with wine_session("wine-autostart-lost-copy") as s:
            s.tray_icon(timeout=30)
            value = harness.wait_until(lambda: (lambda v: v if v != theirs else None)(run_value()), 30,
                                       "the Run value replaced")
            self.assertRegex(value, r'^"[A-Z]:\\.*\\corvina\.exe"$')
            self.assertNotIn("Other Copy", value)


if __name__ == "__main__":
    harness.run_tests(sys.modules[__name__], required=("wine", "wineserver", "prefix", "linetap"))
