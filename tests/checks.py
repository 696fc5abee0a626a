"""What the Python tests share: each check said as it goes, the summary whose count of failures is the
exit status, and the picture a window shows of a screen."""
import sys

passes, failures = [], []


def ok(message):
    print("ok", message)
    passes.append(message)


def fail(message):
    print("FAIL", message)
    failures.append(message)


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
