"""What a user's files keep when a converter's output or kalve's snapshot is put over them, tried on the
built programs (as root, as CI runs them; another user's cases as nobody):
- the input under a second name of its folder (a bind mount, bindfs), which the file system gives
  another identity: a screen image file, never replaced: the converters refuse it (status 1, the
  "cannot open" line), the snapshot says its own line; the input as it was;
- a regular file is never written in place: a writable output in a folder that may not be written,
  and another user's 0666 file in a sticky folder, are refused before any work (status 1; the
  snapshot's line) and kept byte for byte;
- a write past the file size limit (ulimit -f) is a failed write: status 255 and its one line, the
  earlier output as it was, nothing beside it (the snapshot: its one line), along both ways to the file
  beside the output (O_TMPFILE, and the named .dosv- file when O_TMPFILE is refused);
- twelve writers of a file of two names at once, 400 rounds: the output's name holds one whole BMP in
  every round, the other name the old file;
- the group of a file written over by a member of the group who is not its owner is kept, as its mode.

    files_kept_test.py BUILD_DIR SAMPLES_DIR
"""
import grp
import os
import re
import resource
import shutil
import stat
import subprocess
import sys
import tempfile

from checks import fail, finish, ok
from programs import CANNOT_OPEN, NOBODY, WRITE_FAILED, as_nobody, as_root, env
import catalogue

build, samples = (os.path.abspath(p) for p in sys.argv[1:3])
# LeakSanitizer cannot run under ptrace: a sanitized build is traced without it.
traced_env = dict(env, ASAN_OPTIONS=env.get("ASAN_OPTIONS", "") + ":detect_leaks=0")


class Tool:
    """A converter and its output, or kalve and its snapshot."""

    def __init__(self, name, program, sample, option=None):
        self.name, self.program, self.sample, self.option = name, os.path.join(build, program), sample, option
        self.snapshot = option is not None
        self.output = "picture.png" if self.snapshot else "picture.bmp"

    def run(self, source, output, cwd, prefix=(), env=env, **kwargs):
        if self.snapshot:
            argv, e = [self.program, source, self.option], dict(env, DOSV_SNAPSHOT=output)
        else:
            argv, e = [self.program, source, output], env
        return subprocess.run(list(prefix) + argv, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True, env=e,
                              timeout=60, **kwargs)

    def refused(self, r, because):
        """Whether a run refused its output: the converter's line and status 1, the snapshot's line."""
        if self.snapshot:
            return r.returncode == 0 and not r.stdout and re.fullmatch(
                rb"DOSV_SNAPSHOT: no snapshot is written to [^\n]*: " + because.encode() + rb", and is left as it is\n",
                r.stderr) is not None
        return r.returncode == 1 and r.stdout == CANNOT_OPEN and not r.stderr


SC5, OTHER_SC5 = catalogue.samples_of("SC5", samples)[:2]  # a picture, and another of the same kind
SC7, SC8 = catalogue.sample("SC7", samples), catalogue.sample("SC8", samples)
veldran = Tool("VELDRAN", "VELDRAN", SC5)
morvisk = Tool("MORVISK", "MORVISK", SC8)
kalve = Tool("kalve -5", "kalve", SC5, "-5")
TOOLS = [veldran, morvisk, kalve]


def read(path):
    return open(path, "rb").read()


def folder_with_input(top, name, tool, mode=0o755):
    folder = os.path.join(top, name)
    os.mkdir(folder)
    os.chmod(folder, mode)
    shutil.copy(os.path.join(samples, tool.sample), folder)
    return folder


def prepare(work):
    """Each tool's new output, an earlier one of another picture, and the number of its O_TMPFILE open among
    the opens of a run over an earlier output (refused, the run takes a named file beside it)."""
    folder = os.path.join(work, "reference")
    os.mkdir(folder)
    for name in (SC5, SC8, OTHER_SC5):
        shutil.copy(os.path.join(samples, name), folder)

    def output_of(tool, source):
        r = tool.run(source, tool.output, folder)
        if r.returncode or r.stdout or r.stderr:
            raise SystemExit(f"{tool.name} {source}: a clean run failed: {r}")
        return read(os.path.join(folder, tool.output))

    for tool in TOOLS:
        tool.new = output_of(tool, tool.sample)
    veldran.earlier, morvisk.earlier, kalve.earlier = morvisk.new, veldran.new, output_of(kalve, OTHER_SC5)
    log = os.path.join(work, "openat.log")
    for tool in TOOLS:
        open(os.path.join(folder, tool.output), "wb").write(tool.earlier)
        tool.run(tool.sample, tool.output, folder, ["strace", "-qq", "-o", log, "-e", "trace=openat"], env=traced_env)
        opens = [line for line in open(log) if line.startswith("openat(")]
        tool.tmpfile_call = next(i + 1 for i, line in enumerate(opens) if "O_TMPFILE" in line)
        prefix, e = route(tool, "named", log)
        tool.run(tool.sample, tool.output, folder, prefix, env=e)
        if not any("/.dosv-" in line and "O_EXCL" in line for line in open(log)):
            raise SystemExit(f"{tool.name}: O_TMPFILE refused, the run made no named file beside the output")


def route(tool, name, log="/dev/null"):
    """The command's prefix and environment that take a route to the file beside the output."""
    if name == "O_TMPFILE":
        return [], env
    return ["strace", "-qq", "-o", log, "-e", "trace=openat", "-e",
            f"inject=openat:error=EOPNOTSUPP:when={tool.tmpfile_call}"], traced_env


def report(what, failures):
    for failure in failures:
        fail(failure)
    if not failures:
        ok(what)


# --- a second name of the input's folder -------------------------------------------------------

def second_name_of_a_folder(work):
    source, alias = os.path.join(work, "pictures"), os.path.join(work, "alias")
    os.mkdir(source)
    os.mkdir(alias)
    for sample, name in ((SC8, "A.SC8"), (SC5, "A.SC5"), (SC7, "B.SC7")):
        shutil.copy(os.path.join(samples, sample), os.path.join(source, name))
    mounted = subprocess.run(["bindfs", source, alias], capture_output=True, text=True)
    if mounted.returncode:
        fail(f"bindfs could not mount a second name of a folder, so the input under it was not tried: "
             f"{mounted.stderr.strip()}")
        return
    failures = []
    try:
        a, b = os.stat(os.path.join(source, "A.SC8")), os.stat(os.path.join(alias, "A.SC8"))
        if (a.st_dev, a.st_ino) == (b.st_dev, b.st_ino):
            failures.append("bindfs gave the file the same identity under both names: not the case meant")
        before = {name: read(os.path.join(source, name)) for name in os.listdir(source)}
        for program, name in (("MORVISK", "A.SC8"), ("VELDRAN", "A.SC5")):
            r = subprocess.run([os.path.join(build, program), os.path.join(source, name), os.path.join(alias, name)],
                               stdin=subprocess.DEVNULL, capture_output=True, env=env, timeout=60)
            if r.returncode != 1 or r.stdout != CANNOT_OPEN or r.stderr:
                failures.append(f"{program} {name} onto the second name: status {r.returncode}, said "
                                f"{r.stdout!r} {r.stderr!r}")
        shot = os.path.join(alias, "B.SC7")
        r = subprocess.run([os.path.join(build, "kalve"), os.path.join(source, "B.SC7"), "-7"],
                           stdin=subprocess.DEVNULL, capture_output=True, env=dict(env, DOSV_SNAPSHOT=shot), timeout=60)
        said = f"DOSV_SNAPSHOT: no snapshot is written to {shot}: it is a screen image file, and is left as it is\n"
        if r.returncode or r.stdout or r.stderr != said.encode():
            failures.append(f"kalve B.SC7 -7, its snapshot onto the second name: status {r.returncode}, said "
                            f"{r.stdout!r} {r.stderr!r}")
        after = {name: read(os.path.join(source, name)) for name in os.listdir(source)}
        if after != before:
            failures.append(f"the pictures changed: {sorted(n for n in after if after[n] != before.get(n))}, "
                            f"the folder now {sorted(after)}")
    finally:
        if subprocess.run(["fusermount3", "-u", alias], capture_output=True).returncode:
            subprocess.run(["umount", alias], check=True)
    report("the input through a bind mount (bindfs): MORVISK and VELDRAN refuse it in their line, status 1; "
           "the snapshot says its line; every picture as it was", failures)


# --- no file beside the output -----------------------------------------------------------------

def no_room_beside(work):
    if not as_root("the runs as nobody in a folder it may not write, or a sticky one, are left out"):
        return
    top = os.path.join(work, "room")
    os.mkdir(top)
    os.chmod(top, 0o755)
    inputs = os.path.join(top, "inputs")
    os.mkdir(inputs)
    os.chmod(inputs, 0o755)
    for tool in TOOLS:
        shutil.copy(os.path.join(samples, tool.sample), inputs)
    # (what, the folder's mode, the earlier output's owner and mode)
    cases = [("a writable output in a folder nobody may not write", 0o755, NOBODY, 0o644),
             ("another user's 0666 file in a sticky folder", 0o1777, 1, 0o666)]
    failures = []
    for what, folder_mode, owner, mode in cases:
        for tool in TOOLS:
            folder = os.path.join(top, f"{len(os.listdir(top))}")
            os.mkdir(folder)
            os.chmod(folder, folder_mode)
            path = os.path.join(folder, tool.output)
            open(path, "wb").write(tool.earlier)
            os.chown(path, owner, owner)
            os.chmod(path, mode)
            before = os.stat(path)
            r = tool.run(os.path.join(inputs, tool.sample), tool.output, folder, **as_nobody)
            after = os.stat(path)
            if not tool.refused(r, "it may not be written"):
                failures.append(f"{tool.name}, {what}: status {r.returncode}, said {r.stdout!r} {r.stderr!r}")
            if read(path) != tool.earlier or (after.st_ino, after.st_mode, after.st_uid) != \
                    (before.st_ino, before.st_mode, before.st_uid):
                failures.append(f"{tool.name}, {what}: the earlier output changed")
            if os.listdir(folder) != [tool.output]:
                failures.append(f"{tool.name}, {what}: left beside it {os.listdir(folder)}")
    report("as nobody, a writable output in a folder it may not write, and another user's 0666 file in a "
           "sticky folder: refused before any work (status 1, the snapshot's line), kept byte for byte", failures)


# --- the file size limit -----------------------------------------------------------------------

def small_files():
    resource.setrlimit(resource.RLIMIT_FSIZE, (4096, 4096))


def file_size_limit(work):
    top = os.path.join(work, "limit")
    os.mkdir(top)
    failures = []
    for tool in TOOLS:
        for name in ("O_TMPFILE", "named"):
            folder = folder_with_input(top, f"{os.path.basename(tool.program)}-{name}", tool)
            path = os.path.join(folder, tool.output)
            open(path, "wb").write(tool.earlier)
            prefix, e = route(tool, name)
            r = tool.run(tool.sample, tool.output, folder, prefix, env=e, preexec_fn=small_files)
            if tool.snapshot:
                said = r.returncode == 0 and not r.stdout and re.fullmatch(
                    rb"DOSV_SNAPSHOT: the snapshot could not be written to picture.png: [^\n]*\n", r.stderr)
            else:
                said = r.returncode == 255 and not r.stdout and r.stderr == WRITE_FAILED
            what = f"{tool.name}, {name}, 4096 bytes at most"
            if not said:
                failures.append(f"{what}: status {r.returncode}, said {r.stdout!r} {r.stderr!r}")
            if read(path) != tool.earlier:
                failures.append(f"{what}: the earlier output changed ({os.path.getsize(path)} bytes)")
            if sorted(os.listdir(folder)) != sorted([tool.sample, tool.output]):
                failures.append(f"{what}: left beside it {os.listdir(folder)}")
    report("a file size limit below the output's size (ulimit -f): the converters' one write line and status "
           "255, the snapshot's one line; the earlier output as it was, nothing beside it, on both routes", failures)


# --- twelve writers of a file of two names -----------------------------------------------------

def twelve_writers(work):
    folder = os.path.join(work, "twelve")
    os.mkdir(folder)
    tools = [(veldran, morvisk)[i % 2] for i in range(12)]
    inputs = [read(os.path.join(samples, tool.sample)) for tool in tools]
    for i in range(12):
        os.mkfifo(os.path.join(folder, f"in{i}"))
    names = sorted([f"in{i}" for i in range(12)] + ["picture.bmp", "other.bmp"])
    output, other = os.path.join(folder, "picture.bmp"), os.path.join(folder, "other.bmp")
    earlier = b"the earlier file of two names\n"
    rounds, problems = 400, []
    for round_ in range(rounds):
        open(output, "wb").write(earlier)
        os.link(output, other)
        # Each waits for its input on a FIFO of its own, then all have it at once.
        procs = [subprocess.Popen([tool.program, f"in{i}", "picture.bmp"], cwd=folder, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
                 for i, tool in enumerate(tools)]
        fifos = [os.open(os.path.join(folder, f"in{i}"), os.O_WRONLY) for i in range(12)]
        for fifo, data in zip(fifos, inputs):
            os.write(fifo, data)
        for fifo in fifos:
            os.close(fifo)
        said = [p.communicate() for p in procs]
        if any(p.returncode for p in procs) or any(o or e for o, e in said):
            problems.append(f"statuses {[p.returncode for p in procs]}, said {set(o + e for o, e in said)}")
        if read(output) not in (veldran.new, morvisk.new):
            problems.append(f"the output's name holds no whole BMP of the two ({os.path.getsize(output)} bytes)")
        if read(other) != earlier or os.stat(other).st_nlink != 1:
            problems.append(f"the other name no longer holds the old file alone (links {os.stat(other).st_nlink})")
        if sorted(os.listdir(folder)) != names:
            problems.append(f"left beside it: {sorted(set(os.listdir(folder)) - set(names))}")
        if problems:
            fail(f"twelve writers of a file of two names, round {round_ + 1}: {'; '.join(problems)}")
            return
        os.remove(output)
        os.remove(other)
    ok(f"twelve writers of a file of two names at once, {rounds} rounds: the output's name holds one whole BMP of "
       "the two in every round, the other name the old file, nothing beside it")


# --- the group of a file replaced --------------------------------------------------------------

def group_kept(work):
    if not as_root("the group of a file written by a member of it is left out"):
        return
    try:
        group = grp.getgrnam("users").gr_gid
    except KeyError:
        group = 100
    top = os.path.join(work, "group")
    os.mkdir(top)
    os.chmod(top, 0o755)
    failures = []
    for tool in TOOLS:
        for name in ("O_TMPFILE", "named"):
            folder = folder_with_input(top, f"{os.path.basename(tool.program)}-{name}", tool)
            os.chown(folder, NOBODY, NOBODY)
            path = os.path.join(folder, tool.output)
            open(path, "wb").write(tool.earlier)
            os.chown(path, 1, group)  # daemon's, of the group nobody is made a member of
            os.chmod(path, 0o664)
            prefix, e = route(tool, name)
            r = tool.run(tool.sample, tool.output, folder, prefix, env=e, user=NOBODY, group=NOBODY,
                         extra_groups=[group])
            s = os.stat(path)
            what = f"{tool.name}, {name}"
            if r.returncode or r.stdout or r.stderr or read(path) == tool.earlier:
                failures.append(f"{what}: status {r.returncode}, said {r.stdout!r} {r.stderr!r}, "
                                f"replaced {read(path) != tool.earlier}")
            if (s.st_gid, stat.S_IMODE(s.st_mode)) != (group, 0o664):
                failures.append(f"{what}: the new file's group {s.st_gid} (was {group}), mode {stat.S_IMODE(s.st_mode):04o}")
    report("another user's file of group users, 0664, written by nobody as a member of users: the new file keeps "
           "the group and the mode", failures)


with tempfile.TemporaryDirectory() as work:
    os.chmod(work, 0o755)
    prepare(work)
    second_name_of_a_folder(work)
    no_room_beside(work)
    file_size_limit(work)
    twelve_writers(work)
    group_kept(work)

finish()
