#!/usr/bin/env python3
"""The DOS programs' own time in DOSBox (cycles=max): a batch of RUNS runs of one
command against a batch of as many runs of the usage text, whose difference is
the work of the run itself (DOSBox's start, the shell and the program's load
cancel out). kalve's key comes from a redirected standard input, so each view
runs from its start to its key wait and on to the prompt. With a second DOS
build (one from before a change), each batch is timed for both in turns, ROUNDS
times, and the medians are given side by side.

    tools/with-xvfb.sh bench/dosbox_runs.py DOS_BUILD LINUX_BUILD [RUNS] [BEFORE_BUILD [ROUNDS]]
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

dos_build, linux_build = sys.argv[1:3]
runs = int(sys.argv[3]) if len(sys.argv) > 3 else 20
before_build = sys.argv[4] if len(sys.argv) > 4 else None
rounds = int(sys.argv[5]) if len(sys.argv) > 5 else 3
samples = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "samples")
env = dict(os.environ, SDL_AUDIODRIVER="dummy")


def batch_time(folder, command):
    open(os.path.join(folder, "RUN.BAT"), "wb").write((f"{command}\r\n" * runs).encode())
    conf = os.path.join(folder, "..", "bench.conf")
    open(conf, "w").write(f"[sdl]\noutput=surface\n[render]\nscaler=none\n[cpu]\ncycles=max\n[mixer]\nnosound=true\n"
                          f"[dosbox]\nmachine=svga_s3\n[autoexec]\nmount c \"{folder}\"\nc:\nCALL RUN.BAT > NUL\nexit\n")
    start = time.perf_counter()
    subprocess.run(["dosbox", "-conf", conf], env=env, capture_output=True, check=True, timeout=600)
    return time.perf_counter() - start


def prepare(folder, build):
    os.mkdir(folder)
    for program in ("KALVE", "VELDRAN", "MORVISK"):
        shutil.copy(os.path.join(build, program + ".COM"), folder)
    for sample in ("IMAGE01.SC5", "IMAGE01.SC7", "IMAGE01.SC8"):
        shutil.copy(os.path.join(samples, sample), folder)
    open(os.path.join(folder, "KEY.TXT"), "wb").write(b" ")


COMMANDS = ("KALVE IMAGE01.SC7 -7 < KEY.TXT", "KALVE IMAGE01.SC5 -5 < KEY.TXT", "KALVE IMAGE01.SC8 -9 < KEY.TXT",
            "VELDRAN IMAGE01.SC5 OUT.BMP", "MORVISK IMAGE01.SC8 OUT.BMP")

with tempfile.TemporaryDirectory() as work:
    builds = {"after": dos_build, "before": before_build} if before_build else {"after": dos_build}
    folders = {k: os.path.join(work, k) for k in builds}
    for k, build in builds.items():
        prepare(folders[k], build)
    times = {(k, c): [] for k in builds for c in ("KALVE",) + COMMANDS}  # the usage text's batch first
    for _ in range(rounds if before_build else 1):
        for command in ("KALVE",) + COMMANDS:
            for k, folder in folders.items():
                times[k, command].append(batch_time(folder, command))
    median = {key: statistics.median(t) for key, t in times.items()}
    print(f"{runs} runs of the usage text: " + ", ".join(f"{k} {median[k, 'KALVE']:.2f} s" for k in builds))
    for command in COMMANDS:
        ms = {k: (median[k, command] - median[k, "KALVE"]) / runs * 1e3 for k in builds}
        if before_build:
            print(f"{command:32s} {ms['before']:7.1f} ms before, {ms['after']:7.1f} ms after "
                  f"({ms['after'] - ms['before']:+.1f} ms) a run beyond the usage text")
        else:
            print(f"{command:32s} {ms['after']:7.1f} ms a run beyond the usage text ({median['after', command]:.2f} s in all)")
