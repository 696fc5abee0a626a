"""The DOS programs on a PC emulator, against the Linux build: DOSBox under the
caller's X display (tools/with-xvfb.sh), no sound.
- the converters on machine=svga_s3 (DOSBox's default), at a few fixed cycles values and at cycles=max,
  for every bundled sample, test cards and files cut at the header, in the pixel area, in the palette
  table and whole: the BMP byte for byte, the texts (redirected in a batch file) and the statuses
  (ERRORLEVEL) of every case, the usage, a missing file, a folder, a missing output, the input named
  again under other spellings and through a second drive letter, a pattern of three matches, an output
  pattern that matches none, an output that is a screen image file, an earlier output where no file can
  be made beside it; a case that differs fails;
- kalve, six views on samples, test cards and cut files, on machine=svga_s3 (the frame exact) and
  machine=vgaonly (5-6-5 colour), cycles=max: DOSBox's own capture at the key wait against the Linux
  snapshot, text mode back after the key, status 0; and a wildcard expanded by the start-up
  (`KALVE WILD\\*.SC5`).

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


def dosbox_conf(folder, machine, commands, cycles="max", mounts=""):
    conf = os.path.join(os.path.dirname(folder), f"{os.path.basename(folder)}-{machine}.conf")
    with open(conf, "w") as f:
        f.write(f"""[sdl]
output=surface
[render]
scaler=none
aspect=false
frameskip=0
[cpu]
cycles={cycles}
[mixer]
nosound=true
[dosbox]
machine={machine}
captures={os.path.join(folder, "CAPTURE")}
[autoexec]
mount c "{folder}"
{mounts}c:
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


# The converters' batch runs on the default machine at these fixed cycles values, where DOSBox is
# deterministic: at each of them the program without its wait for the vertical retrace after the mode
# set gives a conversion of this batch 80 wrong bytes (DOSBox 0.74's S3 machine copies display memory
# over offset 2000h while a frame begun in text mode is drawn), and once at cycles=max, as users run it.
# A case that differs fails: run again in a DOSBox of its own it would run first and never meet it.
SWEEP = [f"fixed {cycles}" for cycles in (43757, 45500, 72500, 101000, 123500, 144500, 162500, 187250)]
EARLIER = b"an earlier output"
CANNOT_OPEN = (1, dos_line("ファイルがオープンできません"))


def files_under(folder):
    """Every file under folder, by its path there, with its bytes."""
    found = {}
    for top, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(top, name)
            found[os.path.relpath(path, folder)] = open(path, "rb").read()
    return found


def as_root():
    """Whether this test runs as root: DOSBox then runs without the capabilities by which root writes
    in a folder that may not be written."""
    return os.geteuid() == 0


def prepare_converters(folder):
    """The folder of the converters' batch, and its cases: (program, args, output, refusal), where the
    output is the file whose bytes are compared with Linux's, and refusal the status and text the DOS
    build gives whatever Linux makes of the case, nothing changed (None: as Linux runs the same case)."""
    os.mkdir(folder)
    for src, name in SAMPLES.items():
        shutil.copy(os.path.join(samples, src), os.path.join(folder, name))
    converters = catalogue.CONVERTERS  # (program, kind, to)
    for _, kind, _ in converters:
        card = os.path.join(folder, f"CARD.{kind}")
        subprocess.run([os.path.join(linux_build, "make_testcard"), kind[-1], card], check=True)
    cases = []

    def add(program, args, output=None, refusal=None):
        cases.append((program, args, output if output else f"O{len(cases)}.BMP", refusal))

    for name in sorted(os.listdir(folder)):
        for program, to in catalogue.converters_of(catalogue.kind_of(name)):
            output = "O%d.%s" % (len(cases), to)
            add(program, [name, output], output)
    for program, kind, _ in converters:
        suffix = kind[-1]
        cut_dir = os.path.join(folder, f"C{suffix}")
        os.mkdir(cut_dir)
        for name in cut_files(cut_dir, os.path.join(folder, f"CARD.SC{suffix}"), suffix):
            add(program, [f"C{suffix}\\{name}", f"O{len(cases)}.BMP"])
    os.mkdir(os.path.join(folder, "FOLDER"))
    for program, kind, _ in converters:
        sample = "IMAGE01." + kind
        add(program, [])
        add(program, ["NONE.SC5", "X.BMP"])
        add(program, ["FOLDER", "X.BMP"])
        add(program, [sample])
        add(program, [sample, "NOPATH\\X.BMP"])
        # The input named again under other spellings: refused, whatever Linux makes of the spelling.
        for spelling in (sample, ".\\" + sample, "C:\\" + sample, sample.lower(), "FOLDER\\..\\" + sample):
            add(program, [sample, spelling], refusal=CANNOT_OPEN)
        # An earlier output, replaced whole.
        open(os.path.join(folder, f"OLD{program[0]}.BMP"), "wb").write(EARLIER)
        add(program, [sample, f"OLD{program[0]}.BMP"], f"OLD{program[0]}.BMP")

    # Three matches of a pattern: more words than an input and an output, the usage and nothing opened.
    pics = os.path.join(folder, "PICS")
    os.mkdir(pics)
    for name, src in (("A.SC5", "IMAGE01.SC5"), ("B.SC5", "IMAGE03.SC5"), ("C.SC5", "PALETTE.SC5"),
                      ("A.SC8", "IMAGE01.SC8")):
        shutil.copy(os.path.join(samples, src), os.path.join(pics, name))
    add("VELDRAN", ["PICS\\*.SC5", "OUT.BMP"], "OUT.BMP")
    # The input through a second drive letter (D: is PICS), a name whose canonical form is another: the
    # output would be a screen image file, and is refused.
    add("MORVISK", ["C:\\PICS\\A.SC8", "D:\\A.SC8"], refusal=CANNOT_OPEN)
    add("VELDRAN", ["C:\\PICS\\A.SC5", "D:\\A.SC5"], refusal=CANNOT_OPEN)
    # An output pattern that matches nothing: no file of that name is made.
    os.mkdir(os.path.join(folder, "EMPTY"))
    add("VELDRAN", ["IMAGE01.SC5", "EMPTY\\*.BMP"], refusal=CANNOT_OPEN)
    # A screen image file is 7 bytes and FEh at least: one is refused, a byte less or another first byte
    # is an earlier output, replaced.
    for name, first in (("FE7.BMP", b"\xFE" * 7), ("FE6.BMP", b"\xFE" * 6), ("ZERO7.BMP", b"\x00" * 7)):
        open(os.path.join(folder, name), "wb").write(first)
        add("MORVISK", ["IMAGE01.SC8", name], name, CANNOT_OPEN if name == "FE7.BMP" else None)
    # A writable earlier output where no file can be made beside it: a folder that may not be written,
    # and a folder so deep that DOSBox has no name of its own to give there (its paths end at 80 bytes).
    # Refused, the earlier output as it was.
    readonly = os.path.join(folder, "READONLY")
    deep = "\\".join(["DEEPPATH"] * 7 + ["DEEPPAT"])
    for where in (readonly, os.path.join(folder, *deep.split("\\"))):
        os.makedirs(where)
        open(os.path.join(where, "O.BMP"), "wb").write(EARLIER)
    add("VELDRAN", ["IMAGE01.SC5", "READONLY\\O.BMP"], refusal=CANNOT_OPEN)
    add("VELDRAN", ["IMAGE01.SC5", deep + "\\O.BMP"], refusal=CANNOT_OPEN)

    batch = "".join(f"{program} {' '.join(args)} > T{i}.TXT\r\n" + status_lines("STATUS.TXT")
                    for i, (program, args, _, _) in enumerate(cases))
    open(os.path.join(folder, "RUN.BAT"), "wb").write(batch.encode())
    for program, _, _ in converters:
        shutil.copy(os.path.join(dos_build, program + ".COM"), folder)
    return cases


def linux_args(args, cwd):
    """A DOS command line's words as a Linux shell gives them: slashes, and a pattern expanded."""
    words = []
    for arg in args:
        arg = arg.replace("\\", "/")
        matches = sorted(os.path.relpath(m, cwd) for m in glob.glob(os.path.join(cwd, arg))) if "*" in arg else []
        words += matches if matches else [arg]
    return words


def run_converters(template, cases, expected, cycles):
    """The batch in a DOSBox of its own (svga_s3) at cycles, in a copy of the template; what differs from
    expected, a (status, text, output's bytes or None) for each case."""
    folder = f"{template}-{cycles.replace(' ', '-')}"
    shutil.copytree(template, folder)
    before = files_under(folder)
    conf = dosbox_conf(folder, "svga_s3", "CALL RUN.BAT", cycles=cycles,
                       mounts=f'mount d "{os.path.join(folder, "PICS")}"\n')
    drop = ["setpriv", "--bounding-set=-all", "--inh-caps=-all"] if as_root() else []
    os.chmod(os.path.join(folder, "READONLY"), 0o555)
    try:
        r = subprocess.run(drop + ["dosbox", "-conf", conf], env=env, capture_output=True, timeout=300)
    finally:
        os.chmod(os.path.join(folder, "READONLY"), 0o755)  # for the clean-up
    statuses = read_statuses(os.path.join(folder, "STATUS.TXT"))
    if len(statuses) != len(cases):
        return [f"DOSBox ran {len(statuses)} of {len(cases)} conversions (status {r.returncode}): {r.stderr[-500:]!r}"]
    after = files_under(folder)
    wrong = []
    replaced = set()  # earlier outputs that a case replaced whole
    for i, ((program, args, output, refusal), (status, text, bmp)) in enumerate(zip(cases, expected)):
        dos_text = after.get(f"T{i}.TXT")
        same_bmp = after.get(output) == (before.get(output) if refusal else bmp)  # a refusal changes nothing
        if not refusal:
            replaced.add(output)
        if statuses[i] != status or dos_text != text or not same_bmp:
            wrong.append(f"{program} {' '.join(args)}: DOS {statuses[i]} {dos_text!r}, Linux {status} {text!r}, "
                         f"BMP as expected {same_bmp}")
    changed = [name for name, data in before.items() if name not in replaced and after.get(name) != data]
    made = {f"T{i}.TXT" for i in range(len(cases))} | {output for _, _, output, _ in cases} | {"STATUS.TXT"}
    left = sorted(set(after) - set(before) - made)
    if changed or left:
        wrong.insert(0, f"files changed {changed}; left beside them {left}")
    return wrong


def check_converters(work):
    template = os.path.join(work, "conv")
    cases = prepare_converters(template)
    # The same cases on Linux, in a copy of the folder.
    reference = os.path.join(work, "conv-linux")
    shutil.copytree(template, reference)
    expected = []
    for program, args, output, refusal in cases:
        path = os.path.join(reference, output)
        expected.append(refusal + (None,) if refusal else
                        linux(program, linux_args(args, reference), reference) +
                        (open(path, "rb").read() if os.path.exists(path) else None,))
    for cycles in SWEEP + ["max"]:
        started = time.time()
        wrong = run_converters(template, cases, expected, cycles)
        if wrong:
            fail(f"the converters in DOSBox (svga_s3, cycles={cycles}): {len(wrong)} of {len(cases)} differ: "
                 f"{wrong[:5]}")
        else:
            ok(f"the converters in DOSBox (svga_s3, cycles={cycles}): {len(cases)} runs give the Linux build's "
               f"BMPs, texts and statuses, the refusals their line, status 1 and nothing changed, the inputs "
               f"intact, nothing left beside them ({time.time() - started:.0f} s)")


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
