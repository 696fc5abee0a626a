"""kalve.exe under wine on an X display (run under tools/with-xvfb.sh), against the Linux build:
- each of the six views: the snapshot PNG equals the Linux snapshot pixel for pixel, and the window's
  picture (captured from the root window and cropped) equals it at the window's scale, or sharply scaled
  where the frame on the 1280x1024 screen leaves no room for a whole scale; the window is on the screen; the title is
  the file name without its folder; a key ends the run with status 0; closing the window does too;
- the window's icon is kalve's own: at each size wine gives it, the desktop icon's pixels;
- in a console (wine's, on a terminal), the texts are shown readably as characters, and an arrow or
  an F-key is one key that ends the wait;
- as on Linux: resized, the picture at 4:3 where it belongs, sharply scaled where no whole scale of 2
  fits, at x2 where it does; F11 switches full screen and Alt+Enter back, neither a key; a key typed in
  the console while the window waits ends the wait, and nothing of it is echoed.

    windows_window_test.py WINDOWS_BUILD_DIR LINUX_BUILD_DIR SAMPLES_DIR
"""
import os
import pty
import re
import shutil
import subprocess
import sys
import tempfile
import time

from PIL import Image
from checks import black_outside, expected_window, fail, finish, first_difference, mean_difference, ok, until
import catalogue

win, linux, samples = (os.path.abspath(p) for p in sys.argv[1:4])
env = {k: v for k, v in os.environ.items() if not k.startswith("DOSV_")}
env["WINEDEBUG"] = "-all"
SC5, SC7, SC8 = (catalogue.sample(kind, samples) for kind in ("SC5", "SC7", "SC8"))


def find_window(title, timeout=30):
    deadline = time.time() + timeout
    while time.time() < deadline:
        r = subprocess.run(["xdotool", "search", "--name", f"^{re.escape(title)}$"], capture_output=True, text=True)
        if r.stdout.split():
            return r.stdout.split()[0]
        time.sleep(0.1)
    return None


def geometry(window):
    info = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True).stdout
    get = lambda what: int(re.search(rf"{what}:\s+(-?\d+)", info).group(1))
    return get("Absolute upper-left X"), get("Absolute upper-left Y"), get("Width"), get("Height")


def check_view(work, name, option, close=False, spelled=None):
    """spelled: the file as the command line names it (with a folder), else its name."""
    path = os.path.join(work, name)
    linux_shot, win_shot = os.path.join(work, "linux.png"), os.path.join(work, "windows.png")
    if os.path.exists(linux_shot):
        os.remove(linux_shot)
    replaced = close and os.path.exists(win_shot)  # the last run's snapshot is there: it is replaced
    if not replaced and os.path.exists(win_shot):
        os.remove(win_shot)
    before = os.path.getmtime(win_shot) if replaced else 0
    subprocess.run([os.path.join(linux, "kalve"), path, option], stdin=subprocess.DEVNULL, check=True,
                   env=dict(env, DOSV_DISPLAY="none", DOSV_SNAPSHOT=linux_shot))
    expected = Image.open(linux_shot).convert("RGB")
    proc = subprocess.Popen(["wine", os.path.join(win, "kalve.exe"), spelled or name, option], cwd=work,
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            env=dict(env, DOSV_SNAPSHOT=win_shot))
    what = f"kalve.exe {spelled or name} {option}"
    try:
        window = find_window(f"kalve - {name}")
        deadline = time.time() + 30
        while not (os.path.exists(win_shot) and os.path.getmtime(win_shot) != before) and time.time() < deadline:
            time.sleep(0.05)
        if not window or not os.path.exists(win_shot):
            return fail(f"{what}: no window titled 'kalve - {name}', or no snapshot")
        if Image.open(win_shot).convert("RGB").tobytes() != expected.tobytes():
            return fail(f"{what}: the snapshot differs from the Linux one")
        x, y, width, height = geometry(window)
        if x < 0 or y <= 0 or x + width > 1280 or y + height > 1024:
            return fail(f"{what}: the window's inside {width}x{height} at {x},{y} is not on the 1280x1024 screen "
                        "below its title bar")
        whole = width % 640 == 0 and height == width * 3 // 4
        if whole:
            agrees = lambda picture: picture.tobytes() == expected_window(expected, width, height).tobytes()
        else:  # its frame leaves no room for a whole scale of 2: sharply scaled over the whole inside
            agrees = lambda picture: height == width * 3 // 4 and \
                mean_difference(picture, expected.resize((width, height), Image.NEAREST)) <= 12
        if not agrees(showing(work, window, agrees)):  # the frame is shown after the snapshot
            return fail(f"{what}: the window's picture ({width}x{height}) "
                        f"{'differs from' if whole else 'is not'} the Linux snapshot{'' if whole else ' sharply scaled'}")
        if close:  # as a window manager asks: WM_DELETE_WINDOW
            subprocess.run([os.path.join(linux, "tests", "x11_close"), window], stderr=subprocess.DEVNULL)
        else:
            subprocess.run(["xdotool", "key", "--window", window, "space"], stderr=subprocess.DEVNULL)
            subprocess.run(["xdotool", "keyup", "space"], stderr=subprocess.DEVNULL)
        try:
            status = proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            return fail(f"{what}: {'closing the window' if close else 'a key'} did not end the wait")
        if status != 0:
            return fail(f"{what}: status {status}")
        ok(f"{what}: titled 'kalve - {name}', snapshot{' (replacing the last)' if replaced else ''} and window "
           f"({width}x{height}) equal the Linux snapshot; {'closing the window' if close else 'a key'} ends it "
           "with status 0")
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()


def check_icon(work):
    """The window's icon as wine hands it to the window manager (_NET_WM_ICON): at each of its sizes, the
    pixels of the desktop's icon of that size."""
    proc = subprocess.Popen(["wine", os.path.join(win, "kalve.exe"), SC5, "-5"], cwd=work,
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    hicolor = os.path.join(samples, "..", "packaging", "icons", "hicolor")
    try:
        window = find_window(f"kalve - {SC5}")
        values = []
        deadline = time.time() + 10
        while window and not values and time.time() < deadline:
            out = subprocess.run(["xprop", "-id", window, "-notype", "32c", "_NET_WM_ICON"], capture_output=True,
                                 text=True).stdout
            values = [int(v) for v in re.findall(r"\d+", out.partition("=")[2])]
            time.sleep(0.1)
        frames = {}
        while len(values) >= 2:  # width, height, then its ARGB pixels, for each size
            width, height = values[:2]
            frames[f"{width}x{height}"] = values[2:2 + width * height]
            values = values[2 + width * height:]
        differ = []
        for size, pixels in frames.items():
            png = os.path.join(hicolor, size, "apps", "kalve.png")
            art = [a << 24 | r << 16 | g << 8 | b for r, g, b, a in Image.open(png).convert("RGBA").getdata()] \
                if os.path.exists(png) else None
            if pixels != art:
                differ.append(size)
        if not frames or differ:
            fail(f"kalve.exe's window: icon sizes {sorted(frames)}, not kalve's icon at {differ}")
        else:
            ok(f"kalve.exe's window has kalve's icon ({', '.join(sorted(frames))}, the desktop icon's pixels)")
        if window:
            subprocess.run(["xdotool", "key", "--window", window, "space"], stderr=subprocess.DEVNULL)
            subprocess.run(["xdotool", "keyup", "space"], stderr=subprocess.DEVNULL)
        proc.wait(timeout=30)
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()


def window_size(window):
    return geometry(window)[2:]


def capture(work, window):
    """The inside of the window as the screen shows it."""
    x, y, width, height = geometry(window)
    root = os.path.join(work, "root.png")
    subprocess.run(["import", "-window", "root", root], check=True)
    return Image.open(root).convert("RGB").crop((x, y, x + width, y + height))


def showing(work, window, shows):
    """The window's inside once shows(picture) holds, or the last one taken."""
    pictures = []
    until(lambda: pictures.append(capture(work, window)) or shows(pictures[-1]))
    return pictures[-1]


def check_resize_and_console_key(work):
    shot = os.path.join(work, "resize.png")
    if os.path.exists(shot):
        os.remove(shot)
    master, slave = pty.openpty()
    proc = subprocess.Popen(["wine", os.path.join(win, "kalve.exe"), SC5, "-5"], cwd=work, stdin=slave,
                            stdout=slave, stderr=slave, env=dict(env, LANG="C.UTF-8", DOSV_SNAPSHOT=shot))
    os.close(slave)
    shown = bytearray()

    def drain():
        while True:
            try:
                import select
                if not select.select([master], [], [], 0)[0]:
                    return
                chunk = os.read(master, 65536)
            except OSError:
                return
            if not chunk:
                return
            shown.extend(chunk)

    def settle(window, size):
        return until(lambda: window_size(window) == size)

    def sharply_scaled(small):
        sharp = mean_difference(small.crop((0, 50, 800, 650)), snapshot.resize((800, 600), Image.NEAREST))
        return black_outside(small, (0, 50, 800, 650)) and sharp <= 12, sharp

    def centred(full):
        return not first_difference(expected_window(snapshot, 1280, 960), full.crop((0, 32, 1280, 992))) and \
            black_outside(full, (0, 32, 1280, 992))

    try:
        window = find_window(f"kalve - {SC5}")
        deadline = time.time() + 30
        while not os.path.exists(shot) and time.time() < deadline:
            time.sleep(0.05)
        if not window or not os.path.exists(shot):
            return fail("resize: no window or no snapshot")
        snapshot = Image.open(shot).convert("RGB")
        subprocess.run(["xdotool", "windowmove", window, "0", "0"])
        subprocess.run(["xdotool", "windowsize", window, "800", "700"])
        if not settle(window, (800, 700)):
            return fail(f"resize: the window is {window_size(window)}, not 800x700")
        scaled, sharp = sharply_scaled(showing(work, window, lambda small: sharply_scaled(small)[0]))
        if not scaled:
            return fail(f"resize: at 800x700 the picture is not at (0, 50) 800x600 (mean difference {sharp:.1f})")
        subprocess.run(["xdotool", "key", "--window", window, "F11"], stderr=subprocess.DEVNULL)
        if not settle(window, (1280, 1024)):
            return fail(f"resize: F11 gave {window_size(window)}, not the full screen")
        full = showing(work, window, centred)
        difference = first_difference(expected_window(snapshot, 1280, 960), full.crop((0, 32, 1280, 992)))
        if proc.poll() is not None or not centred(full):
            return fail(f"resize: full screen: status {proc.poll()}, picture {difference}")
        subprocess.run(["xdotool", "key", "--window", window, "alt+Return"], stderr=subprocess.DEVNULL)
        if not settle(window, (800, 700)) or proc.poll() is not None:
            return fail(f"resize: Alt+Enter left {window_size(window)}, status {proc.poll()}")
        drain()
        before = len(shown)
        os.write(master, b"q")  # typed in the console, not in the window
        try:
            status = proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            return fail("console key while the window waits: it did not end the wait")
        time.sleep(0.2)
        drain()
        echoed = b"q" in bytes(shown[before:])
        if status != 0 or echoed:
            return fail(f"console key while the window waits: status {status}, echoed {echoed}")
        ok(f"resize: 800x700 sharply scaled at (0, 50) (mean difference {sharp:.1f}), F11 full screen at x2 "
           "centred, Alt+Enter back, neither a key; a key in the console ends the wait, not echoed")
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
        os.close(master)


def check_console(work):
    """The usage text through wine's console on a terminal: characters, not Shift-JIS bytes."""
    usage = subprocess.run([os.path.join(linux, "kalve")], stdin=subprocess.DEVNULL, capture_output=True,
                           env=dict(env, DOSV_DISPLAY="none")).stdout.decode("cp932").replace("\r\n", "\n")
    master, slave = pty.openpty()
    proc = subprocess.Popen(["wine", os.path.join(win, "kalve.exe")], cwd=work, stdin=slave, stdout=slave,
                            stderr=slave, env=dict(env, LANG="C.UTF-8", LC_ALL="C.UTF-8"))
    os.close(slave)
    shown = b""
    deadline = time.time() + 30
    while time.time() < deadline and proc.poll() is None or time.time() < deadline and not shown:
        try:
            chunk = os.read(master, 65536)
        except OSError:
            break
        if not chunk:
            break
        shown += chunk
    proc.wait(timeout=30)
    os.close(master)
    text = re.sub(r"\x1b\[[0-9;?]*[A-Za-z]", "", shown.decode("utf-8", "replace")).replace("\r", "")
    missing = [line.strip() for line in usage.splitlines() if line.strip() and line.strip() not in text]
    if missing:
        fail(f"console: not shown readably: {missing[:3]}")
    else:
        ok("console: the usage text is shown as characters in wine's console")


def check_console_keys(work):
    """In wine's console on a terminal, an arrow or an F-key is one key: it ends the wait."""
    for name, sent in (("Up", b"\x1b[A"), ("F5", b"\x1b[15~"), ("x", b"x")):
        shot = os.path.join(work, f"key-{name}.png")
        master, slave = pty.openpty()
        proc = subprocess.Popen(["wine", os.path.join(win, "kalve.exe"), SC5, "-5"], cwd=work, stdin=slave,
                                stdout=slave, stderr=slave,
                                env=dict(env, LANG="C.UTF-8", DOSV_DISPLAY="none", DOSV_SNAPSHOT=shot))
        os.close(slave)
        deadline = time.time() + 30
        while not os.path.exists(shot) and time.time() < deadline:
            time.sleep(0.05)
        time.sleep(0.5)
        os.write(master, sent)
        try:
            status = proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            proc.kill()
            status = None
        os.close(master)
        if status != 0:
            fail(f"console key {name}: status {status}")
        else:
            ok(f"console key {name}: one key ends the wait with status 0")


def check_own_console(work):
    """In a console of its own (wine's start, as Explorer starts a program or one a file is dropped on),
    a run that showed text there waits for a key before the console closes; a view that showed none ends
    at its own key; in a console shared with cmd the run ends after its text."""
    windows_path = lambda path: "Z:" + path.replace("/", "\\")
    kalve = os.path.join(win, "kalve.exe")
    title = windows_path(kalve)  # an own console's, as Explorer's: the program's path
    start = ["wine", "start", "/wait", "/unix", kalve]
    dropped = windows_path(os.path.join(work, SC5))  # as Explorer names a file: its whole path
    cases = [  # what it is, the command, its settings, whether its console is its own, whether it is held
        ("the usage from Explorer", start, {}, True, True),
        ("a view from Explorer", start + [dropped, "-5"], {"DOSV_DISPLAY": "none"}, True, False),
        ("the usage from cmd", ["wine", "cmd", "/c", kalve], {}, False, False),
    ]
    for what, argv, settings, own, held in cases:
        shot = os.path.join(work, "own.png")
        if os.path.exists(shot):
            os.remove(shot)
        master, slave = pty.openpty()  # cmd's console: wine's, on a terminal
        proc = subprocess.Popen(argv, cwd=work, stdin=slave, stdout=slave, stderr=slave,
                                env=dict(env, DOSV_SNAPSHOT=shot, **settings))
        os.close(slave)
        try:
            console = find_window(title) if own else None
            deadline = time.time() + 30
            while settings and not os.path.exists(shot) and time.time() < deadline:
                time.sleep(0.05)
            if settings and console:  # the view's own key wait
                subprocess.run(["xdotool", "key", "--window", console, "x"], stderr=subprocess.DEVNULL)
            # A run that is held still waits after a while; one that is not ends, however slowly.
            if held:
                time.sleep(3)
            else:
                until(lambda: proc.poll() is not None)
            waits = proc.poll() is None
            if waits and console:
                subprocess.run(["xdotool", "key", "--window", console, "x"], stderr=subprocess.DEVNULL)
            try:
                status = proc.wait(timeout=20)
            except subprocess.TimeoutExpired:
                status = None
            viewed = os.path.exists(shot) if settings else True
            if (own and not console) or not viewed or waits != held or status != 0:
                fail(f"own console, {what}: console window {console}, snapshot {viewed}, "
                     f"{'waits' if waits else 'ends'} after its text, status {status}")
            else:
                ok(f"own console, {what}: {'held until a key, then' if held else 'not held,'} status 0")
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
            os.close(master)


work = tempfile.mkdtemp(prefix="dosv-windows-window-")
subprocess.run(["wineserver", "-p"], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
               stderr=subprocess.DEVNULL)
subprocess.run(["wine", "cmd", "/c", "exit"], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
               stderr=subprocess.DEVNULL)
try:
    for name in (SC5, SC7, SC8):
        shutil.copy(os.path.join(samples, name), os.path.join(work, name))
    for name, option in ((SC5, "-5"), (SC7, "-7"), (SC8, "-8"), (SC8, "-9"), (SC8, "-0"), (SC8, "-1")):
        check_view(work, name, option)
    check_icon(work)
    os.makedirs(os.path.join(work, "sub"))
    shutil.copy(os.path.join(samples, SC8), os.path.join(work, "sub", SC8))
    check_view(work, SC8, "-9", spelled=f"sub/{SC8}")
    check_view(work, SC8, "-9", close=True, spelled=f"sub\\{SC8}")
    check_console(work)
    check_console_keys(work)
    check_resize_and_console_key(work)
    check_own_console(work)
finally:
    subprocess.run(["wineserver", "-k"], env=env)
    shutil.rmtree(work, ignore_errors=True)
finish()
