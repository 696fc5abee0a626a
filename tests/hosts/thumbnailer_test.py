"""The thumbnailer through a real consumer: tumbler's D-Bus service, in a session bus of its own
(dbus-run-session), with the installed prefix's thumbnailers. For a file of each kind (test cards
with their palette tables, and samples without), the thumbnail in the cache is at most 128 pixels on
either side and is the part of the screen the kind's own view draws (kalve's snapshot), shown at 4:3
and area-averaged to that size; a cut file, a file that is not a screen image and one whose name
names no kind get none, quickly.

    thumbnailer_test.py BUILD_DIR SAMPLES_DIR
"""
import hashlib
import math
import os
import shutil
import subprocess
import sys
import tempfile
import time

import catalogue
from checks import fail, finish, ok

NORMAL = 128  # the "normal" flavour's size
MODE_SIZE = {0x12: (640, 480), 0x13: (320, 200)}
SHOWN = (640, 480)  # a monitor shows every mode over the same 4:3 area


SAMPLES = {k["extension"]: catalogue.short_sample(k["extension"]) for k in catalogue.KINDS}  # without palette tables, or short


def area_average(picture, size):
    """Each pixel of the picture made size the mean of the area it covers, part pixels by their part: each
    axis stretched by a whole factor (every pixel repeated) to a multiple of the new size, then reduced by
    whole boxes."""
    from PIL import Image
    (w, h), (new_w, new_h) = picture.size, size
    g = math.gcd(w, new_w)
    picture = picture.resize((w * (new_w // g), h), Image.NEAREST).reduce((w // g, 1))
    g = math.gcd(h, new_h)
    return picture.resize((new_w, h * (new_h // g)), Image.NEAREST).reduce((1, h // g))


def inside(build, work):
    """In the session bus: each file queued in turn, its thumbnail (or none) once tumbler is finished."""
    from gi.repository import Gio, GLib
    from PIL import Image, ImageChops

    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    signals = []
    for name in ("Ready", "Error", "Finished"):
        bus.signal_subscribe(None, "org.freedesktop.thumbnails.Thumbnailer1", name,
                             "/org/freedesktop/thumbnails/Thumbnailer1", None, Gio.DBusSignalFlags.NONE,
                             lambda *a, n=name: signals.append((n, a[5].unpack())), )

    def thumbnail(path, mime):
        """Queues one file; gives the signals for it and the seconds until tumbler was finished."""
        del signals[:]
        start = time.monotonic()
        handle = bus.call_sync("org.freedesktop.thumbnails.Thumbnailer1", "/org/freedesktop/thumbnails/Thumbnailer1",
                               "org.freedesktop.thumbnails.Thumbnailer1", "Queue",
                               GLib.Variant("(asasssu)", (["file://" + path], [mime], "normal", "default", 0)),
                               GLib.VariantType("(u)"), Gio.DBusCallFlags.NONE, 30000, None).unpack()[0]
        context = GLib.MainContext.default()
        while time.monotonic() - start < 30 and ("Finished", (handle,)) not in signals:
            context.iteration(False) or time.sleep(0.01)
        return [s for s in signals if s[0] != "Finished"], time.monotonic() - start

    def cached(path):
        name = hashlib.md5(("file://" + path).encode()).hexdigest() + ".png"
        return os.path.join(work, "cache", "thumbnails", "normal", name)

    files = os.path.join(work, "files")
    for kind in catalogue.KINDS:
        ext, mime = kind["extension"], kind["mime"]
        program, option = catalogue.first_view(ext)
        mode = next(m for p, o, _, m in catalogue.VIEWS if (p, o) == (program, option))
        x, y, w, h = catalogue.DRAWN[(program, option)]
        for name in (f"CARD.{ext}", SAMPLES[ext]):
            path = os.path.join(files, name)
            said, seconds = thumbnail(path, mime)
            shot = os.path.join(work, name + ".snapshot.png")
            subprocess.run([os.path.join(build, program), path, option], stdin=subprocess.DEVNULL, check=True,
                           env=dict(os.environ, DOSV_DISPLAY="none", DOSV_SNAPSHOT=shot))
            screen = Image.open(shot).convert("RGB")
            # The drawn part as the monitor shows it, made to fit the flavour's square.
            shown_w, shown_h = w * SHOWN[0] / MODE_SIZE[mode][0], h * SHOWN[1] / MODE_SIZE[mode][1]
            scale = min(1, NORMAL / max(shown_w, shown_h))
            size = (max(1, round(shown_w * scale)), max(1, round(shown_h * scale)))
            expected = area_average(screen.crop((x, y, x + w, y + h)), size)
            if not os.path.exists(cached(path)):
                fail(f"{name} ({mime}): no thumbnail in the cache; tumbler said {said}")
                continue
            got = Image.open(cached(path)).convert("RGB")
            largest = max(ImageChops.difference(got, expected).getdata(), key=max) if got.size == size else None
            if got.size != size or max(largest) > 2 or screen.size != MODE_SIZE[mode]:
                fail(f"{name}: a thumbnail of {got.size}, {size} expected (kalve {option}'s {w}x{h} of "
                     f"{screen.size}); largest difference {largest}")
            else:
                ok(f"{name} ({mime}): a {got.size[0]}x{got.size[1]} thumbnail, kalve {option}'s {w}x{h} "
                   f"area-averaged (within 2 levels), in {seconds:.2f} s")

    for name, mime, what in (("CUT.SC5", "image/x-msx-sc5", "a cut file"),
                             ("NOTES.SC5", "image/x-msx-sc5", "a text file"),
                             ("PICTURE", "application/x-msx-bsave", "a BSAVE dump whose name names no kind")):
        path = os.path.join(files, name)
        said, seconds = thumbnail(path, mime)
        if os.path.exists(cached(path)) or seconds > 2:
            fail(f"{what} ({name}): a thumbnail {os.path.exists(cached(path))}, {seconds:.2f} s, tumbler said {said}")
        else:
            ok(f"{what} ({name}): no thumbnail, tumbler finished in {seconds:.2f} s")


def main(build, samples, work):
    prefix = os.path.join(work, "prefix")
    subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True, capture_output=True)
    entry = os.path.join(prefix, "share", "thumbnailers", "kalve.thumbnailer")
    if not os.path.exists(entry):
        fail("no share/thumbnailers/kalve.thumbnailer installed")
        return
    files = os.path.join(work, "files")
    os.mkdir(files)
    for kind in catalogue.KINDS:
        subprocess.run([os.path.join(build, "make_testcard"), str(kind["screen"]),
                        os.path.join(files, f"CARD.{kind['extension']}")], check=True)
    for name in SAMPLES.values():
        shutil.copy(os.path.join(samples, name), files)
    subprocess.run([os.path.join(build, "make_testcard"), "5", os.path.join(files, "CUT.SC5"), "20000"], check=True)
    with open(os.path.join(files, "NOTES.SC5"), "w") as notes:
        notes.write("not a picture\n" * 3000)
    shutil.copy(os.path.join(samples, catalogue.sample("SC8")), os.path.join(files, "PICTURE"))

    env = {k: v for k, v in os.environ.items() if not k.startswith(("DOSV_", "XDG_", "DBUS_"))}
    env.update(XDG_DATA_DIRS=f"{os.path.join(prefix, 'share')}:/usr/share", XDG_DATA_HOME=os.path.join(work, "data"),
               XDG_CACHE_HOME=os.path.join(work, "cache"), XDG_CONFIG_HOME=os.path.join(work, "config"),
               XDG_RUNTIME_DIR=work, HOME=work)
    r = subprocess.run(["dbus-run-session", "--", sys.executable, os.path.abspath(__file__), "--inside", build, work],
                       env=env, timeout=240)
    if r.returncode != 0:
        fail(f"the checks in the session bus ended with {r.returncode}")
    else:
        ok("the checks in the session bus passed")


if len(sys.argv) == 4 and sys.argv[1] == "--inside":
    inside(os.path.abspath(sys.argv[2]), sys.argv[3])
    finish()
work = tempfile.mkdtemp(prefix="dosv-thumbnailer-")
try:
    main(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), work)
finally:
    shutil.rmtree(work, ignore_errors=True)
finish()
