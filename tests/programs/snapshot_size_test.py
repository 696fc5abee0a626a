"""The snapshots kalve writes of the bundled samples and of the test cards, in every view the
catalogue gives their kind, against optipng -o2 of the same pictures: all of them together within
1.05x the total of optipng's, and none above 1.5x its own.

    snapshot_size_test.py KALVE_BUILD_DIR SAMPLES_DIR CATALOGUE_JSON [OPTIPNG]
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
from checks import fail, finish, ok

build, samples, catalogue_path = (os.path.abspath(p) for p in sys.argv[1:4])
optipng = sys.argv[4] if len(sys.argv) > 4 else "optipng"
total_limit, each_limit = 1.05, 1.5
catalogue = json.load(open(catalogue_path))
views = {}  # a kind's extension: kalve's options for it, in the catalogue's order
for program in catalogue["programs"]:
    for view in program.get("views", []):
        views.setdefault(view["kind"].upper(), []).append(view["option"])
env = {k: v for k, v in os.environ.items() if not k.startswith("DOSV_")}
env["DOSV_DISPLAY"] = "none"

work = tempfile.mkdtemp(prefix="dosv-snapshot-size-")
try:
    pictures = [os.path.join(samples, n) for n in sorted(os.listdir(samples))
                if os.path.splitext(n)[1][1:].upper() in views]
    for kind in views:
        card = os.path.join(work, "card." + kind.lower())
        subprocess.run([os.path.join(build, "make_testcard"), kind[-1], card], check=True)
        pictures.append(card)
    total, total_optimised, worst = 0, 0, (0, "none")
    for picture in pictures:
        for option in views[os.path.splitext(picture)[1][1:].upper()]:
            what = f"kalve {os.path.basename(picture)} {option}"
            shot = os.path.join(work, "shot.png")
            optimised = os.path.join(work, "optimised.png")
            for f in (shot, optimised):
                if os.path.exists(f):
                    os.remove(f)
            run = subprocess.run([os.path.join(build, "kalve"), picture, option], env=dict(env, DOSV_SNAPSHOT=shot),
                                 stdin=subprocess.DEVNULL, capture_output=True)
            if run.returncode != 0 or not os.path.exists(shot):
                fail(f"{what}: status {run.returncode}, no snapshot {run.stderr[:200]!r}")
                continue
            subprocess.run([optipng, "-quiet", "-o2", "-force", "-out", optimised, shot], check=True)
            size, best = os.path.getsize(shot), os.path.getsize(optimised)
            total += size
            total_optimised += best
            worst = max(worst, (size / best, what))
            line = f"{what}: {size} bytes, optipng -o2 {best} (x{size / best:.3f})"
            if size <= each_limit * best:
                ok(line)
            else:
                fail(line + f", over x{each_limit:.2f}")
    line = f"all the snapshots: {total} bytes, optipng -o2 {total_optimised} (x{total / max(total_optimised, 1):.3f})"
    if total <= total_limit * total_optimised:
        ok(line)
    else:
        fail(line + f", over x{total_limit:.2f}")
    print(f"the largest against optipng: {worst[1]} (x{worst[0]:.3f})")
finally:
    shutil.rmtree(work, ignore_errors=True)
finish()
