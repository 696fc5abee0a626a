#!/usr/bin/env python3
"""Whole program runs side by side with cp of the same input and with the
run's floor (a static program that does only its file work: reads the input,
writes what the run writes): wall time and peak memory (max RSS), medians over
paired runs; every program and option, the views with a snapshot too; then a
batch of conversions. The converters are also set beside the floor of their way
of working (bench/byte_floor.cpp: a byte per stream call, through 256 KiB of
display memory, with no emulated PC).

    bench/whole_runs.py BUILD_DIR [RUNS] [BATCH]
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import measured

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))
import catalogue  # noqa: E402  (the programs' views)

build = sys.argv[1]
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 200
batch = int(sys.argv[3]) if len(sys.argv) > 3 else 1000
env = dict(os.environ, DOSV_DISPLAY="none")
env.pop("DOSV_SNAPSHOT", None)


def timed(argv, extra_env=None):
    """Wall seconds and peak RSS (KiB) of one run."""
    return measured.timed(build, argv, dict(env, **(extra_env or {})))


def paired(name, program_argv, cp_argv, floor_argv, extra_env=None, byte_floor_argv=None):
    med = statistics.median
    prog_t, prog_m, cp_t, cp_m, floor_t, byte_t = [], [], [], [], [], []
    for _ in range(runs):
        a = timed(cp_argv)
        f = timed(floor_argv)
        if byte_floor_argv:
            byte_t.append(timed(byte_floor_argv)[0])
        b = timed(program_argv, extra_env)
        cp_t.append(a[0]); cp_m.append(a[1]); floor_t.append(f[0]); prog_t.append(b[0]); prog_m.append(b[1])
    by_byte = (f", x{med(prog_t)/med(byte_t):.2f} the byte-at-a-time floor (x{med(byte_t)/med(cp_t):.2f} cp)"
               if byte_t else "")
    print(f"{name:30s} {med(prog_t)*1e3:6.3f} ms: x{med(prog_t)/med(cp_t):.2f} cp ({med(cp_t)*1e3:.3f} ms), "
          f"x{med(prog_t)/med(floor_t):.2f} its floor ({med(floor_t)*1e3:.3f} ms){by_byte}; "
          f"peak RSS {med(prog_m):.0f} KiB, x{med(prog_m)/med(cp_m):.2f} cp")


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
    # Every program run is a copy, made as an installation makes one. A file just written by the
    # linker sits in the page cache in small pieces, and mapping it took about 5% longer than mapping
    # the same file read in again from the disk, or copied, as cp's own file is.
    def installed(path):
        copy = os.path.join(work, os.path.basename(path))
        shutil.copy2(path, copy)
        return copy
    floor = installed(os.path.join(build, "bench", "floor"))
    byte_floor = installed(os.path.join(build, "bench", "byte_floor"))
    card5, card7, card8 = (os.path.join(work, f"card.sc{m}") for m in "578")
    for mode, path in (("5", card5), ("7", card7), ("8", card8)):
        subprocess.run([os.path.join(build, "make_testcard"), mode, path], check=True)
    out = os.path.join(work, "out")
    # The converters' own output: what cp and the floor leave at out is a screen image file, which no
    # conversion replaces.
    converted = os.path.join(work, "converted.bmp")
    shot = os.path.join(work, "shot.png")
    kalve = installed(os.path.join(build, "kalve"))
    veldran = [installed(os.path.join(build, "VELDRAN")), card5, converted]
    morvisk = [installed(os.path.join(build, "MORVISK")), card8, converted]
    paired("VELDRAN", veldran, ["cp", card5, out], [floor, card5, out, "27254"],
           byte_floor_argv=[byte_floor, card5, out, "27254"])
    paired("MORVISK", morvisk, ["cp", card8, out], [floor, card8, out, "55350"],
           byte_floor_argv=[byte_floor, card8, out, "55350"])
    cards = {"SC5": card5, "SC7": card7, "SC8": card8}
    views = [(option, cards[kind]) for _, option, kind, _ in catalogue.VIEWS]  # every view, on a card of its kind
    for option, card in views:
        paired(f"kalve {option} headless", [kalve, card, option], ["cp", card, out], [floor, card])
    for option, card in views:
        run = [kalve, card, option]
        subprocess.run(run, stdin=subprocess.DEVNULL, env=dict(env, DOSV_SNAPSHOT=shot), check=True)
        size = str(os.path.getsize(shot))
        paired(f"kalve {option} with a snapshot", run, ["cp", card, out], [floor, card, out, size],
               {"DOSV_SNAPSHOT": shot})
    samples = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "samples")
    for kind, option in (("SC5", "-5"), ("SC8", "-9")):
        sample = catalogue.sample(kind, samples)
        path = os.path.join(samples, sample)
        paired(f"kalve {option} {sample} snapshot", [kalve, path, option], ["cp", path, out],
               [floor, path, out, str(os.path.getsize(shot))], {"DOSV_SNAPSHOT": shot})
    batched("VELDRAN batch", veldran, ["cp", card5, out])
    batched("MORVISK batch", morvisk, ["cp", card8, out])
