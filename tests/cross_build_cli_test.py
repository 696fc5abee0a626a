"""Another build's programs (WebAssembly under node, or Windows under wine) against the Linux build's,
on the bundled samples, test cards and cut-off files: every output file byte for byte, and stdout,
stderr and status of every run (the viewer headless, its key wait at the end of the input), the
texts of the failures (a missing file, the same file twice, a folder, a missing output folder) and
the input intact.

    cross_build_cli_test.py node|wine BUILD_DIR LINUX_BUILD_DIR SAMPLES_DIR
"""
import os
import shutil
import subprocess
import sys
import catalogue
from checks import failures, finish, in_a_work_folder, passes

kind = sys.argv[1]
other, linux, samples = (os.path.abspath(p) for p in sys.argv[2:5])


def other_program(program):
    if kind == "node":
        return ["node", "--no-experimental-fetch", os.path.join(other, program + ".js")]
    return ["wine", os.path.join(other, program + ".exe")]


env = {k: v for k, v in os.environ.items() if not k.startswith("DOSV_")}
env["DOSV_DISPLAY"] = "none"
env["WINEDEBUG"] = "-all"


def run(argv, cwd):
    r = subprocess.run(argv, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True, env=env, timeout=120)
    return r.returncode, r.stdout, r.stderr


def compare(work, program, args, outputs=()):
    """The same run on both builds, each in a folder of its own holding the same files."""
    results = []
    for name, argv in (("linux", [os.path.join(linux, program)]), ("other", other_program(program))):
        folder = os.path.join(work, name)
        results.append((run(argv + args, folder), [open(os.path.join(folder, o), "rb").read()
                                                   if os.path.exists(os.path.join(folder, o)) else None
                                                   for o in outputs]))
        for o in outputs:
            if os.path.exists(os.path.join(folder, o)):
                os.remove(os.path.join(folder, o))
    return results[0] == results[1], results


def main(work):
    inputs = {}
    for name in sorted(os.listdir(samples)):
        if name.upper().endswith((".SC5", ".SC7", ".SC8")):
            inputs[name] = open(os.path.join(samples, name), "rb").read()
    for mode in (5, 7, 8):
        card = os.path.join(work, f"card.sc{mode}")
        subprocess.run([os.path.join(linux, "make_testcard"), str(mode), card], check=True)
        inputs[f"CARD.SC{mode}"] = open(card, "rb").read()
    for size in (0, 3, 7, 100, 13575, 27143):  # empty, a short header, rows cut, the palette cut
        inputs[f"CUT{size}.SC5"] = inputs["IMAGE01.SC5"][:size]
        inputs[f"CUT{size}.SC8"] = inputs["IMAGE01.SC8"][:size]
    for side in ("linux", "other"):
        os.makedirs(os.path.join(work, side))
        for name, data in inputs.items():
            open(os.path.join(work, side, name), "wb").write(data)

    runs = []
    for name in inputs:  # every converter and view of the file's kind
        kind = catalogue.kind_of(name)
        runs += [(program, [name, "OUT." + to], ["OUT." + to]) for program, to in catalogue.converters_of(kind)]
        runs += [(program, [name, option], []) for program, option in catalogue.views_of(kind)]
    runs += [  # the texts: usage, a missing file, the same file twice, a folder, a missing output folder
        ("kalve", [], []), ("kalve", ["NO.SC5", "-5"], []), ("kalve", ["IMAGE01.SC5", "-x"], []),
        ("VELDRAN", [], []), ("VELDRAN", ["NO.SC5", "OUT.BMP"], ["OUT.BMP"]),
        ("VELDRAN", ["IMAGE01.SC5", "IMAGE01.SC5"], ["IMAGE01.SC5"]), ("VELDRAN", ["IMAGE01.SC5", "."], []),
        ("VELDRAN", ["IMAGE01.SC5", "no/such/OUT.BMP"], []), ("MORVISK", [], []),
        ("MORVISK", ["IMAGE01.SC8", "./IMAGE01.SC8"], ["IMAGE01.SC8"]),
        ("VELDRAN", ["IMAGE01.SC5", "/dev/full"], []), ("MORVISK", ["IMAGE01.SC8", "/dev/full"], []),  # a full disk
        ("VELDRAN", [".", "OUT.BMP"], ["OUT.BMP"]), ("kalve", [".", "-5"], []),  # a folder as the input
    ]
    for program, args, outputs in runs:
        same, results = compare(work, program, args, outputs)
        what = " ".join([program] + args)
        if not same:
            (lin, lin_out), (wasm, wasm_out) = results
            failures.append(what)
            print(f"FAIL {what}: Linux {lin[0]} {lin[1][:60]!r} {lin[2][:60]!r}, {kind} {wasm[0]} {wasm[1][:60]!r} "
                  f"{wasm[2][:60]!r}, outputs {'same' if lin_out == wasm_out else 'differ'}")
        else:
            passes.append(what)
        for side in ("linux", "other"):  # the input is back as it was for the next run
            for name, data in inputs.items():
                open(os.path.join(work, side, name), "wb").write(data)
    print(f"ok {len(passes)} runs under {kind} give the Linux build's outputs, texts and statuses" if passes else "no runs")
    earlier_output_replaced(work)
    if kind == "wine":
        same_file_spellings(work, inputs)


def earlier_output_replaced(work):
    """An earlier output takes the new BMP whole, with nothing left beside it."""
    folder = os.path.join(work, "replaced")
    os.mkdir(folder)
    shutil.copy(os.path.join(samples, "IMAGE01.SC8"), folder)
    expected = subprocess.run([os.path.join(linux, "MORVISK"), os.path.join(folder, "IMAGE01.SC8"), "/dev/stdout"],
                              env=env, stdin=subprocess.DEVNULL, capture_output=True).stdout
    open(os.path.join(folder, "OUT.BMP"), "wb").write(b"an earlier output")
    status = run(other_program("MORVISK") + ["IMAGE01.SC8", "OUT.BMP"], folder)[0]
    left = sorted(os.listdir(folder))
    if status != 0 or open(os.path.join(folder, "OUT.BMP"), "rb").read() != expected or left != ["IMAGE01.SC8",
                                                                                                 "OUT.BMP"]:
        failures.append("earlier output")
        print(f"FAIL MORVISK over an earlier output under {kind}: status {status}, in the folder {left}")
    else:
        passes.append("earlier output")
        print(f"ok MORVISK over an earlier output under {kind}: the new BMP whole, nothing beside it")


def same_file_spellings(work, inputs):
    """Windows' other ways to name the input as the output (a backslash, another case, a drive path, a
    hard link, a symbolic link) are refused as the same name is on Linux, and the input is kept."""
    folder = os.path.join(work, "other")
    os.link(os.path.join(folder, "IMAGE01.SC5"), os.path.join(folder, "HARD.SC5"))
    os.symlink("IMAGE01.SC5", os.path.join(folder, "SOFT.SC5"))
    refusal = run([os.path.join(linux, "VELDRAN"), "IMAGE01.SC5", "IMAGE01.SC5"], os.path.join(work, "linux"))
    for spelling in (".\\IMAGE01.SC5", "image01.sc5", "Z:" + os.path.join(folder, "IMAGE01.SC5").replace("/", "\\"),
                     "HARD.SC5", "SOFT.SC5"):
        got = run(other_program("VELDRAN") + ["IMAGE01.SC5", spelling], folder)
        intact = open(os.path.join(folder, "IMAGE01.SC5"), "rb").read() == inputs["IMAGE01.SC5"]
        if got != refusal or not intact:
            failures.append(spelling)
            print(f"FAIL VELDRAN IMAGE01.SC5 {spelling}: {got}, input intact {intact}")
        else:
            passes.append(spelling)
            print(f"ok VELDRAN IMAGE01.SC5 {spelling}: refused as on Linux (status {got[0]}), the input intact")
        open(os.path.join(folder, "IMAGE01.SC5"), "wb").write(inputs["IMAGE01.SC5"])


in_a_work_folder(main, f"dosv-{kind}-cli-", kind, env)
finish()
