"""kalve in a real window on an X display (run it under tools/with-xvfb.sh):
the window's picture equals scan-out (the snapshot of the same run) at the
window's scale, a key ends the program with status 0 and the window goes;
closing the window is a key too. A window killed or destroyed from outside
ends nothing: the key comes from the terminal, and the terminal is left as it
was. No window, and no library loaded beyond those of the start-up (libc alone), for a converter
run, the usage text, a header shorter than 7 bytes or a headless view, with its snapshot or without.
Resized (under a window manager), the picture stays at 4:3 where it belongs, sharply scaled where no
whole scale of 2 fits; F11 and Alt+Enter switch full screen. On a laptop's 1366x768 desktop under a window
manager, the whole window, frame included, is on the screen; with no session bus (and dbus-launch there to
start one), two runs in a row each show their window at once and leave no D-Bus daemon behind.

    window_test.py BUILD_DIR SAMPLES_DIR X11_CLOSE
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

from PIL import Image
import catalogue
from checks import black_outside, expected_window, fail, finish, first_difference, mean_difference, ok, until
from terminals import Terminal

build, samples, x11_close = sys.argv[1:4]
kalve, veldran, morvisk = (os.path.join(build, p) for p in ("kalve", "VELDRAN", "MORVISK"))
SC5, SC8 = catalogue.sample("SC5", samples), catalogue.sample("SC8", samples)
started_programs = []  # every program started, ended at the latest when the test ends


def start(argv, **kwargs):
    proc = subprocess.Popen(argv, **kwargs)
    started_programs.append(proc)
    return proc


def windows(proc, title):
    """The visible windows of this very process with this title: never one of an earlier run."""
    r = subprocess.run(["xdotool", "search", "--all", "--pid", str(proc.pid), "--onlyvisible", "--name",
                        "^" + title + "$"], capture_output=True, text=True, env=env)
    return r.stdout.split() if r.returncode == 0 else []


def find_window(proc, title, timeout=10.0):
    deadline = time.time() + timeout
    while time.time() < deadline and proc.poll() is None:
        found = windows(proc, title)
        if found:
            return found[0]
        time.sleep(0.02)
    return None


def at_key_wait(proc, title, snapshot_path, timeout=30.0):
    """The window of a program that has reached its key wait (its snapshot is written)."""
    deadline = time.time() + timeout
    while not os.path.exists(snapshot_path) and time.time() < deadline and proc.poll() is None:
        time.sleep(0.02)
    time.sleep(0.2)
    return find_window(proc, title)


def press(window, key):
    """A key pressed and released in the window. The release can reach a window that the press already
    closed, and xdotool then gives up before the server has the key up: without the second release the
    key would stay down on the display and reach the next program's window as soon as it opens."""
    subprocess.run(["xdotool", "key", "--window", window, key], env=env, stderr=subprocess.DEVNULL)
    subprocess.run(["xdotool", "keyup", key], env=env, stderr=subprocess.DEVNULL)


def window_exists(proc, title):
    return bool(windows(proc, title))


def screenshot(window, path):
    subprocess.run(["import", "-window", window, path], check=True, env=env)
    return Image.open(path).convert("RGB")


def shown(window, path, shows):
    """The window's picture once shows(picture) holds, or the last one taken: a loaded machine may
    draw the frame long after the program has reached its key wait or the window its new size."""
    pictures = []
    until(lambda: pictures.append(screenshot(window, path)) or shows(pictures[-1]))
    return pictures[-1]


def window_manager_running(display_env):
    """Whether a window manager has taken the display (it names itself on the root window)."""
    return until(lambda: "window id" in subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                                       capture_output=True, text=True, env=display_env).stdout)


def libraries_loaded(argv, stdin=subprocess.DEVNULL, extra_env=None):
    r = subprocess.run(argv, stdin=stdin, capture_output=True, env=dict(env, LD_DEBUG="libs", **(extra_env or {})))
    return r.returncode, r.stderr.decode("latin-1")


def check_view(work, name, option):
    procs = []
    try:
        return check_view_once(work, name, option, procs)
    except Exception as e:  # a failed step must not leave kalve waiting for a key
        fail(f"{name} {option}: {e}")
    finally:
        for p in procs:
            if p.poll() is None:
                p.kill()
                p.wait()


def check_view_once(work, name, option, procs):
    path = os.path.join(work, name)
    shutil.copy(os.path.join(samples, name), path)
    snapshot_path = os.path.join(work, f"{name}{option}.snapshot.png")
    title = f"kalve - {os.path.basename(path)}"
    started = time.time()
    proc = start([kalve, path, option], stdin=subprocess.DEVNULL, stderr=subprocess.PIPE,
                 env=dict(env, DOSV_SNAPSHOT=snapshot_path))
    procs.append(proc)
    window = find_window(proc, title)
    if not window:
        proc.kill()
        return fail(f"{name} {option}: no window; {proc.communicate()[1]}")
    while not os.path.exists(snapshot_path) and time.time() - started < 30:
        time.sleep(0.02)
    snapshot = Image.open(snapshot_path).convert("RGB")
    expected = expected_window(snapshot, 1280, 960)
    # The snapshot is written at the key wait, just before the frame is shown.
    shot = shown(window, os.path.join(work, f"{name}{option}.window.png"),
                 lambda shot: not first_difference(expected, shot))
    if not find_window(proc, title):
        return fail(f"{name} {option}: the window went before the key")
    scale = shot.width // 640
    difference = first_difference(expected, shot)
    if shot.size != (1280, 960):
        fail(f"{name} {option}: window {shot.size}, expected 1280x960 on a 1280x1024 desktop")
    elif difference:
        fail(f"{name} {option}: window picture differs from scan-out at {difference}")
    press(window, "space")
    try:
        _, errors = proc.communicate(timeout=30)
    except subprocess.TimeoutExpired:
        proc.kill()
        return fail(f"{name} {option}: a key did not end the wait")
    if proc.returncode != 0:
        return fail(f"{name} {option}: status {proc.returncode}: {errors.decode('latin-1')}")
    if window_exists(proc, title):
        fail(f"{name} {option}: the window stayed")
    ok(f"{name} {option}: window {shot.width}x{shot.height} equals scan-out x{scale}; key ends it")


def check_taken_away(work, path, how, take_away):
    terminal = Terminal()
    shot = os.path.join(work, f"{how}.png")
    title = f"kalve - {os.path.basename(path)}"
    proc = start([kalve, path, "-9"], stdin=terminal.slave, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                 env=dict(env, DOSV_SNAPSHOT=shot))
    try:
        window = at_key_wait(proc, title, shot)
        if not window:
            return fail(f"{how}: no window")
        subprocess.run(take_away(window), env=env, stderr=subprocess.DEVNULL)
        deadline = time.time() + 30
        while window_exists(proc, title) and time.time() < deadline:
            time.sleep(0.05)
        time.sleep(0.5)
        if proc.poll() is not None:
            return fail(f"{how}: kalve ended with status {proc.returncode} before any key: "
                        f"{proc.stderr.read().decode('latin-1')}")
        terminal.type(b"x")  # the key, from the terminal
        try:
            out, errors = proc.communicate(timeout=30)
        except subprocess.TimeoutExpired:
            return fail(f"{how}: a key on the terminal did not end the wait")
        text = errors.decode("latin-1")
        notes = [line for line in text.splitlines() if line.startswith("window: ")]
        if proc.returncode != 0:
            fail(f"{how}: status {proc.returncode}: {text}")
        elif not terminal.as_it_was():
            fail(f"{how}: the terminal was left changed")
        elif out != b"" or len(notes) != 1 or not text.startswith(notes[0]) or "X Error" in text:
            fail(f"{how}: output {out!r}, stderr {text!r}")  # a sanitizer's summary may follow the one note
        else:
            ok(f"{how}: kalve goes on, the terminal's key ends it with status 0, terminal as it was; {notes[0]}")
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
        terminal.close()


def window_size(window):
    r = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True, env=env)
    w = re.search(r"Width: (\d+)", r.stdout)
    h = re.search(r"Height: (\d+)", r.stdout)
    return (int(w.group(1)), int(h.group(1))) if w and h else None


def check_resize(work):
    """Resized, the window holds the picture at 4:3 where it belongs, black around it: sharply scaled
    where no whole scale of 2 fits; F11 and Alt+Enter switch full screen (a window manager does that)
    and are not keys for the program."""
    path = os.path.join(work, SC5)
    shot = os.path.join(work, "resize.png")
    if not shutil.which("openbox"):
        return fail("resize: openbox, the window manager that switches full screen here, is missing")
    manager = start(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    if not window_manager_running(env):
        manager.terminate()
        manager.wait()
        return fail("resize: openbox did not take the display")
    proc = start([kalve, path, "-5"], stdin=subprocess.DEVNULL, stderr=subprocess.PIPE,
                 env=dict(env, DOSV_SNAPSHOT=shot))
    try:
        window = at_key_wait(proc, f"kalve - {os.path.basename(path)}", shot)
        if not window:
            return fail("resize: no window")
        snapshot = Image.open(shot).convert("RGB")

        def settle(size):
            return until(lambda: window_size(window) == size)

        def sharply_scaled(small):
            sharp = mean_difference(small.crop((0, 50, 800, 650)), snapshot.resize((800, 600), Image.NEAREST))
            return black_outside(small, (0, 50, 800, 650)) and sharp <= 12, sharp

        subprocess.run(["xdotool", "windowsize", window, "800", "700"], env=env)
        if not settle((800, 700)):
            return fail(f"resize: the window is {window_size(window)}, not 800x700")
        small = shown(window, os.path.join(work, "resize-800.png"), lambda shot: sharply_scaled(shot)[0])
        scaled, sharp = sharply_scaled(small)
        if not scaled:
            return fail(f"resize: at 800x700 the picture is not at (0, 50) 800x600 (mean difference {sharp:.1f})")

        press(window, "F11")
        if not settle((1280, 1024)):
            return fail(f"resize: F11 gave {window_size(window)}, not the full screen")
        expected = expected_window(snapshot, 1280, 960)
        centred = lambda shot: not first_difference(expected, shot.crop((0, 32, 1280, 992))) and \
            black_outside(shot, (0, 32, 1280, 992))
        full = shown(window, os.path.join(work, "resize-full.png"), centred)
        difference = first_difference(expected, full.crop((0, 32, 1280, 992)))
        if proc.poll() is not None or not centred(full):
            return fail(f"resize: full screen: status {proc.poll()}, picture {difference}")

        press(window, "alt+Return")
        if not settle((800, 700)) or proc.poll() is not None:
            return fail(f"resize: Alt+Enter left {window_size(window)}, status {proc.poll()}")
        press(window, "a")
        status = proc.wait(timeout=30)
        if status != 0:
            return fail(f"resize: status {status}")
        ok(f"resize: 800x700 sharply scaled at (0, 50) (mean difference {sharp:.1f}), F11 full screen at x2 "
           "centred, Alt+Enter back, neither a key for the program")
    finally:
        manager.terminate()
        manager.wait()


def frame_of(window, display_env):
    """The window manager's frame around a window: the window's ancestor that is a child of the root."""
    while True:
        tree = subprocess.run(["xwininfo", "-children", "-id", window], capture_output=True, text=True,
                              env=display_env).stdout
        root = re.search(r"Root window id: (0x[0-9a-f]+)", tree)
        parent = re.search(r"Parent window id: (0x[0-9a-f]+)", tree)
        if not root or not parent:
            return None
        if parent.group(1) == root.group(1):
            return window
        window = parent.group(1)


def placed(window, display_env):
    info = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True, env=display_env).stdout
    numbers = [re.search(rf"{what}:\s+(-?\d+)", info) for what in
               ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height")]
    return tuple(int(n.group(1)) for n in numbers) if all(numbers) else None


def dbus_processes(runtime):
    """The D-Bus launchers and daemons this run's programs started: theirs is this run's own
    XDG_RUNTIME_DIR. (A display's number is no mark: one that another test's display had before may
    still be in a launcher of that test's, on its way out.)"""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            name = open(f"/proc/{pid}/comm").read().strip()
            if open(f"/proc/{pid}/stat").read().rpartition(")")[2].split()[0] == "Z":
                continue  # ended, not yet reaped
            if name in ("dbus-launch", "dbus-daemon") and \
                    f"XDG_RUNTIME_DIR={runtime}".encode() in open(f"/proc/{pid}/environ", "rb").read().split(b"\0"):
                found.append((int(pid), name))
        except OSError:  # gone meanwhile, or not ours to read
            pass
    return found


def check_laptop(work):
    """A desktop of 1366x768 under openbox, with no session bus: the window with its frame fits the screen,
    and no run starts a D-Bus daemon."""
    if not shutil.which("openbox") or not shutil.which("dbus-launch"):
        return fail("laptop: openbox and dbus-launch (dbus-x11), which this check needs, are not both installed")
    server = start(["Xvfb", "-displayfd", "1", "-screen", "0", "1366x768x24", "-nolisten", "tcp", "-noreset"],
                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    number = server.stdout.readline().strip()
    if not number:
        return fail("laptop: Xvfb did not start")
    display = ":" + number
    runtime = os.path.join(work, "runtime")  # no session bus there
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    laptop = {k: v for k, v in env.items() if k != "DBUS_SESSION_BUS_ADDRESS"}
    laptop.update(DISPLAY=display, XDG_RUNTIME_DIR=runtime)
    manager = start(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=laptop)
    try:
        if not window_manager_running(laptop):
            return fail("laptop: openbox did not take the display")
        path = os.path.join(work, SC5)
        for run in (1, 2):
            title = f"kalve - {os.path.basename(path)}"
            started = time.time()
            proc = start([kalve, path, "-5"], stdin=subprocess.DEVNULL, stderr=subprocess.PIPE, env=laptop)
            window = None
            while not window and time.time() - started < 10 and proc.poll() is None:
                found = subprocess.run(["xdotool", "search", "--all", "--pid", str(proc.pid), "--onlyvisible", "--name",
                                        "^" + title + "$"], capture_output=True, text=True, env=laptop).stdout.split()
                window = found[0] if found else None
                time.sleep(0.02)
            shown_after = time.time() - started
            if not window:
                proc.kill()
                return fail(f"laptop run {run}: no window within 10 s")
            # The window manager may still be placing it: wait for a frame that stays put.
            frame, last, deadline = None, None, time.time() + 10
            while time.time() < deadline:
                frame = frame_of(window, laptop)
                now = placed(frame, laptop) if frame else None
                if now and now == last:
                    break
                last = now
                time.sleep(0.1)
            inside = placed(window, laptop)
            subprocess.run(["xdotool", "key", "--window", window, "space"], env=laptop, stderr=subprocess.DEVNULL)
            subprocess.run(["xdotool", "keyup", "space"], env=laptop, stderr=subprocess.DEVNULL)
            try:
                status = proc.wait(timeout=30)
            except subprocess.TimeoutExpired:
                proc.kill()
                return fail(f"laptop run {run}: a key did not end the wait")
            left = dbus_processes(runtime)
            for pid, _ in left:
                os.kill(pid, 15)
            if not last or frame == window:
                return fail(f"laptop run {run}: no frame around the window (is openbox managing it?)")
            x, y, width, height = last
            faults = []
            if status != 0:
                faults.append(f"status {status}")
            if x < 0 or y < 0 or x + width > 1366 or y + height > 768:
                faults.append(f"the frame {width}x{height} at {x},{y} leaves the 1366x768 screen")
            elif height < 768 - 1 or inside[3] * 4 < (inside[2] - 1) * 3:
                faults.append(f"the window {inside[2]}x{inside[3]} in a frame {width}x{height} is not the largest "
                              "4:3 picture that fits")
            if left:
                faults.append(f"left running: {', '.join(f'{n} {p}' for p, n in left)}")
            if faults:
                fail(f"laptop run {run}: {'; '.join(faults)}")
                continue
            ok(f"laptop run {run}: window after {shown_after:.2f} s, {inside[2]}x{inside[3]} in a frame {width}x{height} "
               f"at {x},{y}, all on the 1366x768 screen; no D-Bus daemon started")
    finally:
        for pid, _ in dbus_processes(runtime):
            os.kill(pid, 15)
        manager.terminate()
        manager.wait()
        server.terminate()
        server.wait()


if not os.environ.get("DISPLAY"):
    sys.exit("no DISPLAY: run under tools/with-xvfb.sh")
env = dict(os.environ)
env.pop("DOSV_DISPLAY", None)
env.pop("DOSV_SNAPSHOT", None)
try:
    with tempfile.TemporaryDirectory() as work:
        for _, option, kind, _ in catalogue.VIEWS:  # every view, on a sample of its kind
            check_view(work, catalogue.sample(kind, samples), option)

        # Closing the window counts as the key.
        path = os.path.join(work, SC8)
        shot = os.path.join(work, "close.png")
        proc = start([kalve, path, "-9"], stdin=subprocess.DEVNULL, env=dict(env, DOSV_SNAPSHOT=shot))
        window = at_key_wait(proc, f"kalve - {os.path.basename(path)}", shot)
        if not window:
            fail("close: no window")
            proc.kill()
        else:
            subprocess.run([x11_close, window], env=env)
            try:
                status = proc.wait(timeout=30)
                if status != 0:
                    fail(f"close: status {status}")
                else:
                    ok("closing the window ends kalve with status 0")
            except subprocess.TimeoutExpired:
                proc.kill()
                fail("close: closing the window did not end the wait")

        # Only a real key in the window ends the wait: not a byte waiting on the
        # terminal, not a modifier alone. A signal still ends the program as a signal.
        typed = os.path.join(work, "typed")
        open(typed, "wb").write(b"x")
        shot = os.path.join(work, "keys.png")
        with open(typed, "rb") as terminal:
            proc = start([kalve, path, "-9"], stdin=terminal, env=dict(env, DOSV_SNAPSHOT=shot))
        window = at_key_wait(proc, f"kalve - {os.path.basename(path)}", shot)
        time.sleep(0.5)
        alive_after_terminal_key = proc.poll() is None
        if window:
            press(window, "shift")
        time.sleep(0.5)
        alive_after_shift = proc.poll() is None
        if window:
            press(window, "a")
        try:
            status = proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            status = None
        if not window or not alive_after_terminal_key or not alive_after_shift or status != 0:
            fail(f"keys: window {window}, alive after a terminal byte {alive_after_terminal_key}, "
                 f"after shift {alive_after_shift}, status {status}")
        else:
            ok("keys: a terminal byte and a lone shift do not end the wait, a key does")
        shot = os.path.join(work, "signal.png")
        proc = start([kalve, path, "-9"], stdin=subprocess.DEVNULL, env=dict(env, DOSV_SNAPSHOT=shot))
        if at_key_wait(proc, f"kalve - {os.path.basename(path)}", shot):
            proc.terminate()
            try:
                status = proc.wait(timeout=30)
            except subprocess.TimeoutExpired:
                status = None
            if status == -15:
                ok("SIGTERM ends kalve as a signal, not as a key")
            else:
                fail(f"SIGTERM: status {status}")
        else:
            fail("SIGTERM: no window")

        # The window taken away from outside, the client killed (xdotool windowkill, as xkill does) or
        # the window destroyed by another client: kalve does not die of the display's errors; the key
        # comes from the terminal, and the terminal is left as it was.
        for how, take_away in (("windowkill", lambda w: ["xdotool", "windowkill", w]),
                               ("destroyed", lambda w: [x11_close, "--destroy", w])):
            check_taken_away(work, path, how, take_away)

        # No window, and the window library never loaded.
        card = os.path.join(work, "card.sc5")
        subprocess.run([os.path.join(build, "make_testcard"), "5", card], check=True)
        short = os.path.join(work, "short.sc8")
        open(short, "wb").write(b"\xfe\x00\x00")
        runs = {
            "VELDRAN conversion": [veldran, card, os.path.join(work, "out5.bmp")],
            "MORVISK conversion": [morvisk, os.path.join(samples, SC8), os.path.join(work, "out8.bmp")],
            "kalve usage text": [kalve],
            "kalve short header": [kalve, short, "-9"],
        }
        runs["kalve -5 headless"] = [kalve, card, "-5"]
        runs["kalve -5 headless with a snapshot"] = [kalve, card, "-5"]
        for what, argv in runs.items():
            extra = {"DOSV_DISPLAY": "none"} if "headless" in what else {}
            if "snapshot" in what:
                extra["DOSV_SNAPSHOT"] = os.path.join(work, "libc-only.png")
            status, log = libraries_loaded(argv, extra_env=extra)
            # What the start-up loads (libc at most, but for a sanitizer's runtime), and what the program
            # loads once it runs: nothing.
            starting, _, running = log.partition("transferring control")
            at_start = set(re.findall(r"find library=(\S+)", starting))
            others = sorted(set(re.findall(r"find library=(\S+)", running)))
            if status != 0:
                fail(f"{what}: status {status}")
            elif others:
                fail(f"{what}: loaded {', '.join(others)}")
            elif not at_start <= {"libc.so.6"} and not any(n.startswith("libasan") for n in at_start):
                fail(f"{what}: started with {', '.join(sorted(at_start))}")
            elif "snapshot" in what and not os.path.exists(extra["DOSV_SNAPSHOT"]):
                fail(f"{what}: no snapshot written")
            else:
                ok(f"{what}: no window, and no library loaded")

        # A conversion fed slowly shows its staging buffer, and the window goes with mode 13h.
        fifo = os.path.join(work, "slow.sc8")
        os.mkfifo(fifo)
        out = os.path.join(work, "slow.bmp")
        proc = start([morvisk, fifo, out], stdin=subprocess.DEVNULL, env=env)
        data = open(os.path.join(samples, SC8), "rb").read()
        seen = threading.Event()  # the rest of the input waits for the window, however late it comes
        def feed():
            with open(fifo, "wb") as writer:
                for at in range(0, len(data), 1024):  # about 50 KiB a second
                    if at == len(data) // 2048 * 1024:
                        seen.wait(timeout=30)
                    writer.write(data[at:at + 1024])
                    writer.flush()
                    time.sleep(0.02)
        feeder = threading.Thread(target=feed)
        feeder.start()
        window = find_window(proc, f"MORVISK - {os.path.basename(fifo)}", timeout=30)
        seen.set()
        feeder.join()
        status = proc.wait(timeout=30)
        if not window:
            fail("slow conversion: no window while it waited for input")
        elif status != 0 or os.path.getsize(out) != 55350:
            fail(f"slow conversion: status {status}")
        elif window_exists(proc, f"MORVISK - {fifo}"):
            fail("slow conversion: the window stayed after the mode was restored")
        else:
            ok("slow conversion: the staging buffer in a window while it waits, gone at the end")

        check_resize(work)
        check_laptop(work)
finally:
    for proc in started_programs:
        if proc.poll() is None:
            proc.kill()
            proc.wait()

finish()
