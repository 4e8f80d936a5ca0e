"""End-to-end: the titler, opened from the real tray menu and driven from the
keyboard and the mouse as a person would, its codes read off the COM2 link.

    python3 test_titler.py --build BUILD [--com2 LINK] [TestCase.test_name ...]
"""

import json
import os
import re
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import xclose  # noqa: E402

BUILD = None
COM2 = None  # the link this build opens as COM2
MARGIN = 6  # pixels between Go! and the window's right and bottom edges
GO_SIZE = (97, 25)

# Play, pause, track number entry, the digits 0 and 2, title entry, H, i,
# title entry, stop.
TRACK_2_HI = [500015042, 500015041, 500015010, 500015009, 500015001, 500015060,
              1303130072, 1303130105, 500015060, 500015040]
# The same for track 1 (digits 0 and 1) titled A.
TRACK_1_A = [500015042, 500015041, 500015010, 500015009, 500015000, 500015060,
             1303130065, 500015060, 500015040]


def go_box(window):
    """Where Go! is: it keeps to the window's bottom right corner."""
    return (window.x + window.width - MARGIN - GO_SIZE[0],
            window.y + window.height - MARGIN - GO_SIZE[1], *GO_SIZE)


def go_button(window):
    x, y, width, height = go_box(window)
    return x + width // 2, y + height // 2


def darkest(s, box, inset=4):
    """The darkest colour value inside box: 0 where black text shows."""
    x, y, width, height = box
    return min(s.pixels((x + inset, y + inset, width - 2 * inset, height - 2 * inset))[2])


def open_titler(s):
    s.tray_right_click()
    s.wait_window()  # the menu
    s.key("t")
    return s.wait_window(name="MD Titler")


def title(s, window, downs, text):
    """Chooses the item `downs` arrow presses further down, titles it text
    and goes back to the list, all from the keyboard."""
    s.key(*["Down"] * downs, "Return", window=window)
    s.type(text)
    s.key("Return")


def wait_caption(s, window, caption, timeout=10):
    harness.wait_until(lambda: s.window(window.wid).name == caption, timeout, f"the caption {caption!r}")


def wait_notification(s, before, text, timeout=20):
    """The notification that says text: a window that was not there before
    (the set of ids), beside the tray icon; with no notification service on
    the bus it is Qt's own balloon, under Wine that of Wine's tray."""
    def found():
        for w in s.toplevels():
            if w.wid not in before and 1 < w.width < 800 and 1 < w.height < 300:
                if any(text in r for r in s.read_text(w.geometry)):
                    return w
        return None
    return harness.wait_until(found, timeout, f"a notification saying {text!r}", every=0.5)


def gaps(lines):
    """The silence before each code after the first, in seconds."""
    return [b.first - a.last for a, b in zip(lines, lines[1:])]


def titled_track(n, text):
    """Play, pause, track number entry, the two digit codes, title entry,
    the title's characters, title entry, stop."""
    digit = [500015009, *range(500015000, 500015009)]  # the deck's 0, then 1 to 9
    return [500015042, 500015041, 500015010, digit[n // 10], digit[n % 10], 500015060,
            *(1303130000 + ord(c) for c in text), 500015060, 500015040]


def paste_and_run(test, s, window, track, clipboard, titles):
    """Pastes a track list onto the item `track` arrow presses down and runs
    Go!: the titles reach the tracks from that one on, nothing else."""
    s.key(*["Down"] * track, window=window)
    s.set_clipboard(clipboard)
    s.key("ctrl+v", window=window)
    time.sleep(0.5)
    s.screenshot("after-paste", window.geometry)
    s.click(*go_button(window))
    expected = [code for i, text in enumerate(titles) for code in titled_track(track + i, text)]
    test.assertEqual(s.wait_codes(len(expected), timeout=90), expected)
    time.sleep(1)
    test.assertEqual(s.codes(), expected)


def title_track_2_from_the_keyboard(test, s, window):
    test.assertEqual((window.width, window.height), (312, 213))
    # No item is current at first: the first Down makes item 1 current.
    title(s, window, 2, "Hi")
    time.sleep(0.5)  # lets the window repaint for the picture
    s.screenshot("before-go", window.geometry)

    go = go_box(window)
    test.assertLess(darkest(s, go), 80, "Go! does not look enabled")
    s.click(*go_button(window))
    s.wait_codes(1, timeout=15)
    # The caption names the track under way, the first of one.
    wait_caption(s, window, "MD Titler: track 2 (1 of 1)")
    # Greyed out from the start, not only from the first pause some 2 s on,
    # since the first codes leave no time to repaint.
    harness.wait_until(lambda: darkest(s, go) > 128, 1.0, "Go! to look disabled")
    # Go! is disabled while the run goes on: no second run starts.
    s.click()
    time.sleep(0.5)
    s.screenshot("running", window.geometry)

    test.assertEqual(s.wait_codes(len(TRACK_2_HI), timeout=60), TRACK_2_HI)
    lines = s.lines()
    silences = gaps(lines)
    # The pauses before the first title entry, before the first character
    # and before stop; elsewhere just the pacing.
    pauses = {4: 1.4, 5: 1.9, 8: 1.4}
    for i, silence in enumerate(silences):
        test.assertGreaterEqual(silence, pauses.get(i, 0.4), f"gap before code {i + 2} ({lines[i + 1].value})")
    print(f"run: {lines[-1].last - lines[0].first:.1f} s, gaps " + " ".join(f"{g:.2f}" for g in silences),
          file=sys.stderr)
    harness.wait_until(lambda: darkest(s, go) < 80, 5, "Go! to look enabled again")
    wait_caption(s, window, "MD Titler")
    time.sleep(1)  # a click kept back until now would start a run
    test.assertEqual(s.codes(), TRACK_2_HI)


def close_during_a_run(test, s, window, service=False):
    """service: the session's own notification service takes the end's
    notification, and no balloon shows; else Qt's balloon tells it."""
    title(s, window, 1, "A")
    title(s, window, 1, "B")
    s.click(*go_button(window))
    s.wait_codes(1, timeout=15)
    before = {w.wid for w in s.toplevels()}
    xclose.request_close(s.display, window.wid)
    s.wait_hidden(window.wid, timeout=10)

    # The item under way is finished; track 2's codes never come.
    test.assertEqual(s.wait_codes(len(TRACK_1_A), timeout=60), TRACK_1_A)
    # The run outlived its window, so its end is told beside the tray icon.
    balloon = None
    if service:
        call = s.wait_notifications(1)[0]
        print("the notification service took: " + json.dumps(call), file=sys.stderr)
        test.assertEqual((call["app_name"], call["app_icon"], call["summary"], call["body"]),
                         ("Corvina", "corvina", "Corvina", "Titling stopped after track 1"))
        test.assertEqual(call["hints"].get("desktop-entry"), "corvina")
    else:
        balloon = wait_notification(s, before, "Titling stopped after track 1")
        s.screenshot("notification", balloon.geometry)
    time.sleep(3)
    test.assertEqual(s.codes(), TRACK_1_A)
    test.assertIsNone(s.proc.poll(), "the program ended")
    test.assertEqual([w for w in s.program_windows() if balloon is None or w.wid != balloon.wid], [])
    if service:
        test.assertEqual(len(s.notifications()), 1)


def adapter_pulled_out_and_put_back(test, s, window):
    """COM2 goes away after the run's first code and comes back some codes
    later: one box for the loss, none for the codes lost after it, the codes
    after its return go out, and the end says how many did not."""
    title(s, window, 1, "A")
    title(s, window, 1, "B")
    s.click(*go_button(window))
    s.wait_codes(1, timeout=15)
    away = s.com2 + ".away"
    os.rename(s.com2, away)
    # The next code gives up after its 10 s of attempts and says so.
    box = s.settled(s.wait_window(name="Corvina", timeout=20))
    x, y, width, height = box.geometry
    harness.wait_until(lambda: any("Cannot open port" in r for r in s.read_text((x, y, width, height // 2))),
                       10, "the port's message")
    s.key("Return", window=box)
    s.wait_hidden(box.wid)
    # The code after it fails too, without a box; the adapter is back
    # before the one after that has tried for long.
    time.sleep(13)
    test.assertEqual(s.find_windows(name="Corvina"), [])
    os.rename(away, s.com2)

    both = [*TRACK_1_A, *titled_track(2, "B")]
    box = s.settled(s.wait_window(name="Corvina", timeout=90))
    x, y, width, height = box.geometry
    readings = harness.wait_until(
        lambda: [r for r in s.read_text((x, y, width, height * 3 // 4))
                 if re.search(r"(\d+) codes? did not reach the deck, from track 1 \((number|title)\) on", r)],
        10, "the message of the codes lost")
    s.screenshot("codes-lost", box.geometry)
    sent = s.codes()
    lost = int(re.search(r"(\d+) codes? did not", readings[0]).group(1))
    test.assertEqual(lost, len(both) - len(sent))
    test.assertGreaterEqual(lost, 2)
    # Track 2 whole, once the adapter was back; track 1 began before it went.
    test.assertEqual(sent[0], both[0])
    test.assertEqual(sent[-len(titled_track(2, "B")):], titled_track(2, "B"))
    s.key("Return", window=box)
    s.wait_hidden(box.wid)
    wait_caption(s, window, "MD Titler")
    test.assertEqual(s.find_windows(name="Corvina"), [])


def open_menu(s):
    s.tray_right_click()
    s.wait_window()


def run_with_the_send_text_box_open(test, s, window, open_menu=open_menu):
    """Send Text opened from the menu during a titling run holds nothing up:
    the run goes to its end while the box stays open and the user types in
    it, its codes as far apart as without the box; the box sends after."""
    title(s, window, 1, "AB")
    s.click(*go_button(window))
    s.wait_codes(2, timeout=15)
    open_menu(s)
    s.key("x")
    box = s.settled(s.wait_window(name="Corvina", timeout=15))
    s.type("Q", window=box)
    expected = titled_track(1, "AB")
    test.assertEqual(s.wait_codes(len(expected), timeout=60), expected)
    test.assertTrue(s.viewable(box.wid), "the box closed before the run had ended")
    wait_caption(s, window, "MD Titler")
    s.screenshot("text-box-after-the-run")
    lines = s.lines()
    silences = gaps(lines)
    print("gaps with the box open: " + " ".join(f"{g:.2f}" for g in silences), file=sys.stderr)
    pauses = {4: 1.4, 5: 1.9, 8: 1.4}
    for i, silence in enumerate(silences):
        test.assertGreaterEqual(silence, pauses.get(i, 0.4), f"gap before code {i + 2}")
    s.key("Return", window=box)
    s.wait_hidden(box.wid)
    test.assertEqual(s.wait_codes(len(expected) + 1, timeout=15), [*expected, 1303130081])


class TitlerWithTheTextBox(unittest.TestCase):
    def test_a_run_goes_on_while_the_send_text_box_is_open(self):
        with harness.Session(BUILD, com2=COM2, name="titler-text-box") as s:
            run_with_the_send_text_box_open(self, s, open_titler(s))


class Titler(unittest.TestCase):
    def test_a_pasted_track_list_titles_the_tracks_after_the_chosen_one(self):
        with harness.Session(BUILD, com2=COM2, name="titler-paste") as s:
            # A track list as copied from a booklet's text, onto track 28.
            paste_and_run(self, s, open_titler(s), 28, "Ab\n\nCd\r\nEf\nGh\n", ["Ab", "Cd", "Ef"])

    def test_titles_track_2_from_the_keyboard(self):
        with harness.Session(BUILD, com2=COM2, name="titler") as s:
            title_track_2_from_the_keyboard(self, s, open_titler(s))

    def test_closing_during_a_run_stops_it_before_the_next_item(self):
        with harness.Session(BUILD, com2=COM2, name="titler-close") as s:
            close_during_a_run(self, s, open_titler(s))

    def test_the_end_goes_to_the_desktops_notification_service(self):
        with harness.Session(BUILD, com2=COM2, name="titler-notify", notifications="plain") as s:
            close_during_a_run(self, s, open_titler(s), service=True)

    def test_a_bus_without_a_notification_service_gets_the_balloon(self):
        with harness.Session(BUILD, com2=COM2, name="titler-notify-none", bus=True) as s:
            close_during_a_run(self, s, open_titler(s))

    def test_an_adapter_pulled_out_during_a_run_is_reported_once(self):
        with harness.Session(BUILD, com2=COM2, name="titler-adapter") as s:
            adapter_pulled_out_and_put_back(self, s, open_titler(s))

if __name__ == "__main__":
    harness.run_tests(sys.modules[__name__])
