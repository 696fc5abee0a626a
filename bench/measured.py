"""One run timed by bench/run_measured, the tiny static launcher the whole-run benchmarks share."""
import os
import subprocess
import sys


def timed(build, argv, env, cpu=None):
    """Wall seconds and peak RSS (KiB) of one run of argv, on the one CPU named if one is."""
    pinned = ["taskset", "-c", cpu] if cpu else []
    out = subprocess.run(pinned + [os.path.join(build, "bench", "run_measured")] + argv, stdin=subprocess.DEVNULL,
                         env=env, check=True, capture_output=True, text=True).stdout.split()
    if out[2] != "0":
        sys.exit(f"{argv} failed")
    return int(out[0]) / 1e9, int(out[1])
