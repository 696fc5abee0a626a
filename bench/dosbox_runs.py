#!/usr/bin/env python3
"""The DOS programs' own time in DOSBox (cycles=max): a batch of RUNS runs of one
command against a batch of as many runs of the usage text, whose difference is
the work of the run itself (DOSBox's start, the shell and the program's load
cancel out). kalve's key comes from a redirected standard input, so each view
runs from its start to its key wait and on to the prompt.

    tools/with-xvfb.sh bench/dosbox_runs.py DOS_BUILD LINUX_BUILD [RUNS]
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

dos_build, linux_build = sys.argv[1:3]
runs = int(sys.argv[3]) if len(sys.argv) > 3 else 20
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


with tempfile.TemporaryDirectory() as work:
    folder = os.path.join(work, "c")
    os.mkdir(folder)
    for program in ("KALVE", "VELDRAN", "MORVISK"):
        shutil.copy(os.path.join(dos_build, program + ".COM"), folder)
    for sample in ("IMAGE01.SC5", "IMAGE01.SC7", "IMAGE01.SC8"):
        shutil.copy(os.path.join(samples, sample), folder)
    open(os.path.join(folder, "KEY.TXT"), "wb").write(b" ")
    base = batch_time(folder, "KALVE")
    print(f"{runs} runs of the usage text: {base:.2f} s")
    for command in ("KALVE IMAGE01.SC7 -7 < KEY.TXT", "KALVE IMAGE01.SC5 -5 < KEY.TXT", "KALVE IMAGE01.SC8 -9 < KEY.TXT",
                    "VELDRAN IMAGE01.SC5 OUT.BMP", "MORVISK IMAGE01.SC8 OUT.BMP"):
        t = batch_time(folder, command)
        print(f"{command:32s} {(t - base) / runs * 1e3:7.1f} ms a run beyond the usage text ({t:.2f} s in all)")
