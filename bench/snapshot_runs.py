#!/usr/bin/env python3
"""The snapshot's cost: kalve -5, -7 and -9 on the test cards and on samples, headless and with
a snapshot, side by side with cp of the same input (medians of paired runs, pinned to one core);
and what loading libdeflate when a snapshot is written would add to a snapshot run (dlopen and
dlsym of Debian's libdeflate.so.0, bench/deflate_load.cpp), against linking it in.

    bench/snapshot_runs.py BUILD_DIR [RUNS] [CPU] [BEFORE_BUILD_DIR]

With a build from before a change, its kalve with a snapshot runs in the same rounds, so that both
meet the same load (the machine's speed drifts from minute to minute more than a change moves it).

Measured (Debian 12, one core, medians; 60-200 runs):
  before (the hand-written encoder, 4dca276), with a snapshot: -5 card x1.02 cp, -7 card x1.13,
    -9 card x1.04; IMAGE01.SC5 -5 x1.06, IMAGE01.SC7 -7 x1.20, IMAGE01.SC8 -9 x1.03 (a shared machine)
  after (libdeflate; the probe and the flat test on a quarter of the rows, one probe compressor,
    level 5 for unfiltered 8-bit pictures, the PNG made in memory and its room set aside before it is
    written; a quiet machine, 200 runs): -5 card x1.60, -7 card x1.67, -9 card x1.39; IMAGE01.SC5 -5
    x1.38, IMAGE01.SC7 -7 x1.54, IMAGE01.SC8 -9 x1.61 (cp itself 1.86-2.18 ms in that run),
    PALETTE.SC8 -9 x1.42; headless x0.55-0.74 cp. A loaded machine gave x1.40-1.57 for the samples
  where a snapshot's 2-3 ms go (IMAGE01.SC8 -9, timed in the process): the rows 0.15 ms, the probes
    0.5 ms, the level-6 stream 1.5 ms (1.1 of it the compression, the rest the compressor's 656 KiB
    of fresh memory at 2.6 us a page), the file put in place 0.6-1 ms (the rename over the old file,
    0.34 ms of it ext4's writing out of the new file's delayed allocation, which setting its room
    aside first saves half of; the rest, freeing the old file's blocks on a disk mounted with discard,
    cp's truncation of its old output pays alike)
  then (8-bit photos at level 2, the filters in loops the compiler widens, zero rows left unwritten
    in zeroed memory, fewer signal handlers; two runs of 200 rounds beside 00945e7, cp 1.6-2.4 ms):
    -5 card x1.43-1.44 (before x1.51-1.53), -7 card x1.56-1.62 (x1.60-1.62), -9 card x1.28-1.29
    (x1.35-1.38); IMAGE01.SC5 -5 x1.40 (x1.41-1.42), IMAGE01.SC7 -7 x1.59-1.65 (x1.59-1.73),
    IMAGE01.SC8 -9 x1.40-1.42 (x1.52-1.54), PALETTE.SC8 -9 x1.30-1.34 (x1.41-1.46). Runs of -7
    alone, the two builds in either order: x1.53-1.58 against x1.60-1.64. Where a -7 snapshot's
    1.6 ms go (timed in the process, medians of 30): the rows 0.17 ms (38 pages made), the flat test
    0.01, the level-6 stream 0.85 (73 pages made; 0.26 of it the 306 rows of zeros below the picture:
    libdeflate spends 2.7 ns a byte inside a match of a run, a store and a load of one hash bucket a
    byte), the file put in place 0.35 (the rename over the old file), the rest 0.2
  now (the rows of zeros below a picture a block of their own after libdeflate's, 4-bit photos at
    level 5, the programs' accesses untraced, the compressors in one piece of memory, the zero rows
    left unfiltered; five runs of 200 rounds beside ea7ea94, the first three before the last of
    these, cp 1.9-2.8 ms): -5 card x1.32-1.44
    (before x1.46-1.53), -7 card x1.39-1.51 (x1.50-1.62), -9 card x1.25-1.32 (x1.27-1.33);
    IMAGE01.SC5 -5 x1.25-1.37 (x1.34-1.51), IMAGE01.SC7 -7 x1.40-1.52 (x1.56-1.73), IMAGE01.SC8 -9
    x1.42-1.49 (x1.46-1.53), PALETTE.SC8 -9 x1.28-1.37 (x1.31-1.41); headless x0.57-0.76 cp
  dlopen and dlsym of libdeflate.so.0: +0.12-0.32 ms a snapshot run, which linking libdeflate.a in
    saves; start-up without a snapshot x1.00-1.01 the build before it (kalve 386,648 -> 453,648 bytes)
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

import measured

build = os.path.abspath(sys.argv[1])
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 200
cpu = sys.argv[3] if len(sys.argv) > 3 else "1"
before = os.path.abspath(sys.argv[4]) if len(sys.argv) > 4 else None
env = dict(os.environ, DOSV_DISPLAY="none")
env.pop("DOSV_SNAPSHOT", None)
samples = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "samples")


def timed(argv, extra_env=None):
    """Milliseconds of one run on the CPU given."""
    return measured.timed(build, argv, dict(env, **(extra_env or {})), cpu)[0] * 1e3


def paired(name, argvs, extra_envs):
    """Each run of argvs in turn, runs times; the medians, the first (cp) the unit."""
    times = [[] for _ in argvs]
    for _ in range(runs):
        for t, argv, extra in zip(times, argvs, extra_envs):
            t.append(timed(argv, extra))
    med = [statistics.median(t) for t in times]
    return med


with tempfile.TemporaryDirectory() as work:
    def installed(path):  # as an installation has it (see bench/whole_runs.py)
        copy = os.path.join(work, os.path.basename(path))
        shutil.copy2(path, copy)
        return copy
    kalve = installed(os.path.join(build, "kalve"))
    if before:
        os.makedirs(os.path.join(work, "before"))
        old_kalve = os.path.join(work, "before", "kalve")
        shutil.copy2(os.path.join(before, "kalve"), old_kalve)
    out = os.path.join(work, "out")
    shot = os.path.join(work, "shot.png")
    inputs = []
    for mode, option in (("5", "-5"), ("7", "-7"), ("8", "-9")):
        card = os.path.join(work, f"card.sc{mode}")
        subprocess.run([os.path.join(build, "make_testcard"), mode, card], check=True)
        inputs.append((f"card.sc{mode}", card, option))
    for sample, option in (("IMAGE01.SC5", "-5"), ("IMAGE01.SC7", "-7"), ("IMAGE01.SC8", "-9"), ("PALETTE.SC8", "-9")):
        inputs.append((sample, os.path.join(samples, sample), option))
    for name, path, option in inputs:
        argvs = [["cp", path, out], [kalve, path, option], [kalve, path, option]]
        extra = [None, None, {"DOSV_SNAPSHOT": shot}]
        if before:
            argvs.append([old_kalve, path, option])
            extra.append({"DOSV_SNAPSHOT": shot + ".before.png"})
        cp, headless, snapshot, *old = paired(name, argvs, extra)
        print(f"kalve {option} {name:12s} cp {cp:.3f} ms; headless {headless:.3f} ms (x{headless / cp:.2f} cp); "
              f"with a snapshot {snapshot:.3f} ms (x{snapshot / cp:.2f} cp), {os.path.getsize(shot)} bytes" +
              (f"; before {old[0]:.3f} ms (x{old[0] / cp:.2f} cp), {os.path.getsize(shot + '.before.png')} bytes"
               if old else ""))
    loader = os.path.join(build, "bench", "deflate_load")
    if os.path.exists(loader):
        loader = installed(loader)
        none, loaded = paired("dlopen", ([loader], [loader, "load"]), (None, None))
        print(f"libdeflate.so.0 loaded with dlopen: {loaded:.3f} ms against {none:.3f} ms, "
              f"+{loaded - none:.3f} ms a snapshot run")
