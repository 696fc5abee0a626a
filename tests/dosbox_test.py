"""The DOS programs on a PC emulator, against the Linux build: DOSBox under the
caller's X display (tools/with-xvfb.sh), no sound, cycles=max.
- the converters, for every bundled sample, test cards and files cut at the header, in the pixel area,
  in the palette table and whole: the BMP byte for byte, the texts (redirected in a batch file) and the
  statuses (ERRORLEVEL) of every case, the usage, a missing file, a folder, a missing output, the input
  named again under other spellings;
- kalve, six views on samples, test cards and cut files, on machine=svga_s3 (the frame exact) and
  machine=vgaonly (5-6-5 colour): DOSBox's own capture at the key wait against the Linux snapshot,
  text mode back after the key, status 0; and a wildcard expanded by the start-up (`KALVE WILD\\*.SC5`).

    dosbox_test.py DOS_BUILD LINUX_BUILD SAMPLES_DIR
"""
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import time

from PIL import Image
import catalogue
from checks import fail, finish, ok

dos_build, linux_build, samples = sys.argv[1:4]
env = {k: v for k, v in os.environ.items() if not k.startswith("DOSV_")}
env.update(DOSV_DISPLAY="none", SDL_AUDIODRIVER="dummy")

# 8.3 names, as DOS has them.
SAMPLES = {"IMAGE01.SC5": "IMAGE01.SC5", "IMAGE03.SC5": "IMAGE03.SC5", "PALETTE.SC5": "PALETTE.SC5",
           "data_cust.sc5": "DCUST.SC5", "IMAGE01.SC7": "IMAGE01.SC7", "PALETTE.SC7": "PALETTE.SC7",
           "IMAGE01.SC8": "IMAGE01.SC8", "PALETTE.SC8": "PALETTE.SC8", "data.sc8": "DATA.SC8",
           "data00.sc8": "DATA00.SC8"}
FULL = {k["extension"][-1]: k["file_bytes"] for k in catalogue.KINDS}  # bytes a whole file of each kind has


def dos_line(text):
    return (text + "\r\n").encode("shift_jis")


def linux(program, args, cwd):
    r = subprocess.run([os.path.join(linux_build, program)] + args, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                       capture_output=True)
    return r.returncode, r.stdout + r.stderr


def dosbox_conf(folder, machine, commands):
    conf = os.path.join(os.path.dirname(folder), f"{os.path.basename(folder)}-{machine}.conf")
    with open(conf, "w") as f:
        f.write(f"""[sdl]
output=surface
[render]
scaler=none
aspect=false
frameskip=0
[cpu]
cycles=max
[mixer]
nosound=true
[dosbox]
machine={machine}
captures={os.path.join(folder, "CAPTURE")}
[autoexec]
mount c "{folder}"
c:
{commands}
exit
""")
    return conf


def status_lines(name):
    """Batch lines that append the last ERRORLEVEL (0, 1 or 255) to NAME. DOSBox opens a redirection
    even when the IF is false, so every line appends, and only a true one writes."""
    return (f"IF ERRORLEVEL 255 ECHO 255>>{name}\r\n"
            f"IF NOT ERRORLEVEL 255 IF ERRORLEVEL 1 ECHO 1>>{name}\r\n"
            f"IF NOT ERRORLEVEL 1 ECHO 0>>{name}\r\n")


def read_statuses(path):
    return [int(line) for line in open(path).read().split()] if os.path.exists(path) else []


# --- the converters ------------------------------------------------------------------------------

def cut_files(folder, card, suffix):
    """The card cut at 0 and 7 bytes, in the pixel area, in the palette table, and whole."""
    data = open(card, "rb").read()
    full = FULL[suffix]
    cuts = {}
    for i, size in enumerate((0, 7, 5000, full - 9, full)):
        name = f"CUT{i}.SC{suffix}"
        open(os.path.join(folder, name), "wb").write(data[:size])
        cuts[name] = size
    return cuts


def check_converters(work):
    folder = os.path.join(work, "conv")
    os.mkdir(folder)
    for src, name in SAMPLES.items():
        shutil.copy(os.path.join(samples, src), os.path.join(folder, name))
    converters = catalogue.CONVERTERS  # (program, kind, to)
    for _, kind, _ in converters:
        card = os.path.join(folder, f"CARD.{kind}")
        subprocess.run([os.path.join(linux_build, "make_testcard"), kind[-1], card], check=True)
    cases = []  # (program, args)
    inputs = sorted(os.listdir(folder))
    for name in inputs:
        cases += [(program, [name, "O%d.%s" % (len(cases), to)])
                  for program, to in catalogue.converters_of(catalogue.kind_of(name))]
    for program, kind, _ in converters:
        suffix = kind[-1]
        cut_dir = os.path.join(folder, f"C{suffix}")
        os.mkdir(cut_dir)
        for name in cut_files(cut_dir, os.path.join(folder, f"CARD.SC{suffix}"), suffix):
            cases.append((program, [f"C{suffix}\\{name}", "O%d.BMP" % len(cases)]))
    os.mkdir(os.path.join(folder, "FOLDER"))
    same_file = set()  # cases whose output is the input under another spelling: refused, whatever Linux makes of it
    for program, kind, _ in converters:
        sample = "IMAGE01." + kind
        cases += [(program, []), (program, ["NONE.SC5", "X.BMP"]), (program, ["FOLDER", "X.BMP"]),
                  (program, [sample]), (program, [sample, "NOPATH\\X.BMP"])]
        for spelling in (sample, ".\\" + sample, "C:\\" + sample, sample.lower(), "FOLDER\\..\\" + sample):
            same_file.add(len(cases))
            cases.append((program, [sample, spelling]))
        # An earlier output, replaced whole.
        open(os.path.join(folder, f"OLD{program[0]}.BMP"), "wb").write(b"an earlier output")
        cases.append((program, [sample, f"OLD{program[0]}.BMP"]))
    batch = "".join(f"{program} {' '.join(args)} > T{i}.TXT\r\n" + status_lines("STATUS.TXT")
                    for i, (program, args) in enumerate(cases))
    open(os.path.join(folder, "RUN.BAT"), "wb").write(batch.encode())
    for program, _, _ in converters:
        shutil.copy(os.path.join(dos_build, program + ".COM"), folder)
    before = {name: open(os.path.join(folder, name), "rb").read() for name in os.listdir(folder)
              if os.path.isfile(os.path.join(folder, name))}
    # The same cases on Linux, in a copy of the folder (backslashes as slashes).
    reference = os.path.join(work, "conv-linux")
    shutil.copytree(folder, reference)
    expected = [(1, dos_line("ファイルがオープンできません")) if i in same_file else
                linux(program, [a.replace("\\", "/") for a in args], reference) for i, (program, args) in enumerate(cases)]
    r = subprocess.run(["dosbox", "-conf", dosbox_conf(folder, "svga_s3", "CALL RUN.BAT")], env=env,
                       capture_output=True, timeout=300)
    statuses = read_statuses(os.path.join(folder, "STATUS.TXT"))
    if len(statuses) != len(cases):
        fail(f"DOSBox ran {len(statuses)} of {len(cases)} conversions (status {r.returncode}): {r.stderr[-500:]!r}")
        return
    def differences(indexes, statuses):
        found = {}
        for n, i in enumerate(indexes):
            (program, args), (status, text) = cases[i], expected[i]
            dos_text = open(os.path.join(folder, f"T{i}.TXT"), "rb").read()
            out = args[1] if len(args) > 1 and args[1].startswith("OLD") else f"O{i}.BMP"
            same_bmp = (os.path.exists(os.path.join(folder, out)) == os.path.exists(os.path.join(reference, out)) and
                        (not os.path.exists(os.path.join(reference, out)) or
                         open(os.path.join(folder, out), "rb").read() == open(os.path.join(reference, out), "rb").read()))
            if statuses[n] != status or dos_text != text or not same_bmp:
                found[i] = (f"{program} {' '.join(args)}: DOS {statuses[n]} {dos_text!r}, Linux {status} {text!r}, "
                            f"BMP the same {same_bmp}")
        return found

    wrong = differences(range(len(cases)), statuses)
    # A case that differs is run once more, in a DOSBox of its own. This DOSBox has been seen, in about
    # one session in four, to give one conversion of this batch (the thirtieth) 80 zero bytes in its
    # picture, where the same run alone, 180 such runs in a row, and this batch in another order did
    # not. Twice wrong is wrong.
    again = sorted(wrong)
    if again and len(again) <= 2:
        for i in again:
            program, args = cases[i]
            if args[1:2] and args[1].startswith("OLD"):
                open(os.path.join(folder, args[1]), "wb").write(b"an earlier output")
        open(os.path.join(folder, "RUN.BAT"), "wb").write("".join(
            f"{cases[i][0]} {' '.join(cases[i][1])} > T{i}.TXT\r\n" + status_lines("AGAIN.TXT") for i in again).encode())
        subprocess.run(["dosbox", "-conf", dosbox_conf(folder, "svga_s3", "CALL RUN.BAT")], env=env,
                       capture_output=True, timeout=300)
        wrong = differences(again, read_statuses(os.path.join(folder, "AGAIN.TXT")) + [None] * len(again))
        before["RUN.BAT"] = open(os.path.join(folder, "RUN.BAT"), "rb").read()
        before["AGAIN.TXT"] = b""
    wrong = list(wrong.values())
    changed = [name for name, data in before.items()
               if name not in ("RUN.BAT", "AGAIN.TXT") and open(os.path.join(folder, name), "rb").read() != data
               and not name.startswith("OLD")]
    made = {f"T{i}.TXT" for i in range(len(cases))} | {f"O{i}.BMP" for i in range(len(cases))} | {"STATUS.TXT"}
    left = [n for n in os.listdir(folder) if os.path.isfile(os.path.join(folder, n)) and n not in set(before) | made]
    if wrong or changed or left:
        fail(f"the converters in DOSBox: {len(wrong)} of {len(cases)} differ: {wrong[:5]}; inputs changed "
             f"{changed}; left beside them {left}")
    else:
        ok(f"the converters in DOSBox: {len(cases)} runs give the Linux build's BMPs, texts and statuses"
           f"{f' ({len(again)} only when run again)' if again else ''}, "
           "the inputs intact, nothing left beside them")


# --- kalve ---------------------------------------------------------------------------------------

def five_six_five(image):
    return bytes(b & m for i, b in enumerate(image.tobytes()) for m in ((0xF8, 0xFC, 0xF8)[i % 3],))


class Session:
    """One DOSBox running a batch of kalve runs, each followed by a PAUSE at the prompt."""

    def __init__(self, folder, machine, runs):
        self.folder, self.capture = folder, os.path.join(folder, "CAPTURE")
        os.makedirs(self.capture, exist_ok=True)
        batch = "".join(f"KALVE {run}\r\n" + status_lines("KSTATUS.TXT") + "PAUSE\r\n" for run in runs)
        open(os.path.join(folder, "VIEWS.BAT"), "wb").write(batch.encode())
        self.proc = subprocess.Popen(["dosbox", "-conf", dosbox_conf(folder, machine, "CALL VIEWS.BAT")], env=env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.window = None
        deadline = time.time() + 30
        while time.time() < deadline and not self.window:
            r = subprocess.run(["xdotool", "search", "--pid", str(self.proc.pid)], capture_output=True, text=True)
            self.window = r.stdout.split()[0] if r.stdout.split() else None
            time.sleep(0.05)

    def key(self, key):
        subprocess.run(["xdotool", "key", "--window", self.window, key], capture_output=True)

    def grab(self):
        """DOSBox's own capture of the emulated frame."""
        before = set(glob.glob(os.path.join(self.capture, "*.png")))
        self.key("ctrl+F5")
        deadline = time.time() + 5
        while time.time() < deadline:
            new = set(glob.glob(os.path.join(self.capture, "*.png"))) - before
            if new:
                path = new.pop()
                time.sleep(0.05)  # written whole
                try:
                    return Image.open(path).convert("RGB")
                except OSError:
                    continue
            time.sleep(0.02)
        return None

    def wait_for(self, matches, seconds=20):
        deadline = time.time() + seconds
        last = None
        while time.time() < deadline:
            last = self.grab()
            if last is not None and matches(last):
                return True, last
            time.sleep(0.1)
        return False, last

    def end(self):
        try:
            self.proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        return read_statuses(os.path.join(self.folder, "KSTATUS.TXT"))


def check_views(work, machine):
    folder = os.path.join(work, f"views-{machine}")
    os.mkdir(folder)
    for src, name in SAMPLES.items():
        shutil.copy(os.path.join(samples, src), os.path.join(folder, name))
    for suffix in "578":
        subprocess.run([os.path.join(linux_build, "make_testcard"), suffix, os.path.join(folder, f"CARD.SC{suffix}")],
                       check=True)
    cuts = {}
    for suffix in "578":
        data = open(os.path.join(folder, f"CARD.SC{suffix}"), "rb").read()
        for size in (7, 5000, FULL[suffix] - 9):
            name = f"K{suffix}_{len(cuts)}.SC{suffix}"
            open(os.path.join(folder, name), "wb").write(data[:size])
            cuts[name] = size
    os.mkdir(os.path.join(folder, "WILD"))
    shutil.copy(os.path.join(samples, "IMAGE03.SC5"), os.path.join(folder, "WILD", "ONLY.SC5"))
    shutil.copy(os.path.join(dos_build, "KALVE.COM"), folder)
    runs = []
    for name in sorted(os.listdir(folder)):
        runs += [(name, option) for _, option in catalogue.views_of(catalogue.kind_of(name))]
    runs.append(("WILD\\*.SC5", "-5"))
    expected = []
    for name, option in runs:
        shot = os.path.join(work, "expected.png")
        if os.path.exists(shot):
            os.remove(shot)
        source = os.path.join(folder, "WILD", "ONLY.SC5") if name.startswith("WILD") else os.path.join(folder, name)
        subprocess.run([os.path.join(linux_build, "kalve"), source, option], env=dict(env, DOSV_SNAPSHOT=shot),
                       stdin=subprocess.DEVNULL, check=True, capture_output=True)
        expected.append(Image.open(shot).convert("RGB"))

    exact = machine != "vgaonly"

    def same(captured, snapshot):
        if captured.size == (2 * snapshot.width, 2 * snapshot.height):  # a 320x200 frame, doubled
            captured = captured.resize(snapshot.size, Image.NEAREST)
        if captured.size != snapshot.size:
            return False
        return captured.tobytes() == snapshot.tobytes() if exact else five_six_five(captured) == five_six_five(snapshot)

    session = Session(folder, machine, [f"{name} {option}" for name, option in runs])
    if not session.window:
        fail(f"{machine}: no DOSBox window")
        session.proc.kill()
        return
    wrong, not_text = [], []
    started = time.time()
    for (name, option), picture in zip(runs, expected):
        shown, last = session.wait_for(lambda image: same(image, picture))
        if not shown:
            wrong.append(f"{name} {option}")
            if last is not None:
                last.save(os.path.join(work, f"{machine}-{len(wrong)}.png"))
            if len(wrong) == 3:  # the rest would take as long to fail
                break
        session.key("space")  # ends the key wait
        # Back at the prompt, at the PAUSE: the text screen of mode 03h, 400 lines.
        back, _ = session.wait_for(lambda image: image.size in ((640, 400), (720, 400)), seconds=10)
        if not back:
            not_text.append(f"{name} {option}")
        session.key("space")  # past the PAUSE
    statuses = session.end()
    seconds = time.time() - started
    if wrong or not_text or statuses != [0] * len(runs):
        fail(f"kalve in DOSBox ({machine}): {len(wrong)} of {len(runs)} screens differ {wrong[:6]}; "
             f"not back in text mode {not_text[:6]}; statuses {statuses}")
    else:
        ok(f"kalve in DOSBox ({machine}): {len(runs)} views, the wildcard among them, each the Linux snapshot"
           f"{'' if exact else ' at 5-6-5'}, text mode after the key, status 0 ({seconds:.0f} s)")


with tempfile.TemporaryDirectory() as work:
    check_converters(work)
    check_views(work, "svga_s3")
    check_views(work, "vgaonly")

finish()
