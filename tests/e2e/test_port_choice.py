"""End-to-end: the serial port chosen at run time. The tray program with a
settings file that names another pseudo-terminal, and the Serial Port window
opened from its menu, driven by real keys; codes read off COM2's link and off
the chosen port.

    python3 test_port_choice.py --build BUILD [--com2 LINK] [TestCase.test_name ...]
"""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import test_tray  # noqa: E402  (where MD play is on the panel)

BUILD = COM2 = None
MD_PLAY, MD_STOP, MD_PAUSE = 500015042, 500015040, 500015041


def corvina():
    return os.path.join(BUILD, "app", "corvina")


def settings_file(s):
    return os.path.join(s.config_dir, "corvina", "corvina.conf")


def click_md_play(s):
    s.tray_left_click()
    panel = s.wait_window(size=harness.PANEL_SIZE)
    s.move(panel.x + test_tray.MD_PLAY[0], panel.y + test_tray.MD_PLAY[1])
    s.click(button=1)
    return panel


def com2_got_nothing(test, s):
    """Nothing reached COM2 so far: a code sent there now is the first it gets."""
    send = subprocess.run([os.path.join(BUILD, "app", "corvina-send"), "--port", s.com2, "md-pause"],
                          env=s.env(), stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
    test.assertEqual(send.returncode, 0, send.stderr)
    test.assertEqual(s.wait_codes(1), [MD_PAUSE])


class PortChoice(unittest.TestCase):
    def test_the_settings_file_names_the_port_of_the_panel(self):
        with harness.Session(BUILD, com2=COM2, program="", name="port-setting") as s:
            chosen = os.path.join(s.out_dir, "chosen-port")
            tap = s.tap(chosen, "chosen")
            os.makedirs(os.path.dirname(settings_file(s)))
            with open(settings_file(s), "w") as f:
                f.write("# the USB adapter\nport = " + chosen + "\n")
            s.start_program([corvina()])
            s.tray_icon()
            click_md_play(s)
            self.assertEqual(tap.wait_codes(1), [MD_PLAY])
            com2_got_nothing(self, s)
            self.assertEqual(tap.codes(), [MD_PLAY])

    def test_a_bad_line_is_said_once_and_left_out_and_the_files_port_used(self):
        with harness.Session(BUILD, com2=COM2, program="", name="port-bad-line") as s:
            chosen = os.path.join(s.out_dir, "chosen-port")
            tap = s.tap(chosen, "chosen")
            os.makedirs(os.path.dirname(settings_file(s)))
            contents = "line = 40k\nport = " + chosen + "\n"
            with open(settings_file(s), "w") as f:
                f.write(contents)
            s.start_program([corvina()])
            s.tray_icon()
            box = s.wait_window(name="Corvina", timeout=20)
            s.screenshot("bad-line", box.geometry)
            s.key("Return", window=box)
            harness.wait_until(lambda: not s.viewable(box.wid), 10, "the message to close")
            self.assertEqual(s.find_windows(name="Corvina"), [], "told more than once")
            click_md_play(s)
            self.assertEqual(tap.wait_codes(1), [MD_PLAY])
            com2_got_nothing(self, s)
            self.assertIn("corvina: The settings file " + settings_file(s) + ", line 1: \"line = 40k\" is refused",
                          s.program_log())
            self.assertIn("Corvina leaves the line out until it is mended.", s.program_log())
            with open(settings_file(s)) as f:
                self.assertEqual(f.read(), contents)

    def test_the_serial_port_window_tests_and_chooses_a_port(self):
        with harness.Session(BUILD, com2=COM2, name="port-window") as s:
            chosen = os.path.join(s.out_dir, "chosen-port")
            tap = s.tap(chosen, "chosen")
            s.tray_right_click()
            menu = s.wait_window()
            s.screenshot("menu", (menu.x - 10, menu.y - 10, menu.width + 20, menu.height + 40))
            s.key("p")
            window = s.wait_window(name="Serial Port")
            s.settled(window)
            # Opened again, the one window comes to the front.
            s.tray_right_click()
            s.wait_window()
            s.key("p")
            harness.wait_until(lambda: s.find_windows(name="Serial Port") == [window], 5, "one Serial Port window")
            s.screenshot("serial-port", window.geometry)

            # The field has the focus: a path typed over what it holds, Tab
            # to Test, Space.
            s.key("ctrl+a", window=window)
            s.type(chosen, window=window)
            s.key("Tab", "space", window=window)
            self.assertEqual(tap.wait_codes(1), [MD_STOP])
            s.screenshot("serial-port-tested", window.geometry)
            self.assertFalse(os.path.exists(settings_file(s)), "Test saved the port")

            # Enter is OK: the window goes, the file holds the port, the
            # panel's next click goes there.
            s.key("Return", window=window)
            harness.wait_until(lambda: not s.find_windows(name="Serial Port"), 5, "the window to close")
            with open(settings_file(s)) as f:
                self.assertIn("port = " + chosen + "\n", f.read())
            click_md_play(s)
            self.assertEqual(tap.wait_codes(2), [MD_STOP, MD_PLAY])
            com2_got_nothing(self, s)

    def test_the_option_wins_and_help_names_the_port(self):
        help_text = subprocess.run([corvina(), "--port", "/dev/ttyUSB4", "--help"],
                                   capture_output=True, text=True, timeout=30, env={**os.environ,
                                                                                   "CORVINA_PORT": "/dev/ttyACM2"})
        self.assertEqual(help_text.returncode, 0, help_text.stderr)
        self.assertIn("The serial port now: /dev/ttyUSB4 (from --port).", help_text.stdout)
        with harness.Session(BUILD, com2=COM2, program="", name="port-option") as s:
            chosen = os.path.join(s.out_dir, "option-port")
            tap = s.tap(chosen, "option")
            s.start_program([corvina(), "--port", chosen], env={"CORVINA_PORT": s.com2})
            s.tray_icon()
            click_md_play(s)
            self.assertEqual(tap.wait_codes(1), [MD_PLAY])
            com2_got_nothing(self, s)


if __name__ == "__main__":
    harness.run_tests(sys.modules[__name__])
