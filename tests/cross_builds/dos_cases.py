"""What the DOS build's tests on PC emulators share (DOSBox 0.74, dosbox_test.py; DOSBox-X,
dosbox_x_test.py): the converters' cases and their batch, the same cases on the Linux build, what a
DOS run gives against them, and kalve's views with their Linux snapshots.

setup(DOS_BUILD, LINUX_BUILD, SAMPLES_DIR) first.
"""
import glob
import os
import shutil
import subprocess

from PIL import Image
import catalogue
import programs

dos_build = linux_build = samples = None
env = dict(programs.env, SDL_AUDIODRIVER="dummy")


def setup(dos, linux_programs, samples_dir):
    global dos_build, linux_build, samples
    dos_build, linux_build, samples = dos, linux_programs, samples_dir


# Every bundled sample, by its 8.3 name, as DOS has them.
SAMPLES = {name: catalogue.dos_name(name) for kind in catalogue.KINDS
           for name in catalogue.samples_of(kind["extension"])}
SC5, SC8 = SAMPLES[catalogue.sample("SC5")], SAMPLES[catalogue.sample("SC8")]  # a sample of each, by its DOS name
FULL = {k["extension"][-1]: k["file_bytes"] for k in catalogue.KINDS}  # bytes a whole file of each kind has


def linux(program, args, cwd):
    r = subprocess.run([os.path.join(linux_build, program)] + args, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                       capture_output=True)
    return r.returncode, r.stdout + r.stderr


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


EARLIER = b"an earlier output"
CANNOT_OPEN = (1, programs.CANNOT_OPEN)


def files_under(folder):
    """Every file under folder, by its path there, with its bytes."""
    found = {}
    for top, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(top, name)
            found[os.path.relpath(path, folder)] = open(path, "rb").read()
    return found


def prepare_converters(folder, host_limits=True):
    """The folder of the converters' batch (RUN.BAT: every case), and its cases: (program, args, output,
    refusal), where the output is the file whose bytes are compared with Linux's, and refusal the status
    and text the DOS build gives whatever Linux makes of the case, nothing changed (None: as Linux runs
    the same case). Without host_limits (a disk in memory, that keeps no modes, and a DOS of longer
    paths), no folder that may not be written, and the deep folder's output is written as on Linux."""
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
        sample = SAMPLES[catalogue.sample(kind)]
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
    for name, src in zip(("A.SC5", "B.SC5", "C.SC5"), catalogue.samples_of("SC5")):
        shutil.copy(os.path.join(samples, src), os.path.join(pics, name))
    shutil.copy(os.path.join(samples, catalogue.sample("SC8")), os.path.join(pics, "A.SC8"))
    add("VELDRAN", ["PICS\\*.SC5", "OUT.BMP"], "OUT.BMP")
    # The input through a second drive letter (D: is PICS), a name whose canonical form is another: the
    # output would be a screen image file, and is refused.
    add("MORVISK", ["C:\\PICS\\A.SC8", "D:\\A.SC8"], refusal=CANNOT_OPEN)
    add("VELDRAN", ["C:\\PICS\\A.SC5", "D:\\A.SC5"], refusal=CANNOT_OPEN)
    # An output pattern that matches nothing: no file of that name is made.
    os.mkdir(os.path.join(folder, "EMPTY"))
    add("VELDRAN", [SC5, "EMPTY\\*.BMP"], refusal=CANNOT_OPEN)
    # A screen image file is 7 bytes and FEh at least: one is refused, a byte less or another first byte
    # is an earlier output, replaced.
    for name, first in (("FE7.BMP", b"\xFE" * 7), ("FE6.BMP", b"\xFE" * 6), ("ZERO7.BMP", b"\x00" * 7)):
        open(os.path.join(folder, name), "wb").write(first)
        add("MORVISK", [SC8, name], name, CANNOT_OPEN if name == "FE7.BMP" else None)
    # A writable earlier output where no file can be made beside it: a folder that may not be written,
    # and a folder so deep that DOS has no name of its own to give there (its paths end at 80 bytes).
    # Refused, the earlier output as it was.
    deep = "\\".join(["DEEPPATH"] * 7 + ["DEEPPAT"])
    for where in (["READONLY"] if host_limits else []) + [deep]:
        os.makedirs(os.path.join(folder, *where.split("\\")))
        open(os.path.join(folder, *where.split("\\"), "O.BMP"), "wb").write(EARLIER)
        output = where + "\\O.BMP"
        add("VELDRAN", [SC5, output], output.replace("\\", "/"), CANNOT_OPEN if host_limits else None)

    open(os.path.join(folder, "RUN.BAT"), "wb").write(converter_batch(cases, range(len(cases))))
    for program, _, _ in converters:
        shutil.copy(os.path.join(dos_build, program + ".COM"), folder)
    return cases


def converter_batch(cases, indexes):
    """The batch of the cases of these indexes: each one's text redirected to T(index).TXT and its status
    appended to STATUS.TXT."""
    return "".join(f"{cases[i][0]} {' '.join(cases[i][1])} > T{i}.TXT\r\n" + status_lines("STATUS.TXT")
                   for i in indexes).encode()


def linux_args(args, cwd):
    """A DOS command line's words as a Linux shell gives them: slashes, and a pattern expanded."""
    words = []
    for arg in args:
        arg = arg.replace("\\", "/")
        matches = sorted(os.path.relpath(m, cwd) for m in glob.glob(os.path.join(cwd, arg))) if "*" in arg else []
        words += matches if matches else [arg]
    return words




def expected_conversions(template, cases):
    """The cases on Linux, in a copy of the template: a (status, text, output's bytes or None) each."""
    reference = template + "-linux"
    shutil.copytree(template, reference)
    expected = []
    for program, args, output, refusal in cases:
        path = os.path.join(reference, output)
        expected.append(refusal + (None,) if refusal else
                        linux(program, linux_args(args, reference), reference) +
                        (open(path, "rb").read() if os.path.exists(path) else None,))
    return expected


def read_statuses_of(data):
    return [int(line) for line in (data or b"").decode().split()]


def differences(cases, expected, indexes, before, after, whole=True):
    """What the cases of these indexes, run in a batch over the files before, left differing from expected
    in the files after (by their paths, STATUS.TXT among them); whole, with the files the batch should not
    have changed or left (not so for a batch that an emulator's death cut short)."""
    statuses = read_statuses_of(after.get("STATUS.TXT"))
    if len(statuses) != len(indexes):
        return [f"{len(statuses)} of {len(indexes)} conversions ran"]
    wrong = []
    replaced = set()  # earlier outputs that a case replaced whole
    for i, dos_status in zip(indexes, statuses):
        (program, args, output, refusal), (status, text, bmp) = cases[i], expected[i]
        dos_text = after.get(f"T{i}.TXT")
        same_bmp = after.get(output) == (before.get(output) if refusal else bmp)  # a refusal changes nothing
        if not refusal:
            replaced.add(output)
        if dos_status != status or dos_text != text or not same_bmp:
            wrong.append(f"{program} {' '.join(args)}: DOS {dos_status} {dos_text!r}, Linux {status} {text!r}, "
                         f"BMP as expected {same_bmp}")
    changed = [name for name, data in before.items() if name not in replaced and after.get(name) != data]
    made = {f"T{i}.TXT" for i in indexes} | {cases[i][2] for i in indexes} | {"STATUS.TXT"}
    left = sorted(set(after) - set(before) - made)
    if whole and (changed or left):
        wrong.insert(0, f"files changed {changed}; left beside them {left}")
    return wrong


# --- kalve ---------------------------------------------------------------------------------------

def prepare_views(folder, work):
    """The folder of kalve's runs (samples, test cards, cut files, a wildcard), and the runs, each a
    (name, option), with the Linux snapshot of each."""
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
    shutil.copy(os.path.join(samples, catalogue.samples_of("SC5")[1]), os.path.join(folder, "WILD", "ONLY.SC5"))
    shutil.copy(os.path.join(dos_build, "KALVE.COM"), folder)
    runs = []
    for name in sorted(os.listdir(folder)):
        runs += [(name, option) for _, option in catalogue.views_of(catalogue.kind_of(name))]
    runs.append(("WILD\\*.SC5", "-5"))
    expected = []
    for name, option in runs:
        source = os.path.join(folder, "WILD", "ONLY.SC5") if name.startswith("WILD") else os.path.join(folder, name)
        expected.append(snapshot(source, option, work))
    return runs, expected


def snapshot(source, option, work):
    """The Linux build's view of the file with the option, as an image."""
    shot = os.path.join(work, "expected.png")
    if os.path.exists(shot):
        os.remove(shot)
    subprocess.run([os.path.join(linux_build, "kalve"), source, option], env=dict(env, DOSV_SNAPSHOT=shot),
                   stdin=subprocess.DEVNULL, check=True, capture_output=True)
    return Image.open(shot).convert("RGB")


def five_six_five(image):
    return bytes(b & m for i, b in enumerate(image.tobytes()) for m in ((0xF8, 0xFC, 0xF8)[i % 3],))


def same_screen(captured, snapshot, exact=True):
    """Whether an emulator's frame shows the snapshot: a 320x200 screen may come doubled; exact, or equal
    at 5-6-5 colour."""
    if captured.size == (2 * snapshot.width, 2 * snapshot.height):
        captured = captured.resize(snapshot.size, Image.NEAREST)
    if captured.size != snapshot.size:
        return False
    return captured.tobytes() == snapshot.tobytes() if exact else five_six_five(captured) == five_six_five(snapshot)
