"""What the Python tests share: each check said as it goes, the summary whose count of failures is the
exit status, waiting for what comes late, the picture a window shows of a screen, and comparisons of
pictures."""
import sys
import time

passes, failures = [], []


def ok(message):
    print("ok", message)
    passes.append(message)


def fail(message):
    print("FAIL", message)
    failures.append(message)


def until(condition, timeout=30):
    """condition()'s value once it holds, or its last one when timeout seconds have passed: a loaded
    machine may draw a frame, give a window its new size or end a program long after the event that
    brings it, so the tests wait for the state itself, never for a fixed time."""
    deadline = time.time() + timeout
    while True:
        value = condition()
        if value or time.time() > deadline:
            return value
        time.sleep(0.05)


def finish():
    print(f"{len(passes)} passed, {len(failures)} failed")
    sys.exit(1 if failures else 0)


def source(pos, size, window_size):
    """The source pixel a window pixel shows: sampled at its centre."""
    return (2 * pos + 1) * size // (2 * window_size)


def expected_window(snapshot, width, height):
    """Scan-out (a PIL image) stretched to the window: each window pixel sampled at its centre."""
    from PIL import Image
    src = snapshot.load()
    out = Image.new("RGB", (width, height))
    dst = out.load()
    columns = [source(x, snapshot.width, width) for x in range(width)]
    for y in range(height):
        sy = source(y, snapshot.height, height)
        for x in range(width):
            dst[x, y] = src[columns[x], sy]
    return out


def first_difference(a, b):
    """Where two pictures first differ, or None."""
    if a.size != b.size:
        return f"size {b.size}, expected {a.size}"
    pa, pb = a.load(), b.load()
    for y in range(a.height):
        for x in range(a.width):
            if pa[x, y] != pb[x, y]:
                return f"({x}, {y}) is {pb[x, y]}, expected {pa[x, y]}"
    return None


def black_outside(shot, box):
    """Whether every pixel of shot outside box (left, top, right, bottom) is black."""
    px = shot.load()
    left, top, right, bottom = box
    for y in range(shot.height):
        for x in range(shot.width):
            if not (left <= x < right and top <= y < bottom) and px[x, y] != (0, 0, 0):
                return False
    return True


def mean_difference(a, b):
    """The mean difference of two pictures of one size, per colour channel."""
    pa, pb = a.load(), b.load()
    total = sum(abs(c - d) for y in range(a.height) for x in range(a.width) for c, d in zip(pa[x, y], pb[x, y]))
    return total / (a.width * a.height * 3)


def in_a_work_folder(main, prefix, kind="", env=None):
    """main(work) in a fresh folder, removed after. Under wine (kind "wine"): one wine server, and its
    services, for every run, not one started and ended by each; they start here with no pipe of
    ours, so that a run's output ends when the run does."""
    import shutil
    import subprocess
    import tempfile
    work = tempfile.mkdtemp(prefix=prefix)
    quiet = dict(env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if kind == "wine":
        subprocess.run(["wineserver", "-p"], **quiet)
        subprocess.run(["wine", "cmd", "/c", "exit"], **quiet)
    try:
        main(work)
    finally:
        if kind == "wine":
            subprocess.run(["wineserver", "-k"], env=env)
        shutil.rmtree(work, ignore_errors=True)
