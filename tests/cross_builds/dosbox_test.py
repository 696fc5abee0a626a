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
import dos_cases
from checks import fail, finish, ok
from dos_cases import env, files_under, read_statuses, status_lines

dos_cases.setup(*sys.argv[1:4])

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


# The converters' batch runs on the default machine at these fixed cycles values, where DOSBox is
# deterministic: at each of them the program without its wait for the vertical retrace after the mode
# set gives a conversion of this batch 80 wrong bytes (DOSBox 0.74's S3 machine copies display memory
# over offset 2000h while a frame begun in text mode is drawn), and once at cycles=max, as users run it.
# A case that differs fails: run again in a DOSBox of its own it would run first and never meet it.
SWEEP = [f"fixed {cycles}" for cycles in (43757, 45500, 72500, 101000, 123500, 144500, 162500, 187250)]
def as_root():
    """Whether this test runs as root: DOSBox then runs without the capabilities by which root writes
    in a folder that may not be written."""
    return os.geteuid() == 0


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
    return dos_cases.differences(cases, expected, range(len(cases)), before, files_under(folder))


def check_converters(work):
    template = os.path.join(work, "conv")
    cases = dos_cases.prepare_converters(template)
    expected = dos_cases.expected_conversions(template, cases)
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

    def wait_for(self, matches, seconds=60):  # a loaded machine slows DOSBox and its captures alike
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
    runs, expected = dos_cases.prepare_views(folder, work)
    exact = machine != "vgaonly"

    session = Session(folder, machine, [f"{name} {option}" for name, option in runs])
    if not session.window:
        fail(f"{machine}: no DOSBox window")
        session.proc.kill()
        return
    wrong, not_text = [], []
    started = time.time()
    for (name, option), picture in zip(runs, expected):
        shown, last = session.wait_for(lambda image: dos_cases.same_screen(image, picture, exact))
        if not shown:
            wrong.append(f"{name} {option}")
            if last is not None:
                last.save(os.path.join(work, f"{machine}-{len(wrong)}.png"))
            if len(wrong) == 3:  # the rest would take as long to fail
                break
        session.key("space")  # ends the key wait
        # Back at the prompt, at the PAUSE: the text screen of mode 03h, 400 lines.
        back, _ = session.wait_for(lambda image: image.size in ((640, 400), (720, 400)))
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
