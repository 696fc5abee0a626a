#!/usr/bin/env python3
"""What a thumbnail costs: kalve-thumbnailer at 128 and 256 pixels against the same view run headless
with a snapshot (the file's own view, kalve -5, -7 or -9), on the test cards and on samples; medians of
paired runs, pinned to one core.

    bench/thumbnail_runs.py BUILD_DIR [RUNS] [CPU]
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

import measured

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))
import catalogue

build = os.path.abspath(sys.argv[1])
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 200
cpu = sys.argv[3] if len(sys.argv) > 3 else "1"
env = {k: v for k, v in os.environ.items() if not k.startswith("DOSV_")}
env["DOSV_DISPLAY"] = "none"
samples = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "samples")


def timed(argv, extra_env=None):
    """Milliseconds of one run on the CPU given."""
    return measured.timed(build, argv, dict(env, **(extra_env or {})), cpu)[0] * 1e3


with tempfile.TemporaryDirectory() as work:
    def installed(path):  # as an installation has it (see bench/whole_runs.py)
        copy = os.path.join(work, os.path.basename(path))
        shutil.copy2(path, copy)
        return copy
    kalve, thumbnailer = installed(os.path.join(build, "kalve")), installed(os.path.join(build, "kalve-thumbnailer"))
    shot, thumbnail = os.path.join(work, "shot.png"), os.path.join(work, "thumbnail.png")
    inputs = []
    for mode, option in (("5", "-5"), ("7", "-7"), ("8", "-9")):
        card = os.path.join(work, f"card.sc{mode}")
        subprocess.run([os.path.join(build, "make_testcard"), mode, card], check=True)
        inputs.append((f"card.sc{mode}", card, option))
    for kind, option in (("SC5", "-5"), ("SC7", "-7"), ("SC8", "-9")):
        sample = catalogue.sample(kind, samples)
        inputs.append((sample, os.path.join(samples, sample), option))
    for name, path, option in inputs:
        argvs = [([kalve, path, option], {"DOSV_SNAPSHOT": shot}), ([thumbnailer, "128", path, thumbnail], None),
                 ([thumbnailer, "256", path, thumbnail], None)]
        times = [[] for _ in argvs]
        for _ in range(runs):
            for t, (argv, extra) in zip(times, argvs):
                t.append(timed(argv, extra))
        view, small, large = (statistics.median(t) for t in times)
        print(f"{name:12s} kalve {option} with a snapshot {view:.3f} ms; thumbnail of 128 {small:.3f} ms "
              f"(x{small / view:.2f}), of 256 {large:.3f} ms (x{large / view:.2f})")
