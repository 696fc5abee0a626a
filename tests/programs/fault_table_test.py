"""Every way a run can be cut short, tried on the built programs, and what it must leave:
- a fault table: for VELDRAN, MORVISK and kalve's snapshot, every call of each family that a clean run
  makes (opens, stats and access checks, reads, writes, closes, descriptors, links and moves, modes and
  owners, removals) fails in turn (strace -e inject), over an earlier 0600 output, none, or a symbolic
  link to one, along both ways to the file beside the output: O_TMPFILE, and the named .dosv- file
  taken when O_TMPFILE is refused. The input never changes; the earlier output is as it was, or the
  whole new one with the earlier one's mode; nothing is left beside it; the status and its one line say
  which. A failed write, close or move of the file beside the output always fails the run, and a link
  that finds its name taken never does;
- the same table with the output naming the input under other spellings: the input never changes;
- fifty writers of one output at once;
- SIGINT, SIGTERM and SIGHUP at random moments of a conversion fed slowly through a FIFO, of a snapshot
  slowed down, and while the move into place fails: nothing left beside the output;
- a full file system (a small tmpfs, as root);
- long names, kept modes, a file of two names replaced at the name given, a file the user may not write
  (as nobody).
A loader that fails (status 127) is a run that never started: everything is as it was.

    fault_table_test.py BUILD_DIR SAMPLES_DIR
"""
import concurrent.futures
import io
import os
import random
import re
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
from collections import Counter

from PIL import Image
from checks import fail, finish, ok
from programs import CANNOT_OPEN, CLOSE_FAILED, NOT_FOUND, READ_FAILED, WRITE_FAILED, as_nobody, as_root, env
import catalogue

build, samples = (os.path.abspath(p) for p in sys.argv[1:3])
seed = int(os.environ.get("FAULT_TABLE_SEED", time.time_ns() % 1000000))
rng = random.Random(seed)
print(f"(random moments from seed {seed}: FAULT_TABLE_SEED={seed} repeats them)")
LOADER_FAILED = b"error while loading shared libraries"

# Each family: its calls, and the errors each is failed with.
FAMILIES = [
    ("opens", [("openat", ["EACCES", "EIO", "ENOSPC"])]),
    ("stats and access checks", [("newfstatat", ["EIO", "EACCES"]), ("faccessat2", ["EACCES", "EIO", "ENOSYS"]),
                                 ("faccessat", ["EACCES"]), ("readlink", ["EIO"]), ("readlinkat", ["EIO"])]),
    ("reads", [("read", ["EIO"])]),
    ("writes", [("write", ["ENOSPC", "EIO"])]),
    ("closes", [("close", ["EIO"])]),
    ("descriptors", [("dup", ["EMFILE"]), ("fcntl", ["EBADF"])]),
    ("links and moves", [("linkat", ["EEXIST", "EIO"]), ("rename", ["EIO", "EXDEV"]), ("renameat", ["EIO"]),
                         ("renameat2", ["EIO"])]),
    ("modes and owners", [("fchmod", ["EPERM"]), ("fchown", ["EPERM"])]),
    ("removals", [("unlink", ["EIO"]), ("unlinkat", ["EIO"])]),
]
CALLS = sorted({name for _, calls in FAMILIES for name, _ in calls})


def strace(log, calls, injections):
    return ["strace", "-f", "-qq", "-o", log, "-e", "trace=" + ",".join(calls)] + \
        [a for i in injections for a in ("-e", "inject=" + i)]


def call_lines(log, name):
    return [line for line in open(log) if re.match(rf"\d+\s+{name}\(", line)]


def fatal_calls(log):
    """The calls whose failure must keep the new bytes from the output's place, as (name, number): each
    write, dup and first close of the file beside the output, and each link or move."""
    fatal, seen, beside = set(), Counter(), set()
    for line in open(log):
        m = re.match(r"\d+\s+(\w+)\((\d*)", line)
        if not m:
            continue
        name, fd = m.groups()
        seen[name] += 1
        if name == "openat" and ("O_TMPFILE" in line or "O_EXCL" in line):
            beside |= set(re.findall(r"= (\d+)$", line.strip()))
        elif name in ("write", "dup", "close") and fd in beside:
            fatal.add((name, seen[name]))
            if name == "close":
                beside.discard(fd)
        elif name in ("linkat", "rename", "renameat", "renameat2"):
            fatal.add((name, seen[name]))
    return fatal


def counts_of(log):
    """How many times each call was made, by the process that made it most (injection counts per process)."""
    seen = Counter()
    for line in open(log):
        m = re.match(r"(\d+)\s+(\w+)\(", line)
        if m:
            seen[m.group(1), m.group(2)] += 1
    most = Counter()
    for (_, name), n in seen.items():
        most[name] = max(most[name], n)
    return most


class Tool:
    """A program and the one file it writes: a converter's output, or kalve's snapshot."""

    def __init__(self, name, program, sample, option=None):
        self.name, self.program, self.sample, self.option = name, os.path.join(build, program), sample, option
        self.snapshot = option is not None
        self.suffix = ".png" if self.snapshot else ".bmp"

    def command(self, source, output):
        if self.snapshot:
            return [self.program, source, self.option], dict(env, DOSV_SNAPSHOT=output)
        return [self.program, source, output], env

    def picture(self, path):
        """What a file shows: a BMP's bytes, a PNG's size and pixels; None for no file or no picture."""
        try:
            data = open(path, "rb").read()
        except OSError:
            return None
        if not self.snapshot:
            return data
        try:
            image = Image.open(io.BytesIO(data))
            return image.size, image.convert("RGB").tobytes()
        except Exception:
            return None

    def run(self, source, output, cwd, prefix=(), **kwargs):
        argv, e = self.command(source, output)
        return subprocess.run(list(prefix) + argv, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True, env=e,
                              timeout=60, **kwargs)

    def route(self, name, earlier=True):
        """The injections that take a route to the file beside the output, over an earlier file or none."""
        return [] if name == "O_TMPFILE" else [f"openat:error=EOPNOTSUPP:when={self.tmpfile_call[earlier]}"]


veldran = Tool("VELDRAN", "VELDRAN", catalogue.sample("SC5", samples))
morvisk = Tool("MORVISK", "MORVISK", catalogue.sample("SC8", samples))
kalve = Tool("kalve -5", "kalve", veldran.sample, "-5")
TOOLS = [veldran, morvisk, kalve]
ROUTES = ["O_TMPFILE", "named"]


def prepare(work):
    """Each tool's new picture, an earlier output of another picture, and its O_TMPFILE call's number onto
    no file and over an earlier one (which is first looked at: a screen image file is never replaced)."""
    folder = os.path.join(work, "reference")
    os.mkdir(folder)
    other = catalogue.samples_of("SC5", samples)[1]  # another picture of kalve's kind
    for name in (veldran.sample, morvisk.sample, other):
        shutil.copy(os.path.join(samples, name), folder)

    def output_of(tool, source, name):
        r = tool.run(source, name, folder)
        if r.returncode != 0 or r.stdout or r.stderr:
            raise SystemExit(f"{tool.name} {source}: a clean run failed: {r}")
        return open(os.path.join(folder, name), "rb").read()

    earlier = {veldran: output_of(morvisk, morvisk.sample, "m.bmp"),
               morvisk: output_of(veldran, veldran.sample, "v.bmp"), kalve: output_of(kalve, other, "k3.png")}
    for tool in TOOLS:
        tool.earlier = earlier[tool]
        tool.new_size = len(output_of(tool, tool.sample, "new" + tool.suffix))
        tool.new = tool.picture(os.path.join(folder, "new" + tool.suffix))
        log = os.path.join(work, "openat.log")
        tool.tmpfile_call = {}
        if os.path.exists(os.path.join(folder, "o" + tool.suffix)):
            os.remove(os.path.join(folder, "o" + tool.suffix))
        for there in (False, True):  # the first run makes the file the second finds
            tool.run(tool.sample, "o" + tool.suffix, folder, strace(log, ["openat"], []))
            lines = call_lines(log, "openat")
            tool.tmpfile_call[there] = next(i + 1 for i, line in enumerate(lines) if "O_TMPFILE" in line)
    # What kalve shows of a file its read failed in: the file cut at each 4 KiB read.
    data = open(os.path.join(samples, kalve.sample), "rb").read()
    kalve.cuts = set()
    for end in range(0, len(data) + 4096, 4096):
        open(os.path.join(folder, "cut"), "wb").write(data[:end])
        shot = os.path.join(folder, f"cut{end}.png")
        kalve.run("cut", shot, folder)
        kalve.cuts.add(kalve.picture(shot))


def tree(folder):
    """Every name under folder and what it is (a link with its target), links not followed."""
    found = {}
    for top, dirs, files in os.walk(folder):
        for name in dirs + files:
            path = os.path.join(top, name)
            mode = os.lstat(path).st_mode
            kind = "link to " + os.readlink(path) if stat.S_ISLNK(mode) else \
                "folder" if stat.S_ISDIR(mode) else "FIFO" if stat.S_ISFIFO(mode) else "file"
            found[os.path.relpath(path, folder)] = kind
    return found


def changes(before, after, may_appear=()):
    """What came or went between two trees: a file may_appear only where it is named."""
    came = sorted(set(after) - set(before) - set(may_appear))
    went = sorted(set(before) - set(after))
    changed = sorted(n for n in set(before) & set(after) if before[n] != after[n])
    return [f"left beside it: {came}"] * bool(came) + [f"gone: {went}"] * bool(went) + \
        [f"changed kind: {changed}"] * bool(changed)


def kalve_lines(err):
    """kalve's standard error read line by line: its lines by name, and whatever else it said."""
    said = []
    for text, name in ((NOT_FOUND, "not found"), (READ_FAILED, "read failed")):
        if text in err:
            err = err.replace(text, b"", 1)
            said.append(name)
    if re.fullmatch(rb"DOSV_SNAPSHOT: [^\n]*\n", err):
        said.append("snapshot")
        err = b""
    return said, err


# --- the fault table ---------------------------------------------------------------------------

class Staged:
    """A case's folder as made: the input, the name the tool writes to, and the tree."""

    def __init__(self, folder, tool, source, output, target, earlier):
        self.folder, self.tool, self.source, self.output, self.target = folder, tool, source, output, target
        self.input_bytes = open(os.path.join(folder, source), "rb").read()
        self.earlier = earlier  # the earlier output's bytes, None for no file
        self.tree = tree(folder)

    def state(self):
        return output_state(self.tool, os.path.join(self.folder, self.target), self.earlier)


def output_state(tool, path, earlier):
    """The output now: as it was ("earlier"), the new picture, kalve's picture of a cut file, or other."""
    raw = open(path, "rb").read() if os.path.lexists(path) else None
    if raw == earlier:
        return "earlier"
    picture = tool.picture(path)
    if picture is not None and picture == tool.new:
        return "new"
    if tool.snapshot and picture in tool.cuts:
        return "cut"
    return "other"


def stage_output(folder, tool, kind):
    """kind: an earlier output there, none, or a symbolic link to an earlier output."""
    os.makedirs(folder)
    shutil.copy(os.path.join(samples, tool.sample), folder)
    target = "picture" + tool.suffix
    output = "link" + tool.suffix if kind == "a link to an earlier output" else target
    if kind != "no earlier output":
        open(os.path.join(folder, target), "wb").write(tool.earlier)
        os.chmod(os.path.join(folder, target), 0o600)  # kept by the new output
    if output != target:
        os.symlink(target, os.path.join(folder, output))
    return Staged(folder, tool, tool.sample, output, target, None if kind == "no earlier output" else tool.earlier)


def judge_output(s, r, failed_call, must):
    """What is wrong with a run over an output of its own (an empty list: nothing). must: whether the
    failed call "fails" the run or the run "succeeds" all the same, when that is known."""
    problems = []
    if open(os.path.join(s.folder, s.source), "rb").read() != s.input_bytes:
        problems.append("the input changed")
    state = s.state()
    problems += changes(s.tree, tree(s.folder), [s.target] if state in ("new", "cut") else [])
    mode = stat.S_IMODE(os.stat(os.path.join(s.folder, s.target)).st_mode) if state != "earlier" else 0o600
    if s.earlier is not None and mode != 0o600:
        problems.append(f"the earlier output was 0600, the new one is {mode:04o}")
    if r.returncode == 127 and LOADER_FAILED in r.stderr:  # never started
        return problems + [f"the output is {state}"] * (state != "earlier")
    if must == "fails" and (r.returncode == 0 if not s.tool.snapshot else b"DOSV_SNAPSHOT: " not in r.stderr):
        problems.append(f"a failed {failed_call} of the file beside the output, yet the run went on as if whole: "
                        f"status {r.returncode}, said {r.stderr!r}")
    if must == "succeeds" and (r.returncode != 0 or r.stderr or state != "new"):
        problems.append(f"{failed_call} found its name taken, and the run ended with the output {state}: "
                        f"status {r.returncode}, said {r.stdout!r} {r.stderr!r}")
    if s.tool.snapshot:
        said, rest = kalve_lines(r.stderr)
        if r.returncode != 0 or r.stdout or rest:
            problems.append(f"status {r.returncode}, said {r.stdout!r} {r.stderr!r}")
        elif "not found" in said:
            if said != ["not found"] or state != "earlier":
                problems.append(f"input not found, yet said {said} and the snapshot is {state}")
        elif "snapshot" in said:
            if state != "earlier":
                problems.append(f"a snapshot that could not be written, yet it is {state}: {r.stderr!r}")
        elif "read failed" in said:
            if state not in ("cut", "new") and not (state == "earlier" and None in s.tool.cuts):
                problems.append(f"a failed read, and the snapshot is {state}")
        elif state != "new":
            problems.append(f"nothing said, and the snapshot is {state}")
        return problems
    if r.returncode == 0:
        if state != "new" or r.stdout or r.stderr:
            problems.append(f"status 0 with the output {state}, said {r.stdout!r} {r.stderr!r}")
    elif r.returncode == 1:
        if r.stdout not in (NOT_FOUND, CANNOT_OPEN) or r.stderr or state != "earlier":
            problems.append(f"status 1 with the output {state}, said {r.stdout!r} {r.stderr!r}")
    elif r.returncode == 255:
        out_of_memory = os.path.basename(s.tool.program).encode() + b": not enough memory for the emulated PC\n"
        lines = (READ_FAILED, WRITE_FAILED, CLOSE_FAILED, out_of_memory)
        if r.stdout or r.stderr not in lines or state != "earlier":
            problems.append(f"status 255 with the output {state}, said {r.stdout!r} {r.stderr!r}")
    else:
        problems.append(f"status {r.returncode}: {r.stderr[-200:]!r}")
    return problems


SPELLINGS = ["data/{in}", "./data/{in}", "data/../data/{in}", "data/hard{ext}", "data/link{ext}", "view/{in}"]


def stage_alias(folder, tool, spelling):
    """The input in data/, with a hard link, a symbolic link and a symbolically linked folder to it."""
    data = os.path.join(folder, "data")
    os.makedirs(data)
    ext = os.path.splitext(tool.sample)[1]
    shutil.copy(os.path.join(samples, tool.sample), data)
    os.link(os.path.join(data, tool.sample), os.path.join(data, "hard" + ext))
    os.symlink(tool.sample, os.path.join(data, "link" + ext))
    os.symlink("data", os.path.join(folder, "view"))
    output = spelling.format(**{"in": tool.sample, "ext": ext})
    return Staged(folder, tool, "data/" + tool.sample, output, output, None)


def judge_alias(s, r, failed_call, must):
    """A run whose output names its input: refused (in its line, unless the write of that line is what
    failed), and the input as it was."""
    problems = changes(s.tree, tree(s.folder))
    if open(os.path.join(s.folder, s.source), "rb").read() != s.input_bytes:
        problems.append("the input changed")
    if r.returncode == 127 and LOADER_FAILED in r.stderr:
        return problems
    if s.tool.snapshot:
        said, rest = kalve_lines(r.stderr)
        if r.returncode != 0 or r.stdout or rest:
            problems.append(f"status {r.returncode}, said {r.stdout!r} {r.stderr!r}")
    elif r.returncode != 1 or r.stdout not in (NOT_FOUND, CANNOT_OPEN) + (b"",) * (failed_call == "write") or \
            r.stderr:
        problems.append(f"status {r.returncode}, said {r.stdout!r} {r.stderr!r}: not refused")
    return problems


class Table:
    """The fault cases of one tool over one staging, along one route."""

    def __init__(self, title, tool, route, stage, judge, earlier=True):
        self.title, self.tool, self.route, self.stage, self.judge = title, tool, route, stage, judge
        self.earlier = earlier  # a file at the output's name

    def cases(self, work, number):
        folder = os.path.join(work, "count", str(number))
        s = self.stage(folder)
        log = os.path.join(work, "count", f"{number}.log")
        self.tool.run(s.source, s.output, folder, strace(log, CALLS, self.tool.route(self.route, self.earlier)))
        counts, fatal = counts_of(log), fatal_calls(log)
        opens = call_lines(log, "openat")
        beside = [line for line in opens if "O_TMPFILE" in line or "O_EXCL" in line]
        named = self.route == "named"
        if self.judge is judge_output and (not beside or ("INJECTED" in beside[0]) != named or
                                           any("/.dosv-" in line for line in beside) != named):
            fail(f"{self.title}: the clean run did not take its route: {beside}")
        moves = {name for name, _ in fatal}
        if self.judge is judge_output and not ({"write", "close"} <= moves and moves & {"linkat", "rename"}):
            fail(f"{self.title}: the clean run's writes, close and move of the file beside the output not found")
        shutil.rmtree(folder)
        k = self.tool.tmpfile_call[self.earlier]
        for family, calls in FAMILIES:
            for name, errors in calls:
                for n in range(1, counts[name] + 1):
                    if self.route == "named" and name == "openat":
                        # The opens before O_TMPFILE's are those of the other route. After it, a range
                        # from the one that takes this route: the named file's open fails, or finds its
                        # name taken and tries another.
                        if n > k:
                            yield family, name, f"openat:error=EIO:when={k}..{n}", [], 2, "fails"
                            yield family, name, f"openat:error=EEXIST:when={k}..{n}", [], 2, "succeeds"
                        continue
                    for error in errors:
                        # A link that finds its name taken takes another.
                        must = "succeeds" if name == "linkat" and error == "EEXIST" else \
                            "fails" if (name, n) in fatal else None
                        yield family, name, f"{name}:error={error}:when={n}", self.tool.route(self.route, self.earlier), 1, must


def run_case(work, number, table, family, name, injection, route, injected_at_least, must):
    folder = os.path.join(work, "cases", str(number))
    log = os.path.join(work, "cases", f"{number}.log")
    s = table.stage(folder)
    calls = sorted({name, "openat"})
    r = table.tool.run(s.source, s.output, folder, strace(log, calls, route + [injection]))
    problems = table.judge(s, r, name, must)
    if sum("(INJECTED)" in line for line in call_lines(log, name)) < injected_at_least:
        problems.append("the failure was never injected")
    shutil.rmtree(folder)
    os.remove(log)
    return table, family, injection, problems, (r.returncode, r.stdout + r.stderr)


def fault_tables(work):
    tables = []
    for tool in TOOLS:
        for route in ROUTES:
            for kind in ("an earlier output", "no earlier output", "a link to an earlier output"):
                tables.append(Table(f"{tool.name} over {kind}, {route}", tool, route,
                                    lambda f, tool=tool, kind=kind: stage_output(f, tool, kind), judge_output,
                                    kind != "no earlier output"))
        for spelling in SPELLINGS:
            shown = spelling.format(**{"in": tool.sample, "ext": os.path.splitext(tool.sample)[1]})
            tables.append(Table(f"{tool.name} onto its input as {shown}", tool, "O_TMPFILE",
                                lambda f, tool=tool, spelling=spelling: stage_alias(f, tool, spelling), judge_alias))
    for sub in ("count", "cases"):
        os.mkdir(os.path.join(work, sub))
    jobs = [(t, *case) for n, t in enumerate(tables) for case in t.cases(work, n)]
    started = time.time()
    results = {t: [] for t in tables}
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(2, os.cpu_count() or 2)) as pool:
        futures = [pool.submit(run_case, work, i, *job) for i, job in enumerate(jobs)]
        for f in concurrent.futures.as_completed(futures):
            t, family, injection, problems, outcome = f.result()
            results[t].append((family, injection, problems, outcome))
    print(f"({len(jobs)} injected runs in {time.time() - started:.1f} s)")
    for tool in TOOLS:
        for judge, what in ((judge_output, "over an earlier output, none or a link to one, both routes: "
                                           "each leaves what it must"),
                            (judge_alias, f"onto its input under {len(SPELLINGS)} spellings: the input as it was")):
            group = [t for t in tables if t.tool is tool and t.judge is judge]
            bad = 0
            for t in group:
                faults = [(injection, problems) for _, injection, problems, _ in results[t] if problems]
                bad += len(faults)
                for injection, problems in faults[:6]:
                    fail(f"{t.title}: inject={injection}: {'; '.join(problems)}")
                if len(faults) > 6:
                    fail(f"{t.title}: {len(faults) - 6} more like these")
            if not bad:
                runs = sum(len(results[t]) for t in group)
                families = sorted({family for t in group for family, _, _, _ in results[t]})
                ok(f"{tool.name}: {runs} failed calls ({', '.join(families)}) {what}")
    # The table has teeth: among its runs, every way a run may end.
    for tool in (veldran, morvisk):
        seen = {o for t in tables if t.tool is tool and t.judge is judge_output for _, _, _, o in results[t]}
        wanted = {(0, b""), (1, NOT_FOUND), (1, CANNOT_OPEN), (255, READ_FAILED), (255, WRITE_FAILED),
                  (255, CLOSE_FAILED)}
        if wanted - seen:
            fail(f"{tool.name}: the table never ended as {sorted(wanted - seen)}")
        else:
            ok(f"{tool.name}: the table ends in every status and line there is")
    said = set()
    for t in tables:
        if t.tool is kalve and t.judge is judge_output:
            said |= {w for _, _, _, (_, text) in results[t] for w in (kalve_lines(text)[0] if text else ["nothing"])}
    if said != {"nothing", "not found", "read failed", "snapshot"}:
        fail(f"kalve: the table only ever said {sorted(said)}")
    else:
        ok("kalve: the table ends with nothing said, the file not found, a failed read and a snapshot line")


# --- fifty writers at once ---------------------------------------------------------------------

def fifty_writers(work):
    folder = os.path.join(work, "fifty")
    os.mkdir(folder)
    before = tree(folder)
    wanted = (veldran.new, morvisk.new)
    for route, rounds in (("O_TMPFILE", 5), ("named", 3)):
        for round_ in range(rounds):  # the first round onto no file, the others onto the last one's
            if round_ == 0 and os.path.exists(os.path.join(folder, "shared.bmp")):
                os.remove(os.path.join(folder, "shared.bmp"))
            # Each waits for its input on a FIFO of its own, then all have it at once.
            tools = [(veldran, morvisk)[i % 2] for i in range(50)]
            for i in range(50):
                os.mkfifo(os.path.join(folder, f"in{i}"))
            procs = [subprocess.Popen(strace("/dev/null", ["openat"], tool.route(route, round_ > 0)) *
                                      (route == "named") +
                                      [tool.program, f"in{i}", "shared.bmp"], cwd=folder,
                                      stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
                     for i, tool in enumerate(tools)]
            fifos = [os.open(os.path.join(folder, f"in{i}"), os.O_WRONLY) for i in range(50)]
            for fifo, tool in zip(fifos, tools):
                os.write(fifo, open(os.path.join(samples, tool.sample), "rb").read())
            for fifo in fifos:
                os.close(fifo)
            said = [p.communicate() for p in procs]
            for i in range(50):
                os.remove(os.path.join(folder, f"in{i}"))
            left = changes(before, tree(folder), ["shared.bmp"])
            whole = open(os.path.join(folder, "shared.bmp"), "rb").read() in wanted
            statuses = Counter(p.returncode for p in procs)
            if left or not whole or statuses != Counter({0: 50}) or any(o or e for o, e in said):
                fail(f"fifty writers, {route}, round {round_ + 1}: whole {whole}, {left}, statuses {dict(statuses)}, "
                     f"said {set(o + e for o, e in said)}")
                break
        else:
            ok(f"fifty writers of one output at once, {route}, {rounds} rounds: each leaves one whole BMP of the two, "
               "all status 0, nothing beside it")


# --- signals -----------------------------------------------------------------------------------

def tracee(p, program):
    """The program strace runs, once it runs it (strace first starts a child or two of its own)."""
    deadline = time.time() + 20
    while time.time() < deadline and p.poll() is None:
        for child in open(f"/proc/{p.pid}/task/{p.pid}/children").read().split():
            try:
                if open(f"/proc/{child}/cmdline", "rb").read().split(b"\0")[0] == program.encode():
                    return int(child)
            except OSError:
                pass
        time.sleep(0.0005)
    raise RuntimeError("strace never ran the program")


def named_beside(folder):
    return [n for n in os.listdir(folder) if n.startswith(".dosv-")]


def signal_conversion(work, tool, route, sig, number):
    """The input fed through a FIFO a piece at a time, and a signal at a random moment."""
    folder = os.path.join(work, "signals", f"{number}")
    os.makedirs(folder)
    data = open(os.path.join(samples, tool.sample), "rb").read()
    open(os.path.join(folder, "picture.bmp"), "wb").write(tool.earlier)
    os.mkfifo(os.path.join(folder, "in.fifo"))
    before = tree(folder)
    argv, e = tool.command("in.fifo", "picture.bmp")
    p = subprocess.Popen(strace("/dev/null", ["openat"], tool.route(route)) + argv, cwd=folder,
                         stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=e)
    pid = tracee(p, argv[0])
    fifo, deadline = None, time.time() + 20
    while fifo is None and time.time() < deadline and p.poll() is None:  # the program has opened its input
        try:
            fifo = os.open(os.path.join(folder, "in.fifo"), os.O_WRONLY | os.O_NONBLOCK)
        except OSError:
            time.sleep(0.0005)
    if fifo is None:
        p.kill()
        return [f"the input was never opened: {p.communicate()}"], False
    seen = False
    try:
        cut = rng.randrange(len(data) + 1)
        for piece, more in ((data[:cut], cut < len(data)), (data[cut:], False)):
            os.write(fifo, piece)
            time.sleep(rng.uniform(0, 0.01))
            seen = seen or (more and bool(named_beside(folder)))  # while the input is still to come
            if rng.random() < 0.4:
                break
        time.sleep(rng.uniform(0, 0.003))
        os.kill(pid, sig)
        p.wait(timeout=20)
    except (ProcessLookupError, BrokenPipeError):  # done before the signal
        p.wait(timeout=20)
    finally:
        os.close(fifo)
    out, err = p.communicate()
    state = output_state(tool, os.path.join(folder, "picture.bmp"), tool.earlier)
    problems = changes(before, tree(folder))
    if p.returncode not in (0, -sig) or (p.returncode == 0 and state != "new") or state not in ("earlier", "new"):
        problems.append(f"status {p.returncode}, the output {state}, said {out!r} {err!r}")
    shutil.rmtree(folder)
    return problems, seen


def key_wait_snapshot(work, route, sig, number):
    """kalve's snapshot, its writes slowed down, and a signal while it is written or at the key wait after."""
    folder = os.path.join(work, "signals", f"shot{number}")
    os.makedirs(folder)
    shutil.copy(os.path.join(samples, kalve.sample), folder)
    open(os.path.join(folder, "picture.png"), "wb").write(kalve.earlier)
    before = tree(folder)
    argv, e = kalve.command(kalve.sample, "picture.png")
    slow = ["write:delay_enter=30000"] + kalve.route(route)
    p = subprocess.Popen(strace("/dev/null", ["openat", "write"], slow) + argv, cwd=folder, stdin=subprocess.PIPE,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=e)
    pid = tracee(p, argv[0])
    writing = False
    if number % 2 == 0:  # once the file beside it is there
        deadline = time.time() + 20
        while not writing and time.time() < deadline and p.poll() is None:
            if route == "named":
                writing = bool(named_beside(folder))
            else:
                try:
                    fds = os.listdir(f"/proc/{pid}/fd")
                    writing = any(os.readlink(f"/proc/{pid}/fd/{fd}").startswith(os.path.realpath(folder) + "/#")
                                  for fd in fds)
                except OSError:
                    pass
            time.sleep(0.001)
        time.sleep(rng.uniform(0, 0.09))
    else:
        time.sleep(rng.uniform(0, 0.15))
    os.kill(pid, sig)
    try:
        p.wait(timeout=20)  # stdin stays open: no key ends the wait
    except subprocess.TimeoutExpired:
        p.kill()
    out, err = p.communicate()
    state = output_state(kalve, os.path.join(folder, "picture.png"), kalve.earlier)
    problems = changes(before, tree(folder))
    if p.returncode != -sig or state not in ("earlier", "new"):
        problems.append(f"status {p.returncode}, the snapshot {state}, said {err!r}")
    if number % 2 == 0 and not writing:
        problems.append("the snapshot was never seen being written")
    shutil.rmtree(folder)
    return problems


def signal_during_failed_move(work, tool, route):
    """The move into place fails slowly, its signals held; a SIGTERM comes meanwhile."""
    folder = os.path.join(work, "signals", f"move-{os.path.basename(tool.program)}-{route}")
    os.makedirs(folder)
    shutil.copy(os.path.join(samples, tool.sample), folder)
    target = "picture" + tool.suffix
    open(os.path.join(folder, target), "wb").write(tool.earlier)
    before = tree(folder)
    argv, e = tool.command(tool.sample, target)
    slow = ["rename:error=EIO:delay_exit=400000"] + tool.route(route)
    p = subprocess.Popen(strace("/dev/null", ["openat", "rename"], slow) + argv, cwd=folder,
                         stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=e)
    pid = tracee(p, argv[0])
    held = 0
    deadline = time.time() + 20
    while held < 3 and time.time() < deadline and p.poll() is None:  # stopped in the move, the signals held
        try:
            status = open(f"/proc/{pid}/status").read()
        except OSError:
            break
        blocked = int(re.search(r"SigBlk:\s*(\w+)", status).group(1), 16)
        held = held + 1 if "tracing stop" in status and blocked >> (signal.SIGTERM - 1) & 1 else 0
        time.sleep(0.01)
    os.kill(pid, signal.SIGTERM)
    out, err = p.communicate(timeout=20)
    problems = changes(before, tree(folder))
    if held < 3:
        problems.append("the move was never seen under way")
    if p.returncode != -signal.SIGTERM or open(os.path.join(folder, target), "rb").read() != tool.earlier:
        problems.append(f"status {p.returncode}, said {out!r} {err!r}")
    shutil.rmtree(folder)
    return problems


def signals(work):
    os.mkdir(os.path.join(work, "signals"))
    number = 0
    for tool in (veldran, morvisk):
        for route in ROUTES:
            problems, seen = [], 0
            for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
                for _ in range(5):
                    number += 1
                    found, saw = signal_conversion(work, tool, route, sig, number)
                    problems += [f"{sig.name}: {p}" for p in found]
                    seen += saw
            if route == "named" and not seen:
                problems.append("the named file beside the output was never seen while the input came")
            if route == "O_TMPFILE" and seen:
                problems.append("a named file beside the output while O_TMPFILE was there to be had")
            if problems:
                fail(f"{tool.name}, {route}, signals while converting: {'; '.join(problems[:4])}")
            else:
                ok(f"{tool.name}, {route}: SIGINT, SIGTERM, SIGHUP at 15 random moments of a slow conversion "
                   f"leave the earlier output or the whole new one, nothing beside it")
    for route in ROUTES:
        problems = []
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            for _ in range(2):
                number += 1
                problems += [f"{sig.name}: {p}" for p in key_wait_snapshot(work, route, sig, number)]
        if problems:
            fail(f"kalve, {route}, signals while the snapshot is written: {'; '.join(problems[:4])}")
        else:
            ok(f"kalve, {route}: SIGINT, SIGTERM, SIGHUP while a slow snapshot is written or after: "
               "the earlier snapshot or the new one, nothing beside it")
    for tool in (veldran, kalve):
        for route in ROUTES:
            problems = signal_during_failed_move(work, tool, route)
            if problems:
                fail(f"{tool.name}, {route}: SIGTERM while the move into place fails: {'; '.join(problems)}")
            else:
                ok(f"{tool.name}, {route}: SIGTERM while the move into place fails: the earlier output, "
                   "nothing beside it")


# --- a full file system ------------------------------------------------------------------------

def report(what, failures, cases):
    """One line for a group of cases, or a line for each case that failed."""
    for failure in failures:
        fail(f"{what.split(':')[0]}: {failure}")
    if not failures:
        ok(f"{what} ({cases} cases)")


def full_file_system(work):
    if not as_root("no tmpfs of the test's own, the full file system is left out"):
        return
    mount = os.path.join(work, "full")
    os.mkdir(mount)
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=256k", "tmpfs", mount], capture_output=True).returncode:
        print("(tmpfs could not be mounted: the full file system is left out)")
        return
    source = os.path.join(work, "full-input")
    os.mkdir(source)
    failures = []
    # Free space short of the new output by more than a page, and by a page; and short of it beside a
    # file of two names, which both keep the earlier file.
    cases = [(veldran, 0, 1), (veldran, 8192, 1), (veldran, 20480, 1), (morvisk, 0, 1), (morvisk, 8192, 1),
             (morvisk, 49152, 1), (kalve, 0, 1), (kalve, 4096, 1), (morvisk, 8192, 2)]  # kalve -5: 6,935 bytes
    try:
        for tool, free, names in cases:
            for route in ROUTES:
                what = f"{tool.name}, {route}, {free} bytes free" + ", onto a file of two names" * (names == 2)
                failures += [f"{what}: {p}" for p in full_case(tool, route, free, names, mount, source)]
    finally:
        subprocess.run(["umount", mount], check=True)
    report("a full file system (tmpfs): the write or close line, the earlier output as it was, nothing beside it",
           failures, 2 * len(cases))


def full_case(tool, route, free, names, mount, source):
    for name in os.listdir(mount):
        os.remove(os.path.join(mount, name))
    shutil.copy(os.path.join(samples, tool.sample), source)
    target = "picture" + tool.suffix
    open(os.path.join(mount, target), "wb").write(tool.earlier)
    if names == 2:
        os.link(os.path.join(mount, target), os.path.join(mount, "other" + tool.suffix))
    filler = os.open(os.path.join(mount, "filler"), os.O_WRONLY | os.O_CREAT, 0o644)
    try:
        while True:
            os.write(filler, b"\0" * 4096)
    except OSError:
        pass
    os.ftruncate(filler, max(0, os.fstat(filler).st_size - free))
    os.close(filler)
    space = os.statvfs(mount)
    room = space.f_bavail * space.f_frsize
    before = tree(mount)
    r = tool.run(os.path.join(source, tool.sample), target, mount, strace("/dev/null", ["openat"], tool.route(route)))
    problems = changes(before, tree(mount))
    if room >= tool.new_size:
        problems.append(f"{room} bytes free: not the case meant")
    if open(os.path.join(mount, target), "rb").read() != tool.earlier:
        problems.append(f"the earlier output changed (now {os.path.getsize(os.path.join(mount, target))} bytes)")
    if names == 2 and open(os.path.join(mount, "other" + tool.suffix), "rb").read() != tool.earlier:
        problems.append("the other name of the earlier output changed")
    if tool.snapshot:
        if r.returncode or r.stdout or not re.fullmatch(rb"DOSV_SNAPSHOT: the snapshot could not be written [^\n]*\n",
                                                        r.stderr):
            problems.append(f"status {r.returncode}, said {r.stdout!r} {r.stderr!r}")
    elif r.returncode != 255 or r.stdout or r.stderr not in (WRITE_FAILED, CLOSE_FAILED):
        problems.append(f"status {r.returncode}, said {r.stdout!r} {r.stderr!r}")
    return problems


# --- names and modes ---------------------------------------------------------------------------

def names_and_modes(work):
    top = os.path.join(work, "names")
    os.mkdir(top)
    number = 0

    def folder_with_input(tool):
        nonlocal number
        number += 1
        folder = os.path.join(top, str(number))
        os.mkdir(folder)
        shutil.copy(os.path.join(samples, tool.sample), folder)
        return folder

    def run(tool, route, folder, name):
        """The problems of a run that must write name whole, and leave nothing else in folder."""
        earlier = os.path.lexists(os.path.join(folder, name))
        r = tool.run(tool.sample, name, folder, strace("/dev/null", ["openat"], tool.route(route, earlier)))
        problems = []
        if r.returncode or r.stdout or r.stderr or tool.picture(os.path.join(folder, name)) != tool.new:
            problems.append(f"status {r.returncode}, said {r.stdout!r} {r.stderr!r}, "
                            f"the file {output_state(tool, os.path.join(folder, name), tool.earlier)}")
        left = [n for n in os.listdir(folder) if n.startswith(".")]
        return problems + [f"left beside it: {left}"] * bool(left)

    # The longest names: 255 bytes for a converter's output, 250 for a snapshot.
    failures, cases = [], 0
    for tool, length in ((veldran, 255), (morvisk, 255), (kalve, 250)):
        name = "n" * (length - 4) + tool.suffix
        for route in ROUTES:
            for earlier in (False, True):
                cases += 1
                folder = folder_with_input(tool)
                if earlier:
                    open(os.path.join(folder, name), "wb").write(tool.earlier)
                failures += [f"{tool.name}, {route}, {length} bytes{', over an earlier file' * earlier}: {p}"
                             for p in run(tool, route, folder, name)]
    report("long names: 255 bytes for a converter's output, 250 for a snapshot, written whole", failures, cases)

    # The earlier file's permission bits stay.
    failures, cases = [], 0
    for tool in TOOLS:
        for route in ROUTES:
            for mode in (0o600, 0o664):
                cases += 1
                folder = folder_with_input(tool)
                path = os.path.join(folder, "picture" + tool.suffix)
                open(path, "wb").write(tool.earlier)
                os.chmod(path, mode)
                problems = run(tool, route, folder, "picture" + tool.suffix)
                kept = stat.S_IMODE(os.stat(path).st_mode)
                failures += [f"{tool.name}, {route}, {mode:04o}: {p}"
                             for p in problems + [f"now {kept:04o}"] * (kept != mode)]
    report("kept modes: a 0600 or 0664 file keeps its permission bits", failures, cases)

    # A file of two names: the name given gets the new picture, the other keeps the earlier file.
    failures, cases = [], 0
    for tool in TOOLS:
        for route in ROUTES:
            cases += 1
            folder = folder_with_input(tool)
            first, second = (os.path.join(folder, n + tool.suffix) for n in ("picture", "other"))
            open(first, "wb").write(tool.earlier)
            os.link(first, second)
            problems = run(tool, route, folder, "picture" + tool.suffix)
            if open(second, "rb").read() != tool.earlier:
                problems.append("the other name no longer shows the earlier picture")
            if os.stat(first).st_ino == os.stat(second).st_ino or os.stat(second).st_nlink != 1:
                problems.append("still one file of two names")
            failures += [f"{tool.name}, {route}: {p}" for p in problems]
    report("two names: the name given gets the new picture, the other keeps the earlier file", failures, cases)

    # A file the user may not write, in a folder anyone may write: refused in its line, untouched.
    if not as_root("the runs as nobody are left out"):
        return
    os.chmod(work, 0o755)
    os.chmod(top, 0o755)
    failures, cases = [], 0
    for tool in TOOLS:
        for owner, mode in ((0, 0o644), (65534, 0o444)):
            cases += 1
            folder = folder_with_input(tool)
            os.chmod(folder, 0o777)
            path = os.path.join(folder, "picture" + tool.suffix)
            open(path, "wb").write(tool.earlier)
            os.chown(path, owner, owner)
            os.chmod(path, mode)
            before = os.stat(path)
            r = tool.run(tool.sample, "picture" + tool.suffix, folder, **as_nobody)
            after = os.stat(path)
            if tool.snapshot:
                said = r.returncode == 0 and not r.stdout and r.stderr == (
                    b"DOSV_SNAPSHOT: no snapshot is written to picture.png: it may not be written, "
                    b"and is left as it is\n")
            else:
                said = r.returncode == 1 and r.stdout == CANNOT_OPEN and not r.stderr
            untouched = open(path, "rb").read() == tool.earlier and \
                (after.st_ino, after.st_mode, after.st_uid) == (before.st_ino, before.st_mode, before.st_uid)
            left = sorted(set(os.listdir(folder)) - {tool.sample, "picture" + tool.suffix})
            what = f"{tool.name}, a {mode:04o} file of {'root' if owner == 0 else 'its own'}"
            failures += [f"{what}: status {r.returncode}, said {r.stdout!r} {r.stderr!r}"] * (not said) + \
                [f"{what}: the file changed"] * (not untouched) + [f"{what}: left beside it {left}"] * bool(left)
    report("as nobody: a file it may not write, in a folder anyone may, is refused and left untouched",
           failures, cases)


with tempfile.TemporaryDirectory() as work:
    prepare(work)
    fault_tables(work)
    fifty_writers(work)
    signals(work)
    full_file_system(work)
    names_and_modes(work)

finish()
