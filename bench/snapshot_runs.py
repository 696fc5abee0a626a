#!/usr/bin/env python3
"""The snapshot's cost: kalve -5, -7 and -9 on the test cards and on samples, headless and with
a snapshot, side by side with cp of the same input (medians of paired runs, pinned to one core);
and what loading libdeflate when a snapshot is written would add to a snapshot run (dlopen and
dlsym of Debian's libdeflate.so.0, bench/deflate_load.cpp), against linking it in.

    bench/snapshot_runs.py BUILD_DIR [RUNS] [CPU] [BEFORE_BUILD_DIR]

With a build from before a change, its kalve with a snapshot runs in the same rounds, so that both
meet the same load (the machine's speed drifts from minute to minute more than a change moves it).
The figures measured with it are in bench/README.md ("The snapshot's PNG").
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

import measured

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))
import catalogue  # noqa: E402  (the samples of each kind and their views)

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
    # the first sample of each kind in the kind's own view, then a second SCREEN 8 one
    chosen = [(k["extension"], catalogue.sample(k["extension"], samples)) for k in catalogue.KINDS]
    chosen.append(("SC8", catalogue.samples_of("SC8", samples)[1]))
    for kind, sample in chosen:
        inputs.append((sample, os.path.join(samples, sample), catalogue.first_view(kind)[1]))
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
