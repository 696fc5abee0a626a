"""The snapshot of another build's kalve (Windows under wine, or WebAssembly under node) the same
PNG file, byte for byte, as the Linux build's: every bundled sample and test card in every view the
catalogue gives its kind.

    snapshot_cross_test.py node|wine BUILD_DIR LINUX_BUILD_DIR SAMPLES_DIR CATALOGUE_JSON
"""
import json
import os
import shutil
import subprocess
import sys
from checks import fail, finish, in_a_work_folder, ok

kind = sys.argv[1]
other, linux, samples, catalogue_path = (os.path.abspath(p) for p in sys.argv[2:6])
views = {}
for program in json.load(open(catalogue_path))["programs"]:
    for view in program.get("views", []):
        views.setdefault(view["kind"].upper(), []).append(view["option"])
env = {k: v for k, v in os.environ.items() if not k.startswith("DOSV_")}
env.update(DOSV_DISPLAY="none", WINEDEBUG="-all")
kalve = {"linux": [os.path.join(linux, "kalve")],
         "node": ["node", "--no-experimental-fetch", os.path.join(other, "kalve.js")],
         "wine": ["wine", os.path.join(other, "kalve.exe")]}


def snapshot(side, folder, name, option):
    """The snapshot side's kalve writes of name (in folder, as is the snapshot), and its run."""
    shot = os.path.join(folder, "SHOT.PNG")
    if os.path.exists(shot):
        os.remove(shot)
    r = subprocess.run(kalve[side] + [name, option], cwd=folder, stdin=subprocess.DEVNULL, capture_output=True,
                       env=dict(env, DOSV_SNAPSHOT="SHOT.PNG"), timeout=120)
    data = open(shot, "rb").read() if os.path.exists(shot) else None
    return data, (r.returncode, r.stdout, r.stderr)


def main(work):
    names = [n for n in sorted(os.listdir(samples)) if os.path.splitext(n)[1][1:].upper() in views]
    for name in names:
        shutil.copy(os.path.join(samples, name), work)
    for extension in views:
        names.append("CARD." + extension)
        subprocess.run([os.path.join(linux, "make_testcard"), extension[-1], os.path.join(work, names[-1])], check=True)
    for name in names:
        for option in views[os.path.splitext(name)[1][1:].upper()]:
            expected, linux_run = snapshot("linux", work, name, option)
            got, other_run = snapshot(kind, work, name, option)
            what = f"kalve {name} {option} under {kind}"
            if expected is None:
                fail(f"{what}: the Linux build wrote no snapshot {linux_run}")
            elif got != expected or other_run != linux_run:
                fail(f"{what}: {len(got) if got else 'no'} bytes against Linux's {len(expected)}, "
                     f"{'the same' if got == expected else 'other'} bytes; run {other_run} against {linux_run}")
            else:
                ok(f"{what}: the Linux build's {len(expected)} bytes")


in_a_work_folder(main, f"dosv-{kind}-snapshot-", kind, env)
finish()
