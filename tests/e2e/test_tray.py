"""End-to-end: the tray program on a real X server with a real notification
area, driven by real clicks and keys, its codes read off the COM2 link.

    python3 test_tray.py --build BUILD [--com2 LINK] [TestCase.test_name ...]
"""

import os
import re
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

BUILD = None
COM2 = None  # the link this build opens as COM2
PANEL_AT = (949, 427)
MD_PLAY = (32, 118)  # inside its cell, in the panel's pixels
VOL_PLUS = (140, 197)
GAP = (50, 118)
MD_PLAY_CELL = (21, 107, 44, 130)  # inclusive pixel ranges


def show_panel_over_md_play(test, s):
    """A left click on the icon shows the panel at its place; the mouse on MD
    play puts the ring there, and only there. Gives the panel's window."""
    s.tray_left_click()
    panel = s.wait_window(size=harness.PANEL_SIZE)
    test.assertEqual((panel.x, panel.y), PANEL_AT)
    panel_box = panel.geometry
    s.move(panel.x + MD_PLAY[0], panel.y + MD_PLAY[1])
    ring = harness.wait_until(lambda: harness.green_pixels(*s.pixels(panel_box)), 5, "the green ring")
    s.screenshot("panel-highlight", panel_box)
    left, top, right, bottom = MD_PLAY_CELL
    test.assertGreater(len(ring), 60)
    test.assertTrue(all(left <= x <= right and top <= y <= bottom for x, y in ring), "green outside the MD play cell")
    test.assertEqual(min(x for x, _ in ring) + max(x for x, _ in ring), left + right)
    test.assertEqual(min(y for _, y in ring) + max(y for _, y in ring), top + bottom)
    return panel


class TrayProgram(unittest.TestCase):
    def test_a_persons_session(self):
        with harness.Session(BUILD, com2=COM2, name="session") as s:
            # Only the icon shows, inside the notification area.
            icon = s.tray_icon()
            self.assertEqual(s.program_windows(), [], "a window showed at start")
            s.screenshot("start")

            panel = show_panel_over_md_play(self, s)
            panel_box = panel.geometry

            s.click(button=1)
            self.assertEqual(s.wait_codes(1), [500015042])

            s.move(panel.x + GAP[0], panel.y + GAP[1])
            harness.wait_until(lambda: not harness.green_pixels(*s.pixels(panel_box)), 5, "the ring to go")

            # A right-button release sends as well.
            s.move(panel.x + VOL_PLUS[0], panel.y + VOL_PLUS[1])
            s.press(3)
            released = time.monotonic()
            s.release(3)
            self.assertEqual(s.wait_codes(2), [500015042, 500016018])
            # The count starts after the send, which follows the release.
            hidden = s.wait_hidden(panel.wid, timeout=10)
            self.assertGreaterEqual(hidden - released, 2.0, "hid too early")
            self.assertLess(hidden - released, 4.0, "did not hide about 2 s after the last activity")

            # Send Text from the menu: type AB, OK.
            s.tray_right_click()
            menu = s.wait_window()
            s.screenshot("menu", (menu.x - 10, menu.y - 10, menu.width + 20, menu.height + 40))
            s.key("x")
            box = s.wait_window(name="Corvina")
            s.type("AB", window=box)
            s.screenshot("send-text", box.geometry)
            s.key("Return", window=box)
            self.assertEqual(s.wait_codes(4), [500015042, 500016018, 1303130065, 1303130066])
            harness.wait_until(lambda: not s.program_windows(), 5, "the input box to close")

            # corvina-send right after the tray program's last line, then the
            # tray program right after corvina-send's: every line keeps its
            # half second from the one before, whoever sent it.
            send = subprocess.run([os.path.join(BUILD, "app", "corvina-send"), "500015040"],
                                  env=s.env(), stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
            self.assertEqual(send.returncode, 0, send.stderr)
            s.tray_left_click()
            panel = s.wait_window(size=harness.PANEL_SIZE)
            s.move(panel.x + MD_PLAY[0], panel.y + MD_PLAY[1])
            s.click(button=1)
            self.assertEqual(s.wait_codes(6)[4:], [500015040, 500015042])
            lines = s.lines()
            gaps = [b.first - a.last for a, b in zip(lines, lines[1:])]
            self.assertGreaterEqual(min(gaps), 0.45, f"lines closer than half a second: {gaps}")
            s.wait_hidden(panel.wid, timeout=10)

            # Close ends the program at once and takes the icon away.
            s.tray_right_click()
            s.wait_window()
            asked = time.monotonic()
            s.key("c")
            self.assertEqual(s.wait_exit(5), 0)
            self.assertLess(time.monotonic() - asked, 3.0)
            self.assertFalse(s.viewable(icon.wid))
            self.assertEqual(len(s.codes()), 6)


def ring_cell(s, panel):
    """The ring's pixels on the panel, once it shows."""
    return harness.wait_until(lambda: harness.green_pixels(*s.pixels(panel.geometry)), 5, "the green ring")


def panel_by_keys(test, s, x_focus=False):
    """Shown, the panel has the focus: the arrows move the ring, Return and
    Space send what is under it, Esc hides it; the 2 s count from the last
    key. x_focus: the X server's focus is put on the panel, as a window
    manager would (Wine's windows do not take it themselves without one)."""
    s.tray_left_click()
    panel = s.wait_window(size=harness.PANEL_SIZE)
    key = (lambda *keys: s.key(*keys, window=panel)) if x_focus else s.key
    # From FUNCTION, the first button, down two rows to MD play.
    key("Right", "Down", "Down")
    left, top, right, bottom = MD_PLAY_CELL
    harness.wait_until(
        lambda: all(left <= x <= right and top <= y <= bottom
                    for x, y in harness.green_pixels(*s.pixels(panel.geometry)) or [(-1, -1)]),
        5, "the ring on MD play")
    s.screenshot("panel-keys", panel.geometry)
    key("Return")
    test.assertEqual(s.wait_codes(1), [500015042])
    key("Right", "space")
    test.assertEqual(s.wait_codes(2), [500015042, 500015041])
    key("Escape")
    s.wait_hidden(panel.wid, timeout=5)
    test.assertEqual(len(s.codes()), 2)

    s.tray_left_click()
    panel = s.wait_window(size=harness.PANEL_SIZE)
    key = (lambda *keys: s.key(*keys, window=panel)) if x_focus else s.key
    ring = ring_cell(s, panel)  # where the keys left it: MD pause
    test.assertTrue(all(57 <= x <= 80 and top <= y <= bottom for x, y in ring), ring[:4])
    time.sleep(1.0)  # half the count from the show has gone
    last_key = time.monotonic()
    key("Left")
    hidden = s.wait_hidden(panel.wid, timeout=10)
    test.assertGreaterEqual(hidden - last_key, 2.0, "hid before 2 s from the last key")
    test.assertEqual(len(s.codes()), 2)


class PanelFromTheKeyboard(unittest.TestCase):
    def test_the_panel_driven_by_keys_alone(self):
        with harness.Session(BUILD, com2=COM2, name="panel-keys") as s:
            panel_by_keys(self, s)


LONG_TEXT = "Side A: the quick brown fox 1985"
assert len(LONG_TEXT) == 32
IR_WINDOW = (56, 6, 61, 10)  # the handset's IR window, in the panel's pixels


def red_pixels(width, height, rgb):
    return [i for i in range(width * height)
            if rgb[3 * i] >= 200 and rgb[3 * i + 1] <= 80 and rgb[3 * i + 2] <= 80]


def read_tool_tip(s, pattern):
    """Rests the mouse on the icon until its tool tip shows a line that
    matches pattern; gives that line."""
    x, y = s.tray_icon().centre
    found = []
    polls = [0]

    def shown():
        # A tool tip comes once the mouse rests a moment on the icon after
        # a move over it; moved a pixel again now and then, in case the first
        # move came too early for the icon.
        if polls[0] % 5 == 0:
            s.move(x + polls[0] // 5 % 3 - 1, y)
        polls[0] += 1
        for w in s.toplevels():
            if 1 < w.width < 900 and 1 < w.height < 80:
                for reading in s.read_text(w.geometry, line=True):
                    m = re.search(pattern, reading)
                    if m:
                        found.append(m.group(0))
                        return True
        return False
    try:
        harness.wait_until(shown, 15, f"a tool tip matching {pattern!r}", every=0.3)
    except harness.HarnessError:
        s.screenshot("no-tool-tip")
        raise
    return found[0]


def wait_box(s, timeout=10):
    """A box captioned Corvina; the panel, captioned so too, is none."""
    return harness.wait_until(lambda: [w for w in s.find_windows(name="Corvina")
                                       if (w.width, w.height) != harness.PANEL_SIZE], timeout, "a box")[0]


def wait_quiet(s, seconds, timeout):
    """The codes once none has come for `seconds`."""
    def quiet():
        lines = s.lines()
        return lines and time.monotonic() - lines[-1].last >= seconds
    harness.wait_until(quiet, timeout, f"the line to stay quiet for {seconds} s")
    return s.codes()


class WhileTheProgramSends(unittest.TestCase):
    def test_during_a_long_text_the_tray_answers_and_stop_ends_the_text(self):
        with harness.Session(BUILD, com2=COM2, name="long-text") as s:
            self.assertRegex(read_tool_tip(s, r"Corvina: sends to \S+"), r"^Corvina: sends to ")
            s.tray_right_click()
            s.wait_window()
            s.key("x")
            box = s.wait_window(name="Corvina")
            s.type(LONG_TEXT, window=box)
            s.key("Return", window=box)
            s.wait_codes(2, timeout=15)

            # The icon's click shows the panel while the text goes out, and a
            # panel button sends between two characters.
            s.tray_left_click()
            panel = s.wait_window(size=harness.PANEL_SIZE, timeout=5)
            s.move(panel.x + MD_PLAY[0], panel.y + MD_PLAY[1])
            s.click(button=1)
            harness.wait_until(lambda: 500015042 in s.codes(), 5, "MD play between the characters")
            progress = read_tool_tip(s, r"sending text, \d+ of 32 characters")
            print("tool tip: " + progress, file=sys.stderr)

            # The menu opens and offers to stop in the place of Send Text.
            s.tray_right_click()
            menu = s.wait_window(timeout=5)
            s.screenshot("menu-sending", (menu.x - 10, menu.y - 10, menu.width + 20, menu.height + 40))
            s.key("Down", "Return")
            at_stop = len(s.codes())
            codes = wait_quiet(s, 2.0, 20)
            text = [c for c in codes if c != 500015042]
            self.assertEqual(codes.count(500015042), 1)
            self.assertNotIn(codes.index(500015042), (0, len(codes) - 1), "MD play not between two characters")
            self.assertEqual(text, [1303130000 + ord(c) for c in LONG_TEXT[:len(text)]])
            # The character under way when the stop came still goes out (and
            # one more whose send began before the key reached the menu).
            self.assertLess(len(text), len(LONG_TEXT), "the text was not stopped")
            self.assertLessEqual(len(codes), at_stop + 2)
            lines = s.lines()
            gaps = [b.first - a.last for a, b in zip(lines, lines[1:])]
            self.assertGreaterEqual(min(gaps), 0.45, f"lines closer than half a second: {gaps}")

            # Over: the menu's first entry is Send Text again (its access key x).
            s.tray_right_click()
            s.wait_window(timeout=5)
            s.key("x")
            box = wait_box(s, timeout=5)
            s.key("Escape", window=box)
            s.wait_hidden(box.wid)
            self.assertRegex(read_tool_tip(s, r"Corvina: sends to \S+"), r"^Corvina: sends to ")
            self.assertEqual(s.codes(), codes)

    def test_the_ir_window_lights_while_the_line_goes_out(self):
        # The far end holds the line, so the code stays on it until the
        # write gives up: a pseudo-terminal takes a line at once otherwise.
        with harness.Session(BUILD, com2=COM2, name="ir-window", hold=True) as s:
            s.tray_left_click()
            panel = s.wait_window(size=harness.PANEL_SIZE)
            glass = (panel.x + IR_WINDOW[0], panel.y + IR_WINDOW[1], IR_WINDOW[2], IR_WINDOW[3])
            self.assertEqual(red_pixels(*s.pixels(glass)), [], "lit before any code")
            s.move(panel.x + MD_PLAY[0], panel.y + MD_PLAY[1])
            s.click(button=1)
            lit = harness.wait_until(lambda: red_pixels(*s.pixels(glass)), 5, "the IR window to light", every=0.05)
            self.assertGreater(len(lit), IR_WINDOW[2] * IR_WINDOW[3] // 2)
            s.screenshot("panel-ir-lit", panel.geometry)
            # The write gives up; with the line off the port the window is
            # dark (the panel may have gone meanwhile: shown again).
            box = wait_box(s, timeout=20)
            s.key("Return", window=box)
            s.wait_hidden(box.wid)
            if not s.viewable(panel.wid):
                s.tray_left_click()
                s.wait_window(size=harness.PANEL_SIZE)
            harness.wait_until(lambda: not red_pixels(*s.pixels(glass)), 5, "the IR window to go dark")

    def test_a_press_held_3_s_sends_at_the_release(self):
        with harness.Session(BUILD, com2=COM2, name="held-press") as s:
            s.tray_left_click()
            panel = s.wait_window(size=harness.PANEL_SIZE)
            s.move(panel.x + VOL_PLUS[0], panel.y + VOL_PLUS[1])
            s.press(1)
            time.sleep(3.0)  # the user holds the button down
            self.assertTrue(s.viewable(panel.wid), "the panel went away under a held button")
            self.assertEqual(s.codes(), [])
            released = time.monotonic()
            s.release(1)
            self.assertEqual(s.wait_codes(1), [500016018])
            hidden = s.wait_hidden(panel.wid, timeout=10)
            self.assertGreaterEqual(hidden - released, 2.0, "hid too early after the release")


class NoNotificationArea(unittest.TestCase):
    def test_says_so_and_ends(self):
        with harness.Session(BUILD, tray=False, com2="", name="no-tray") as s:
            started = time.monotonic()
            box = s.wait_window(name="Corvina", timeout=60)
            waited = time.monotonic() - started
            self.assertNotEqual((box.width, box.height), harness.PANEL_SIZE)
            s.screenshot("no-tray-message", box.geometry)
            self.assertGreater(waited, 25, "gave up without waiting for a notification area")
            s.key("Return", window=box)
            self.assertEqual(s.wait_exit(10), 1)

    def test_unanswered_it_says_so_on_standard_error_too_and_ends_by_itself(self):
        with harness.Session(BUILD, tray=False, com2="", name="no-tray-unanswered") as s:
            s.wait_window(name="Corvina", timeout=60)
            shown = time.monotonic()
            self.assertIn("corvina: Corvina lives in the notification area (system tray), and this desktop has none.",
                          s.program_log())
            self.assertEqual(s.wait_exit(90), 1)
            self.assertGreater(time.monotonic() - shown, 50, "the message went before anyone could read it")
            self.assertEqual(s.find_windows(name="Corvina"), [])

    def test_one_that_comes_late_is_used(self):
        with harness.Session(BUILD, tray=False, com2="", name="late-tray") as s:
            time.sleep(3)
            self.assertEqual(s.program_windows(), [])
            s.start_tray()
            s.tray_icon(timeout=10)
            s.tray_left_click()
            s.wait_window(size=harness.PANEL_SIZE)


if __name__ == "__main__":
    harness.run_tests(sys.modules[__name__])
