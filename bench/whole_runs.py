#!/usr/bin/env python3
"""Whole program runs side by side with cp of the same input: wall time and
peak memory (max RSS), median over paired runs, and a batch of conversions.

    bench/whole_runs.py BUILD_DIR [RUNS] [BATCH]
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

build = sys.argv[1]
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 200
batch = int(sys.argv[3]) if len(sys.argv) > 3 else 1000
env = dict(os.environ, DOSV_DISPLAY="none")
env.pop("DOSV_SNAPSHOT", None)


measure = os.path.join(build, "bench", "run_measured")


def timed(argv):
    """Wall seconds and peak RSS (KiB) of one run, taken by a tiny static launcher."""
    out = subprocess.run([measure] + argv, stdin=subprocess.DEVNULL, env=env, check=True,
                         capture_output=True, text=True).stdout.split()
    if out[2] != "0":
        sys.exit(f"{argv} failed")
    return int(out[0]) / 1e9, int(out[1])


def paired(name, program_argv, cp_argv):
    prog_t, prog_m, cp_t, cp_m, ratios = [], [], [], [], []
    for _ in range(runs):
        a = timed(cp_argv)
        b = timed(program_argv)
        cp_t.append(a[0]); cp_m.append(a[1]); prog_t.append(b[0]); prog_m.append(b[1])
        ratios.append(b[0] / a[0])
    med = statistics.median
    print(f"{name:28s} wall {med(prog_t)*1e3:7.3f} ms vs cp {med(cp_t)*1e3:7.3f} ms: "
          f"x{med(prog_t)/med(cp_t):.2f} (median of paired ratios x{med(ratios):.2f}); "
          f"peak RSS {med(prog_m)} KiB vs cp {med(cp_m)} KiB: x{med(prog_m)/med(cp_m):.2f}")


def batched(name, program_argv, cp_argv):
    def total(argv):
        start = time.perf_counter()
        for _ in range(batch):
            subprocess.run(argv, stdin=subprocess.DEVNULL, env=env, check=True)
        return time.perf_counter() - start
    cp = total(cp_argv)
    prog = total(program_argv)
    print(f"{name:28s} {batch} runs {prog:6.2f} s vs cp {cp:6.2f} s: x{prog/cp:.2f}")


with tempfile.TemporaryDirectory() as work:
    card5, card7, card8 = (os.path.join(work, f"card.sc{m}") for m in "578")
    for mode, path in (("5", card5), ("7", card7), ("8", card8)):
        subprocess.run([os.path.join(build, "make_testcard"), mode, path], check=True)
    out = os.path.join(work, "out")
    veldran = [os.path.join(build, "VELDRAN"), card5, out]
    morvisk = [os.path.join(build, "MORVISK"), card8, out]
    kalve7 = [os.path.join(build, "kalve"), card7, "-7"]
    paired("VELDRAN SCREEN 5", veldran, ["cp", card5, out])
    paired("MORVISK SCREEN 8", morvisk, ["cp", card8, out])
    paired("kalve -7 headless", kalve7, ["cp", card7, out])
    batched("VELDRAN batch", veldran, ["cp", card5, out])
    batched("MORVISK batch", morvisk, ["cp", card8, out])
