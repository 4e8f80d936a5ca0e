"""End-to-end: the recorder of the tray program records a playlist with the
real media player, playing into a PulseAudio null sink, on a real X server;
its codes are read off the COM2 link.

    python3 test_recorder.py --build BUILD [--com2 LINK] [TestCase.test_name ...]
"""

import os
import re
import shutil
import subprocess
import sys
import time
import unittest
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import test_titler  # noqa: E402

BUILD = None
COM2 = None  # the link this build opens as COM2
TRACK_SECONDS = 2.0

# What the deck is sent, as code values.
FUNCTION = 500012105
MD_PAUSE = 500015041
MD_STOP = 500015040
TRACK = 500015045
NAME = 500015060
PREPARE = [500016047, 500016021, 500013015, FUNCTION, FUNCTION]
DISC_DONE = 500015022


def characters(text):
    # One 20-bit code per character: 13 address bits, address 3130.
    return [13 * 100_000_000 + 3130 * 1000 + ord(c) for c in text]


def recorded_track(name):
    # The deck records from MD pause until playback ends (MD stop), then the
    # track gets its title.
    return [TRACK, MD_PAUSE, MD_STOP, FUNCTION, FUNCTION, FUNCTION, MD_PAUSE, NAME, *characters(name), NAME,
            MD_STOP, FUNCTION]


def cut_short_track(name):
    # Aborted while it loads or plays: no end of playback, so no MD stop of
    # its own; still closed and titled.
    codes = recorded_track(name)
    del codes[2]
    return codes


def titled_disc(title):
    return [FUNCTION, FUNCTION, FUNCTION, MD_STOP, NAME, *characters(title), NAME, DISC_DONE]


# Design places of the window's controls, in twips from its corner; the
# status values are inside the frame at 120, 1560.
PLAYLIST_BOX = (120, 120, 3375, 285)
GO = (3000, 600, 1575, 375)
DISC_TITLE_BOX = (960, 1200, 3495, 285)
STATUS_TRACK = (120 + 1800, 1560 + 360, 1815, 255)
STATUS_NAME = (120 + 1800, 1560 + 720, 1815, 255)
STATUS_POS = (120 + 1800, 1560 + 1080, 1815, 255)
# The first line beside Go!: what the run does now.
STAGE = (120, 570, 2760, 255)


def box_of(window, place):
    """The screen part (x, y, width, height) of a design place."""
    left, top, width, height = (v // 15 for v in place)
    return window.x + left, window.y + top, width, height


def centre_of(window, place):
    x, y, width, height = box_of(window, place)
    return x + width // 2, y + height // 2


def make_media(folder):
    """Two short tones, the first with a title tag, and a file that is no
    sound at all; their paths."""
    os.makedirs(folder, exist_ok=True)
    tagged, plain, bad = (os.path.join(folder, n) for n in ("first.ogg", "cd.wav", "notes.mp3"))
    for path, tag in ((tagged, ["--comment", "TITLE=Ab"]), (plain, [])):
        subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", *tag, path,
                        "synth", str(TRACK_SECONDS), "sine", "440", "vol", "0.2"], check=True)
    with open(bad, "w") as f:
        f.write("This is a text, not a sound.\n")
    return tagged, plain, bad


def write_playlist(path, lines):
    with open(path, "w") as f:
        f.write("#EXTM3U\n" + "".join(line + "\n" for line in lines))
    return path


class Recorder(unittest.TestCase):
    def test_records_a_playlist_then_the_other_entries_of_one_with_a_bad_entry(self):
        with harness.Session(BUILD, com2=COM2, name="recorder", pulse=True) as s:
            media = os.path.join(s.out_dir, "media")
            shutil.rmtree(media, ignore_errors=True)
            tagged, plain, bad = make_media(media)
            # As today's players save them: an absolute path and a file URL.
            good_list = write_playlist(os.path.join(s.out_dir, "good.m3u"),
                                       [tagged, "file://" + urllib.parse.quote(plain)])
            bad_list = write_playlist(os.path.join(media, "bad.m3u"),
                                      [os.path.basename(bad), os.path.basename(tagged)])

            s.tray_right_click()
            s.wait_window()
            s.key("r")
            window = s.settled(s.wait_window(name="MD Recorder"))
            self.assertEqual((window.width, window.height), (4680 // 15, 3195 // 15))

            # The playlist box has the focus; the disc title box is clicked.
            s.type(good_list, window=window)
            s.click(*centre_of(window, DISC_TITLE_BOX))
            s.type("Ef")
            s.screenshot("ready", window.geometry)
            s.click(*centre_of(window, GO))
            # The deck's preparation takes some 9 s, and says so.
            s.wait_text(box_of(window, STAGE), "Preparing the deck", timeout=20)
            s.screenshot("preparing", window.geometry)

            expected = [*PREPARE, *recorded_track("Ab"), *recorded_track("cd"), *titled_disc("Ef")]
            first_pause = len(PREPARE) + 1
            s.wait_codes(first_pause + 1, timeout=30)
            # The first tone plays into the null sink, and the window shows it.
            harness.wait_until(s.sink_inputs, 5, "the player's stream in PulseAudio")
            time.sleep(1.3)
            s.screenshot("running", window.geometry)
            position = s.read_text(box_of(window, STATUS_POS), line=True)
            self.assertTrue(any(re.fullmatch(r"\d{2,3}%", p) for p in position), position)
            for place, text in ((GO, "Abort"), (STATUS_TRACK, "1 of 2"), (STATUS_NAME, "Ab")):
                s.wait_text(box_of(window, place), text, timeout=2)

            codes = s.wait_codes(len(expected), timeout=120)
            self.assertEqual(codes, expected)

            # The deck is stopped only once the whole track has played (mpv
            # says a file has ended some tenths of a second before it has).
            lines = s.lines()
            for start in (first_pause, first_pause + len(recorded_track("Ab"))):
                pause, stop = lines[start], lines[start + 1]
                self.assertEqual((pause.value, stop.value), (MD_PAUSE, MD_STOP))
                self.assertGreaterEqual(stop.first - pause.last, TRACK_SECONDS - 0.1,
                                        f"MD stop before the track of code {start} had played")

            s.wait_text(box_of(window, GO), "Go!")
            s.screenshot("done", window.geometry)

            # A bad first entry: the recorder looks at every entry first and
            # asks; answered No (Enter, the default), nothing is sent.
            s.click(*centre_of(window, PLAYLIST_BOX))
            s.key("ctrl+a")
            s.type(bad_list)
            for answer in ("Return", "alt+y"):
                s.key("Return", window=window)
                question = s.settled(s.wait_window(name="Corvina", timeout=30))
                if answer == "Return":
                    s.screenshot("question", question.geometry)
                x, y, width, height = question.geometry
                # The text, above the buttons, on several lines.
                for words in ('notes.mp3" cannot be played: unrecognized file format', "Record the other entry?"):
                    harness.wait_until(lambda: any(words in r for r in s.read_text((x, y, width, height * 3 // 4))),
                                       10, repr(words))
                s.key(answer, window=question)
                s.wait_hidden(question.wid)
                if answer == "Return":
                    s.wait_text(box_of(window, GO), "Go!")
                    time.sleep(1.5)
                    self.assertEqual(s.codes(), expected)

            # Yes: the other entry is recorded, the bad one left out, with no
            # error. Abort while its track is titled says what is still done
            # and cannot be pressed again; the disc is still titled, as after
            # the last track.
            others = [*PREPARE, *recorded_track("Ab"), *titled_disc("Ef")]
            titling = len(expected) + len(PREPARE) + 4  # up to its FUNCTION codes
            s.wait_codes(titling, timeout=60)
            s.click(*centre_of(window, GO))
            s.wait_text(box_of(window, STAGE), "Stopping: titling track 1", timeout=5)
            s.screenshot("stopping", window.geometry)
            # Abort is disabled: a click does nothing.
            s.click(*centre_of(window, GO))
            codes = s.wait_codes(len(expected) + len(others), timeout=90)
            self.assertEqual(codes, expected + others)
            s.wait_text(box_of(window, GO), "Go!")
            # Wrapped onto the next line: "disc titled 'Ef'".
            stage = box_of(window, (120, 570, 2760, 600))
            harness.wait_until(lambda: any("Recording stopped after track 1" in r
                                           for r in s.read_text(stage)), 10, "how the run ended")
            s.screenshot("stopped", window.geometry)
            time.sleep(1.5)
            self.assertEqual(s.codes(), expected + others)
            self.assertEqual(s.find_windows(name="Corvina"), [])


class OneRunAtATime(unittest.TestCase):
    def test_a_titling_run_and_corvina_send_wait_for_the_recording_that_holds_the_deck(self):
        with harness.Session(BUILD, com2=COM2, name="one-run", pulse=True) as s:
            tagged, _, _ = make_media(os.path.join(s.out_dir, "media"))
            playlist = write_playlist(os.path.join(s.out_dir, "one.m3u"), [tagged])
            s.tray_right_click()
            s.wait_window()
            s.key("r")
            recorder = s.settled(s.wait_window(name="MD Recorder"))
            s.type(playlist, window=recorder)
            s.click(*centre_of(recorder, DISC_TITLE_BOX))
            s.type("Ef")
            s.click(*centre_of(recorder, GO))
            s.wait_text(box_of(recorder, STAGE), "Preparing the deck", timeout=20)

            # The titler opened meanwhile: its caption says what holds the
            # deck, and its Go! is disabled.
            before = {w.wid for w in s.toplevels()}
            s.tray_right_click()
            harness.wait_until(lambda: [w for w in s.program_windows() if w.wid not in before], 10, "the menu")
            s.key("t")
            titler = s.settled(s.wait_window(name="MD Titler - The recorder is .*"))
            test_titler.title(s, titler, 1, "A")
            harness.wait_until(lambda: re.fullmatch(r"MD Titler - The recorder is (recording|titling) track 1",
                                                    s.window(titler.wid).name), 30, "the caption naming track 1")
            go = test_titler.go_box(titler)
            harness.wait_until(lambda: test_titler.darkest(s, go) > 128, 5, "the titler's Go! to look disabled")
            s.screenshot("titler-waits", titler.geometry)
            s.click(*test_titler.go_button(titler))

            # Another program's run is refused, in one line; a single code
            # still goes out between the recording's codes.
            send = os.path.join(s.build_dir, "app", "corvina-send")
            refused = subprocess.run([send, "md-play", "md-pause"], env=s.env(), capture_output=True, text=True)
            self.assertEqual(refused.returncode, 1)
            self.assertRegex(refused.stderr, r"^corvina-send: The deck is busy: Corvina's recorder is "
                                             r"(recording|titling) track 1\. Nothing was sent\.\n$")

            expected = [*PREPARE, *recorded_track("Ab"), *titled_disc("Ef")]
            self.assertEqual(s.wait_codes(len(expected), timeout=120), expected)
            # The deck is free: the titler's caption and Go! come back, and
            # its run goes out after the recording's, whole.
            test_titler.wait_caption(s, titler, "MD Titler", timeout=10)
            harness.wait_until(lambda: test_titler.darkest(s, go) < 80, 5, "the titler's Go! to look enabled")
            self.assertEqual(s.codes(), expected)
            s.click(*test_titler.go_button(titler))
            both = expected + test_titler.TRACK_1_A
            self.assertEqual(s.wait_codes(len(both), timeout=60), both)
            self.assertEqual(s.find_windows(name="Corvina"), [])


class WithoutLibmpv(unittest.TestCase):
    def test_go_says_the_recorder_needs_libmpv_and_the_tray_program_works_on(self):
        with harness.Session(BUILD, com2=COM2, name="no-libmpv", program="") as s:
            # A library path whose libmpv is no library at all.
            stand_in = os.path.join(s.out_dir, "libs")
            os.makedirs(stand_in, exist_ok=True)
            with open(os.path.join(stand_in, "libmpv.so.2"), "w") as f:
                f.write("not a library\n" * 400)
            s.start_program([os.path.join(s.build_dir, "app", "corvina")], env={"LD_LIBRARY_PATH": stand_in})
            s.tray_icon()
            tagged, _, _ = make_media(os.path.join(s.out_dir, "media"))
            playlist = write_playlist(os.path.join(s.out_dir, "one.m3u"), [tagged])

            s.tray_right_click()
            s.wait_window()
            s.key("r")
            window = s.settled(s.wait_window(name="MD Recorder"))
            s.type(playlist, window=window)
            s.click(*centre_of(window, GO))
            box = s.settled(s.wait_window(name="Corvina", timeout=30))
            x, y, width, height = box.geometry
            s.screenshot("no-libmpv", box.geometry)
            for words in ("The recorder needs libmpv:", "invalid ELF header"):
                harness.wait_until(lambda: any(words in r for r in s.read_text((x, y, width, height * 3 // 4))),
                                   10, repr(words))
            s.key("Return", window=box)
            s.wait_hidden(box.wid)
            # Nothing was sent, the recorder is ready again, and the panel
            # still sends.
            s.wait_text(box_of(window, GO), "Go!")
            self.assertEqual(s.codes(), [])
            s.tray_left_click()
            panel = s.wait_window(size=harness.PANEL_SIZE)
            s.click(panel.x + 32, panel.y + 118)
            self.assertEqual(s.wait_codes(1), [500015042])
            self.assertIsNone(s.proc.poll())


if __name__ == "__main__":
    harness.run_tests(sys.modules[__name__])
