"""The tray program against a bare tray icon, for corvina-bench: the start to
the icon docked, the idle memory, and whether libmpv is mapped before the
recorder is used.

    python3 tray_bench.py --build BUILD --com2 LINK --minimal PROGRAM

Each figure is printed as one line "FIGURE<TAB>what<TAB>value<TAB>unit<TAB>low<TAB>high"
for corvina-bench to report; "FAILED<TAB>why" when the run itself failed.
"""

import argparse
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import harness  # noqa: E402

STARTS = 5
IDLE_SECONDS = 5


def figure(what, value, unit, low, high):
    print(f"FIGURE\t{what}\t{value:.4f}\t{unit}\t{low}\t{high}", flush=True)


def memory(pid):
    """Resident and proportional set size of a process, in MB."""
    values = {}
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            parts = line.split()
            if parts[0] in ("Rss:", "Pss:"):
                values[parts[0][:-1]] = int(parts[1]) / 1024
    return values["Rss"], values["Pss"]


def maps_libmpv(pid):
    with open(f"/proc/{pid}/maps") as f:
        return any("libmpv" in line for line in f)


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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--com2", required=True)
    parser.add_argument("--minimal", required=True)
    options = parser.parse_args()
    corvina = os.path.join(options.build, "app", "corvina")
    with harness.Session(options.build, program="", com2=options.com2, name="bench-tray") as s:
        # Alternated, so that a machine busy for a while weighs on both alike.
        times = {"corvina": [], "minimal": []}
        for _ in range(STARTS):
            for name, argv in (("corvina", [corvina]), ("minimal", [options.minimal])):
                s.icon_class = "corvina" if name == "corvina" else "corvina-bench-tray"
                times[name].append(start_to_icon(s, argv))
                stop(s)
        minimal_start, corvina_start = statistics.median(times["minimal"]), statistics.median(times["corvina"])
        print(f"INFO\tstart to icon, median of {STARTS}: corvina {corvina_start:.3f} s, "
              f"minimal tray program {minimal_start:.3f} s", flush=True)
        figure("start to icon docked, vs a bare tray icon", corvina_start / minimal_start, "x", 0, 1.3)

        idle = {}
        for name, argv in (("minimal", [options.minimal]), ("corvina", [corvina])):
            s.icon_class = "corvina" if name == "corvina" else "corvina-bench-tray"
            start_to_icon(s, argv)
            time.sleep(IDLE_SECONDS)
            idle[name] = memory(s.proc.pid)
            if name == "minimal":
                stop(s)
        print(f"INFO\tidle RSS/PSS: corvina {idle['corvina'][0]:.1f}/{idle['corvina'][1]:.1f} MB, minimal tray "
              f"program {idle['minimal'][0]:.1f}/{idle['minimal'][1]:.1f} MB", flush=True)
        figure("idle RSS, vs a bare tray icon", idle["corvina"][0] / idle["minimal"][0], "x", 0, 1.4)
        # PSS follows what else shares the libraries: told, with no target.
        print(f"INFO\tidle PSS, vs a bare tray icon: {idle['corvina'][1] / idle['minimal'][1]:.2f} x", flush=True)
        figure("libmpv mapped before the recorder is used", 1 if maps_libmpv(s.proc.pid) else 0, "", 0, 0)


if __name__ == "__main__":
    try:
        main()
    except Exception as e:  # noqa: BLE001 - any failure ends the run with its reason
        print(f"FAILED\t{e}", flush=True)
        sys.exit(1)
