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
from checks import fail, failures, finish, in_a_work_folder, ok, passes

kind = sys.argv[1]
other, linux, samples = (os.path.abspath(p) for p in sys.argv[2:5])
SC5, SC8 = catalogue.sample("SC5"), catalogue.sample("SC8")  # a SCREEN 5 and a SCREEN 8 sample
FIVES = catalogue.samples_of("SC5")[:3]  # three SCREEN 5 samples, SC5 first


def other_program(program):
    if kind == "node":
        return ["node", "--no-experimental-fetch", os.path.join(other, program + ".js")]
    return ["wine", os.path.join(other, program + ".exe")]


env = {k: v for k, v in os.environ.items() if not k.startswith("DOSV_")}
env["DOSV_DISPLAY"] = "none"
env["WINEDEBUG"] = "-all"


def run(argv, cwd, snapshot=None):
    r = subprocess.run(argv, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True, timeout=120,
                       env=dict(env, DOSV_SNAPSHOT=snapshot) if snapshot else env)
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
        if catalogue.kind_of(name):
            inputs[name] = open(os.path.join(samples, name), "rb").read()
    for mode in (5, 7, 8):
        card = os.path.join(work, f"card.sc{mode}")
        subprocess.run([os.path.join(linux, "make_testcard"), str(mode), card], check=True)
        inputs[f"CARD.SC{mode}"] = open(card, "rb").read()
    for size in (0, 3, 7, 100, 13575, 27143):  # empty, a short header, rows cut, the palette cut
        inputs[f"CUT{size}.SC5"] = inputs[SC5][:size]
        inputs[f"CUT{size}.SC8"] = inputs[SC8][:size]
    for side in ("linux", "other"):
        os.makedirs(os.path.join(work, side))
        for name, data in inputs.items():
            open(os.path.join(work, side, name), "wb").write(data)

    runs = []
    for name in inputs:  # every converter and view of the file's kind
        file_kind = catalogue.kind_of(name)  # not the build's kind
        runs += [(program, [name, "OUT." + to], ["OUT." + to]) for program, to in catalogue.converters_of(file_kind)]
        runs += [(program, [name, option], []) for program, option in catalogue.views_of(file_kind)]
    runs += [  # the texts: usage, a missing file, the same file twice, a folder, a missing output folder
        ("kalve", [], []), ("kalve", ["NO.SC5", "-5"], []), ("kalve", [SC5, "-x"], []),
        ("VELDRAN", [], []), ("VELDRAN", ["NO.SC5", "OUT.BMP"], ["OUT.BMP"]),
        ("VELDRAN", [SC5, SC5], [SC5]), ("VELDRAN", [SC5, "."], []),
        ("VELDRAN", [SC5, "no/such/OUT.BMP"], []), ("MORVISK", [], []),
        ("MORVISK", [SC8, "./" + SC8], [SC8]),
        ("VELDRAN", [SC5, "/dev/full"], []), ("MORVISK", [SC8, "/dev/full"], []),  # a full disk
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
        user_files_kept(work, inputs)
        patterns_expanded(work, inputs)


def earlier_output_replaced(work):
    """An earlier output takes the new BMP whole, with nothing left beside it."""
    folder = os.path.join(work, "replaced")
    os.mkdir(folder)
    shutil.copy(os.path.join(samples, SC8), folder)
    expected = subprocess.run([os.path.join(linux, "MORVISK"), os.path.join(folder, SC8), "/dev/stdout"],
                              env=env, stdin=subprocess.DEVNULL, capture_output=True).stdout
    open(os.path.join(folder, "OUT.BMP"), "wb").write(b"an earlier output")
    status = run(other_program("MORVISK") + [SC8, "OUT.BMP"], folder)[0]
    left = sorted(os.listdir(folder))
    if status != 0 or open(os.path.join(folder, "OUT.BMP"), "rb").read() != expected or left != [SC8,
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
    os.link(os.path.join(folder, SC5), os.path.join(folder, "HARD.SC5"))
    os.symlink(SC5, os.path.join(folder, "SOFT.SC5"))
    refusal = run([os.path.join(linux, "VELDRAN"), SC5, SC5], os.path.join(work, "linux"))
    for spelling in (".\\" + SC5, SC5.lower(), "Z:" + os.path.join(folder, SC5).replace("/", "\\"),
                     "HARD.SC5", "SOFT.SC5"):
        got = run(other_program("VELDRAN") + [SC5, spelling], folder)
        intact = open(os.path.join(folder, SC5), "rb").read() == inputs[SC5]
        if got != refusal or not intact:
            failures.append(spelling)
            print(f"FAIL VELDRAN {SC5} {spelling}: {got}, input intact {intact}")
        else:
            passes.append(spelling)
            print(f"ok VELDRAN {SC5} {spelling}: refused as on Linux (status {got[0]}), the input intact")
        open(os.path.join(folder, SC5), "wb").write(inputs[SC5])


def user_files_kept(work, inputs):
    """What Windows' names do to the user's files, as Linux's do: a screen image file is never
    replaced (the output refused as a missing folder is, the snapshot with its line), more words
    than a converter takes change nothing, a symbolic link's target takes the new file and the link
    stays a link, paths past MAX_PATH are taken, and of a hard-linked output the name gets the BMP
    while the other name keeps the old bytes."""
    folder = os.path.join(work, "kept")
    os.mkdir(folder)

    def put(name, data):
        os.makedirs(os.path.dirname(os.path.join(folder, name)), exist_ok=True)
        open(os.path.join(folder, name), "wb").write(data)

    def bytes_of(name):
        return open(os.path.join(folder, name), "rb").read()

    put("IN.SC5", inputs[SC5])
    bmp = run([os.path.join(linux, "VELDRAN"), "IN.SC5", "/dev/stdout"], folder)[1]
    cannot_open = run([os.path.join(linux, "VELDRAN"), "IN.SC5", "no/such/OUT.BMP"], folder)
    run([os.path.join(linux, "kalve"), "IN.SC5", "-5"], folder, snapshot="LINUX.PNG")
    png = bytes_of("LINUX.PNG")
    os.remove(os.path.join(folder, "LINUX.PNG"))
    veldran, kalve = other_program("VELDRAN"), other_program("kalve")

    # An output that holds a screen image (a BSAVE identifier and 7 bytes at least) is refused.
    another = inputs[FIVES[1]]  # a screen image file that is not the input
    for old, refused in ((another, True), (b"\xfe" + bytes(6), True), (b"\xfe" + bytes(5), False)):
        put("OUT.BMP", old)
        got = run(veldran + ["IN.SC5", "OUT.BMP"], folder)
        left = sorted(os.listdir(folder))
        what = f"VELDRAN IN.SC5 OUT.BMP over {len(old)} bytes {old[:2]!r}"
        kept = got == cannot_open and bytes_of("OUT.BMP") == old
        if kept if refused else got[0] == 0 and bytes_of("OUT.BMP") == bmp:
            ok(f"{what}: {'refused as a missing folder is, the file kept' if refused else 'replaced'}")
        else:
            fail(f"{what}: {got}, the file {'kept' if bytes_of('OUT.BMP') == old else 'changed'}, in the folder {left}")
        os.remove(os.path.join(folder, "OUT.BMP"))
    put("SHOT.PNG", another)
    line = b"DOSV_SNAPSHOT: no snapshot is written to SHOT.PNG: it is a screen image file, and is left as it is"
    status, _, said = run(kalve + ["IN.SC5", "-5"], folder, snapshot="SHOT.PNG")
    if status == 0 and line in said and bytes_of("SHOT.PNG") == another:
        ok("a snapshot over a screen image file: its line, the file kept")
    else:
        fail(f"a snapshot over a screen image file: status {status}, {said!r}, "
             f"the file {'kept' if bytes_of('SHOT.PNG') == another else 'changed'}")
    os.remove(os.path.join(folder, "SHOT.PNG"))

    # A pattern that matched three files: the usage, status 1, and none of them changed.
    names = FIVES
    for name in names:
        put(name, inputs[name])
    usage = run([os.path.join(linux, "VELDRAN")] + names, folder)
    got = run(veldran + names, folder)
    if usage[0] == 1 and got == usage and all(bytes_of(n) == inputs[n] for n in names):
        ok("VELDRAN with three screen files: the usage, status 1, no file changed")
    else:
        fail(f"VELDRAN with three screen files: {got} against Linux's {usage}, "
             f"changed {[n for n in names if bytes_of(n) != inputs[n]]}")
    for name in names:
        os.remove(os.path.join(folder, name))

    # Symbolic links (unix ones inside wine's drive: wine makes no Windows ones) lead to the file written.
    for program, new, shot in ((veldran + ["IN.SC5", "LINK.BMP"], bmp, None),
                               (kalve + ["IN.SC5", "-5"], png, "LINK.BMP")):
        put("to/TARGET", b"an earlier file")
        os.symlink("to/TARGET", os.path.join(folder, "LINK.BMP"))
        status = run(program, folder, snapshot=shot)[0]
        link = os.path.islink(os.path.join(folder, "LINK.BMP")) and os.readlink(os.path.join(folder, "LINK.BMP"))
        left = sorted(os.listdir(folder)) + sorted(os.listdir(os.path.join(folder, "to")))
        what = "a snapshot to a symbolic link" if shot else "VELDRAN IN.SC5 LINK.BMP (a symbolic link)"
        written = bytes_of("to/TARGET") == new
        if status == 0 and link == "to/TARGET" and written and left == ["IN.SC5", "LINK.BMP", "to", "TARGET"]:
            ok(f"{what}: its target written, the link kept")
        else:
            fail(f"{what}: status {status}, the link {link!r}, the target "
                 f"{'written' if written else 'not written'}, in the folders {left}")
        shutil.rmtree(os.path.join(folder, "to"))
        os.remove(os.path.join(folder, "LINK.BMP"))

    # Past MAX_PATH: the input by a relative name, the output (over an earlier one) and the snapshot by
    # absolute ones.
    deep = "/".join(["d" * 50] * 6)
    put(deep + "/IN.SC5", inputs[SC5])
    put(deep + "/OUT.BMP", b"an earlier output")
    whole = os.path.join(folder, deep)
    got = run(veldran + [deep + "/IN.SC5", whole + "/OUT.BMP"], folder)
    status = run(kalve + [deep + "/IN.SC5", "-5"], folder, snapshot=whole + "/SHOT.PNG")[0]
    left = sorted(os.listdir(whole))
    if (got[0] == 0 and status == 0 and left == ["IN.SC5", "OUT.BMP", "SHOT.PNG"]
            and bytes_of(deep + "/OUT.BMP") == bmp and bytes_of(deep + "/SHOT.PNG") == png):
        ok(f"names of {len(whole) + 8} characters: the input read, the output and the snapshot written")
    else:
        fail(f"names of {len(whole) + 8} characters: VELDRAN {got}, kalve status {status}, in the folder {left}")
    shutil.rmtree(os.path.join(folder, deep.split("/")[0]))

    # A hard-linked output: the name gets the new file, the other name keeps the old one.
    put("OUT.BMP", b"an earlier output")
    os.link(os.path.join(folder, "OUT.BMP"), os.path.join(folder, "OTHER.BMP"))
    got = run(veldran + ["IN.SC5", "OUT.BMP"], folder)
    if got[0] == 0 and bytes_of("OUT.BMP") == bmp and bytes_of("OTHER.BMP") == b"an earlier output":
        ok("a hard-linked output: the name gets the BMP, the other name keeps the old bytes")
    else:
        fail(f"a hard-linked output: {got}, the name {'has' if bytes_of('OUT.BMP') == bmp else 'lacks'} the BMP, the "
             f"other name {'keeps' if bytes_of('OTHER.BMP') == b'an earlier output' else 'lost'} the old bytes")

    # Paths past MAX_PATH taken by the system's own calls too, where it allows them (wine has no limit).
    for program in ("kalve", "VELDRAN", "MORVISK"):
        exe = open(os.path.join(other, program + ".exe"), "rb").read()
        manifest = b"<ws2:longPathAware>true</ws2:longPathAware>" in exe
        (ok if manifest else fail)(f"{program}.exe {'has' if manifest else 'lacks'} a manifest that is long path aware")


def patterns_expanded(work, inputs):
    """A word with * or ? is replaced by the files it names, as DOS's start-up does it: plain files
    only (no folder, no hidden file), any case, each with the pattern's folder before it, in the order
    of their names; a pattern that names none stays as it is. Each run under wine gives what the Linux
    build gives for the words the rule expects (the shell's, with the Linux build's "/"): the same
    status, texts and files after it, snapshots and outputs included."""
    first, second, third = (inputs[name] for name in FIVES)
    layout = {"PIC01.SC5": first, "PIC03.SC5": second, "PICX.SC5": third, "A.SC5": second,
              "B.BMP": b"an earlier output", "sub/PIC01.SC5": first, "PIC09.SC5": first, ".PIC09.SC5": second,
              "DIR9.SC5/KEEP": b""}

    def expected_words(args, folder):
        import fnmatch
        words = []
        for word in args:
            cut = max(word.rfind("\\"), word.rfind("/"), word.rfind(":")) + 1
            where = os.path.join(folder, word[:cut].replace("\\", "/"))
            named = sorted(name for name in os.listdir(where) if not name.startswith(".")  # wine's hidden files
                           and os.path.isfile(os.path.join(where, name))
                           and fnmatch.fnmatchcase(name.upper(), word[cut:].upper())) if "*" in word or "?" in word else []
            words += [(word[:cut] + name).replace("\\", "/") for name in named] or [word]
        return words

    def files_after(folder):
        return {os.path.relpath(os.path.join(top, name), folder): open(os.path.join(top, name), "rb").read()
                for top, _, names in os.walk(folder) for name in names}

    cases = [  # the program and its words: what each shows
        ("kalve", ["*1.sc5", "-5"]),  # one file, named in lower case: shown
        ("kalve", ["PIC0?.SC5", "-5"]),  # the first of three opened, the second no option: the usage
        ("VELDRAN", ["*.SC5"]),  # five screen files: the usage, status 1, none changed
        ("VELDRAN", ["?.*"]),  # A.SC5 then B.BMP, in the order of their names: B.BMP written
        ("VELDRAN", ["*9.SC5", "OUT.BMP"]),  # not the hidden file nor the folder: PIC09.SC5 converted
        ("VELDRAN", ["sub\\*1.SC5", "OUT.BMP"]),  # the pattern's folder before the name
        ("VELDRAN", ["sub/PIC0?.*", "OUT.BMP"]),  # the same with "/"
        ("VELDRAN", ["NONE*.SC5", "OUT.BMP"]),  # named none: the pattern itself, not found
    ]
    for program, args in cases:
        results = []
        for side in ("linux", "other"):
            folder = os.path.join(work, "patterns", side)
            shutil.rmtree(folder, ignore_errors=True)
            for name, data in layout.items():
                os.makedirs(os.path.dirname(os.path.join(folder, name)), exist_ok=True)
                open(os.path.join(folder, name), "wb").write(data)
            argv = ([os.path.join(linux, program)] + expected_words(args, folder) if side == "linux"
                    else other_program(program) + args)
            got = run(argv, folder, snapshot="SHOT.PNG" if program == "kalve" else None)
            results.append((got, files_after(folder)))
        what = " ".join([program] + args)
        (lin, lin_files), (win, win_files) = results
        changed = sorted(name for name in set(lin_files) | set(win_files) if lin_files.get(name) != win_files.get(name))
        if results[0] == results[1]:
            ok(f"{what}: as the Linux build with {' '.join(expected_words(args, os.path.join(work, 'patterns', 'linux')))}"
               f" (status {lin[0]})")
        else:
            fail(f"{what}: Linux {lin[0]} {lin[1][:60]!r} {lin[2][:60]!r}, wine {win[0]} {win[1][:60]!r} "
                 f"{win[2][:60]!r}, files that differ {changed}")


# --- node: the streams and links a program is given on Linux ------------------------------------------


def streams_and_links(work):
    """Under node as on Linux: a pipe (/dev/stdin) and a FIFO as the input; a FIFO, /dev/stdout as a pipe
    and /dev/stdout as a file the caller opened (written in place: the same file) as the output; and a
    hard-linked output (the name has the new BMP, its other name keeps the old bytes, nothing beside).
    Each converter, each case in a folder of its own on each build: the same status, texts and bytes
    as the Linux build's, and those the ones the case should give."""

    def finished(r):
        return r.returncode, r.stdout, r.stderr

    def release(path, flags):  # a FIFO's other end that is still waiting for the program, let go
        try:
            os.close(os.open(path, flags | os.O_NONBLOCK))
        except OSError:
            pass

    def pipe_in(argv, folder, sample, data):
        r = subprocess.run(argv + ["/dev/stdin", "OUT.BMP"], input=data, cwd=folder, capture_output=True,
                           env=env, timeout=120)
        return finished(r), read(folder, "OUT.BMP")

    def fifo_in(argv, folder, sample, data):
        fifo = os.path.join(folder, "IN.FIFO")
        os.mkfifo(fifo)
        writer = subprocess.Popen(["sh", "-c", 'cat "$1" > "$2"', "sh", os.path.join(folder, sample), fifo],
                                  stderr=subprocess.DEVNULL)
        got = run(argv + ["IN.FIFO", "OUT.BMP"], folder)
        release(fifo, os.O_RDONLY)
        writer.wait(timeout=30)
        return got, read(folder, "OUT.BMP")

    def fifo_out(argv, folder, sample, data):
        fifo = os.path.join(folder, "OUT.FIFO")
        os.mkfifo(fifo)
        reader = subprocess.Popen(["cat", fifo], stdout=subprocess.PIPE)
        got = run(argv + [sample, "OUT.FIFO"], folder)
        release(fifo, os.O_WRONLY)
        return got, reader.communicate(timeout=30)[0]

    def stdout_pipe(argv, folder, sample, data):
        status, out, err = run(argv + [sample, "/dev/stdout"], folder)
        return (status, b"", err), out

    def stdout_file(argv, folder, sample, data):
        path = os.path.join(folder, "OUT.BMP")
        with open(path, "wb") as out:  # as the shell's "> OUT.BMP"
            before = os.fstat(out.fileno()).st_ino
            r = subprocess.run(argv + [sample, "/dev/stdout"], cwd=folder, stdin=subprocess.DEVNULL, stdout=out,
                               stderr=subprocess.PIPE, env=env, timeout=120)
        return (r.returncode, b"", r.stderr), read(folder, "OUT.BMP"), os.stat(path).st_ino == before

    def hard_link(argv, folder, sample, data):
        open(os.path.join(folder, "OUT.BMP"), "wb").write(b"an earlier output")
        os.link(os.path.join(folder, "OUT.BMP"), os.path.join(folder, "OTHER.BMP"))
        got = run(argv + [sample, "OUT.BMP"], folder)
        return got, read(folder, "OUT.BMP"), read(folder, "OTHER.BMP"), sorted(os.listdir(folder))

    def read(folder, name):
        path = os.path.join(folder, name)
        return open(path, "rb").read() if os.path.exists(path) else None

    for program, file_kind, _ in catalogue.CONVERTERS:
        sample = catalogue.sample(file_kind)
        data = open(os.path.join(samples, sample), "rb").read()
        bmp = os.path.join(work, f"{program}.BMP")
        subprocess.run([os.path.join(linux, program), os.path.join(samples, sample), bmp], env=env,
                       stdin=subprocess.DEVNULL, check=True)
        bmp = open(bmp, "rb").read()
        done = (0, b"", b"")
        cases = [  # what it does, and what each build should give
            ("a pipe as the input", pipe_in, (done, bmp)),
            ("a FIFO as the input", fifo_in, (done, bmp)),
            ("a FIFO as the output", fifo_out, (done, bmp)),
            ("/dev/stdout a pipe", stdout_pipe, (done, bmp)),
            ("/dev/stdout a file, written in place", stdout_file, (done, bmp, True)),
            ("a hard-linked output", hard_link,
             (done, bmp, b"an earlier output", sorted(["OTHER.BMP", "OUT.BMP", sample]))),
        ]
        for what, case, want in cases:
            results = []
            for side, argv in (("linux", [os.path.join(linux, program)]), ("other", other_program(program))):
                folder = os.path.join(work, "streams", side, f"{program}-{case.__name__}")
                os.makedirs(folder)
                open(os.path.join(folder, sample), "wb").write(data)
                results.append(case(argv, folder, sample, data))
            if results != [want, want]:
                failures.append(f"{program} with {what}")
                print(f"FAIL {program} with {what}: Linux {shown(results[0])}, {kind} {shown(results[1])}, "
                      f"expected {shown(want)}")
            else:
                passes.append(f"{program} with {what}")
                print(f"ok {program} with {what} under {kind}: as on Linux, status 0, the BMP's {len(bmp)} bytes")


def shown(result):
    """A case's result, its files as their sizes."""
    return [f"{len(part)} bytes" if isinstance(part, bytes) and len(part) > 60 else
            shown(part) if isinstance(part, tuple) else part for part in result]


in_a_work_folder(main, f"dosv-{kind}-cli-", kind, env)
if kind == "node":
    in_a_work_folder(streams_and_links, "dosv-node-streams-")
finish()
