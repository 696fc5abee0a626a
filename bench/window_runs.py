#!/usr/bin/env python3
"""Under Xvfb: time from start to the first frame in kalve's window, against the
headless run of the same file, median of RUNS; then the cost of presenting one
frame (window_bench).       tools/with-xvfb.sh bench/window_runs.py BUILD_DIR [RUNS]"""
import os
import statistics
import subprocess
import sys
import tempfile

build = sys.argv[1]
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 30

if not os.environ.get("DISPLAY"):
    sys.exit("no DISPLAY: run under tools/with-xvfb.sh")
env = dict(os.environ)
env.pop("DOSV_DISPLAY", None)
with tempfile.TemporaryDirectory() as work:
    for mode, option in (("7", "-7"), ("8", "-9")):
        card = os.path.join(work, f"card.sc{mode}")
        subprocess.run([os.path.join(build, "make_testcard"), mode, card], check=True)
        kalve = [os.path.join(build, "kalve"), card, option]
        first = [float(subprocess.run([os.path.join(build, "bench", "first_frame")] + kalve, env=env,
                                      stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                      check=True).stdout) for _ in range(runs)]
        headless = [int(subprocess.run([os.path.join(build, "bench", "run_measured")] + kalve,
                                       env=dict(env, DOSV_DISPLAY="none"), stdin=subprocess.DEVNULL,
                                       capture_output=True, text=True, check=True).stdout.split()[0]) / 1e6
                    for _ in range(runs)]
        f, h = statistics.median(first), statistics.median(headless)
        print(f"kalve {option}: first frame in the window {f:.1f} ms after start (max {max(first):.1f}); "
              f"whole headless run {h:.2f} ms; window costs {f - h:+.1f} ms")
subprocess.run([os.path.join(build, "bench", "window_bench"), "--benchmark_min_time=0.5"], env=env, check=True)
