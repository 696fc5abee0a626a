#!/usr/bin/env python3
"""Under Xvfb: time from start to the first frame in kalve's window, against the
headless run of the same file, median of RUNS; then the cost of presenting one
frame (window_bench).       bench/window_runs.py BUILD_DIR [RUNS]"""
import os
import statistics
import subprocess
import sys
import tempfile

build = sys.argv[1]
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 30

read_end, write_end = os.pipe()
xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                        pass_fds=[write_end], stderr=subprocess.DEVNULL)
os.close(write_end)
display = ":" + os.read(read_end, 16).decode().strip()
env = dict(os.environ, DISPLAY=display)
env.pop("DOSV_DISPLAY", None)
try:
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
finally:
    xvfb.terminate()
    xvfb.wait()
