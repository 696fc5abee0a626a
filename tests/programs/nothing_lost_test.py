"""What must never be lost, tried on the built programs:
- a read that fails (EIO, injected with strace) ends the input for good: a converter says so in one
  line and fails with status 255, its earlier output as it was and nothing beside it; kalve ends its
  view there and says so after the key;
- a signal that ends the program (SIGINT, SIGTERM, SIGQUIT, SIGHUP, SIGUSR1, ...; SIGTSTP then SIGCONT)
  during the key wait, under dash in a terminal or with the picture on it, leaves the terminal as it
  was and the alternate screen left, and ends the program as the signal would; during a conversion it
  leaves no named part beside the output;
- kalve with little memory (ulimit -v) and the picture on its terminal ends after its key, status 0
  or the memory line, never a hang;
- DOSV_SNAPSHOT never replaces the program's own file, a FIFO, a folder or a device, follows a
  symbolic link, leaves a whole PNG when fifty runs write one name at once, and a failed write
  leaves no file behind and says so in one line.
In every case the input is intact.

    nothing_lost_test.py BUILD_DIR SAMPLES_DIR
"""
import fcntl
import hashlib
import os
import re
import resource
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import termios
import time

from PIL import Image
from checks import fail, finish, ok, until
from programs import READ_FAILED, env
import catalogue
from terminals import Terminal

build, samples = sys.argv[1:3]
kalve, veldran, morvisk = (os.path.join(build, p) for p in ("kalve", "VELDRAN", "MORVISK"))
SC5, OTHER_SC5 = catalogue.samples_of("SC5", samples)[:2]  # a picture, and another of the same kind
SC8 = catalogue.sample("SC8", samples)


def digest(path):
    return hashlib.sha256(open(path, "rb").read()).hexdigest()


def run(argv, **kwargs):
    return subprocess.run(argv, stdin=subprocess.DEVNULL, capture_output=True, env=kwargs.pop("env", env), **kwargs)


# --- a failed read -----------------------------------------------------------------------------

# LeakSanitizer cannot run under ptrace: a sanitized build is traced without it.
traced_env = dict(env, ASAN_OPTIONS=env.get("ASAN_OPTIONS", "") + ":detect_leaks=0")


def nth_input_read(argv, input_path, nth):
    """The number, among all the program's read calls, of its nth read of the input file."""
    log = os.path.join(work, "strace.log")
    subprocess.run(["strace", "-qq", "-e", "trace=read,openat", "-o", log] + argv, stdin=subprocess.DEVNULL,
                   capture_output=True, env=traced_env, check=True)
    input_fd, reads, seen = None, 0, 0
    for line in open(log):
        m = re.match(r'openat\(AT_FDCWD, "(.*)", .*\) = (\d+)', line)
        if m and m.group(1) == input_path:
            input_fd = int(m.group(2))
        m = re.match(r"read\((\d+),", line)
        if m:
            reads += 1
            if input_fd is not None and int(m.group(1)) == input_fd:
                seen += 1
                if seen == nth:
                    return reads
    return None


def with_eio(argv, read_number, env=env):
    return run(["strace", "-qq", "-o", "/dev/null", "-e", "trace=read",
                "-e", f"inject=read:error=EIO:when={read_number}"] + argv,
               env=dict(env, ASAN_OPTIONS=traced_env["ASAN_OPTIONS"]))


def check_converter_read_error(name, program, sample):
    folder = os.path.join(work, f"{name}.run")
    os.mkdir(folder)
    source = os.path.join(folder, "in")
    shutil.copy(os.path.join(samples, sample), source)
    before = digest(source)
    out = os.path.join(folder, "out.bmp")
    number = nth_input_read([program, source, out], source, 2)  # the second 4 KiB of the file fails
    open(out, "wb").write(b"the earlier output")
    r = with_eio([program, source, out], number)
    if r.returncode != 255:
        fail(f"{name} with a failed read: status {r.returncode}, expected 255")
    elif r.stdout or r.stderr != READ_FAILED:
        fail(f"{name} with a failed read printed {r.stdout!r} {r.stderr!r}")
    elif open(out, "rb").read() != b"the earlier output" or sorted(os.listdir(folder)) != ["in", "out.bmp"]:
        fail(f"{name} with a failed read: the earlier output changed, or {sorted(os.listdir(folder))} left")
    elif digest(source) != before:
        fail(f"{name}: the input changed")
    else:
        ok(f"{name}: a failed read says so in one line, status 255, the earlier output as it was")


def check_viewer_read_error(option, sample):
    source = os.path.join(work, f"view{option}.in")
    shutil.copy(os.path.join(samples, sample), source)
    shot, cut_shot = os.path.join(work, f"view{option}.png"), os.path.join(work, f"view{option}.cut.png")
    number = nth_input_read([kalve, source, option], source, 2)
    r = with_eio([kalve, source, option], number, env=dict(env, DOSV_SNAPSHOT=shot))
    cut = os.path.join(work, f"view{option}.cut")
    open(cut, "wb").write(open(source, "rb").read()[:4096])
    run([kalve, cut, option], env=dict(env, DOSV_SNAPSHOT=cut_shot))
    full_shot = os.path.join(work, f"view{option}.full.png")
    run([kalve, source, option], env=dict(env, DOSV_SNAPSHOT=full_shot))
    same = Image.open(shot).convert("RGB").tobytes() == Image.open(cut_shot).convert("RGB").tobytes()
    differs = Image.open(full_shot).convert("RGB").tobytes() != Image.open(cut_shot).convert("RGB").tobytes()
    if r.returncode != 0 or not same or not differs or r.stdout or r.stderr != READ_FAILED:
        fail(f"kalve {option} with a failed read: status {r.returncode}, screen as for the cut file {same}, "
             f"printed {r.stdout!r} {r.stderr!r}")
    else:
        ok(f"kalve {option}: the view ends at a failed read, the screen that of the cut file, one line")


# --- memory that cannot be had -----------------------------------------------------------------

def check_out_of_memory(name, program, sample):
    """Each of the first mappings refused in turn (ENOMEM): the loader's own end its own (127), an
    allocation of the program's or the PC's one line and status 255, never an abort."""
    folder = os.path.join(work, f"{name}.memory")
    os.mkdir(folder)
    out = os.path.join(folder, "out.bmp")
    line = f"{program}: not enough memory for the emulated PC\n".encode()
    said, wrong = 0, []
    for n in range(1, 25):
        open(out, "wb").write(b"the earlier output")
        r = run(["strace", "-qq", "-o", "/dev/null", "-e", "trace=mmap", "-e", f"inject=mmap:error=ENOMEM:when={n}",
                 program, os.path.join(samples, sample), out], env=traced_env)
        if r.returncode == 255:
            said += 1
            if r.stderr != line or r.stdout or open(out, "rb").read() != b"the earlier output":
                wrong.append((n, r.stdout, r.stderr))
        elif r.returncode in (-signal.SIGABRT, 134) or b"terminate called" in r.stderr:
            wrong.append((n, r.returncode, r.stderr))
    if wrong or not said:
        fail(f"{name} without memory: {wrong}, {said} runs said so")
    else:
        ok(f"{name}: an allocation that fails ends with one line and status 255 ({said} of 24 refusals)")


# --- signals during the key wait ---------------------------------------------------------------

def key_wait_in_terminal(extra_env=None):
    """kalve at its key wait under dash, on a terminal of its own: (process, terminal)."""
    terminal = Terminal()
    shot = os.path.join(work, "signal.png")
    if os.path.exists(shot):
        os.remove(shot)
    card = os.path.join(work, "signal.sc5")
    subprocess.run([os.path.join(build, "make_testcard"), "5", card], check=True)
    proc = subprocess.Popen(["dash", "-c", f'exec "{kalve}" "{card}" -5'], stdin=terminal.slave,
                            stdout=terminal.slave, stderr=terminal.slave,
                            env=dict(env, DOSV_SNAPSHOT=shot, **(extra_env or {})),
                            process_group=0)  # a group of its own beside ours: not orphaned, so a stop stops it
    until(terminal.raw, timeout=20)  # the wait has begun
    return proc, terminal


def ended(proc, terminal):
    if proc.poll() is None:
        proc.kill()
        proc.wait()
    terminal.close()


def check_signal(sig):
    proc, terminal = key_wait_in_terminal()
    try:
        raw = terminal.raw()
        proc.send_signal(sig)
        status = proc.wait(timeout=20)
        if not raw:
            fail(f"{sig.name}: the key wait never put the terminal in raw mode")
        elif status != -sig:
            fail(f"{sig.name}: status {status}, expected the signal's own end")
        elif not terminal.as_it_was():
            fail(f"{sig.name}: the terminal was left changed")
        else:
            ok(f"{sig.name} during the key wait: the signal's usual end, the terminal as it was")
    finally:
        ended(proc, terminal)


def check_stop_and_continue():
    proc, terminal = key_wait_in_terminal()
    try:
        proc.send_signal(signal.SIGTSTP)
        deadline = time.time() + 20
        stopped = False
        while time.time() < deadline and not stopped:
            stopped = open(f"/proc/{proc.pid}/stat").read().split(")")[1].split()[0] == "T"
            time.sleep(0.01)
        as_it_was_while_stopped = terminal.as_it_was()
        proc.send_signal(signal.SIGCONT)
        raw_again = until(terminal.raw, timeout=20)
        alive = proc.poll() is None
        terminal.type(b"x")
        status = proc.wait(timeout=20)
        as_it_was = terminal.as_it_was()
        if not stopped or not as_it_was_while_stopped:
            fail(f"SIGTSTP: stopped {stopped}, terminal as it was while stopped {as_it_was_while_stopped}")
        elif not raw_again or not alive:
            fail(f"SIGCONT: the wait did not go on (raw {raw_again}, alive {alive})")
        elif status != 0 or not as_it_was:
            fail(f"SIGTSTP/SIGCONT: status {status}, terminal as it was {as_it_was}")
        else:
            ok("SIGTSTP and SIGCONT: the terminal as it was while stopped, the wait goes on after, a key ends it")
    finally:
        ended(proc, terminal)


ENTER, LEAVE = b"\x1b[?1049h", b"\x1b[?1049l"  # the alternate screen


class PictureTerminal(Terminal):
    """kalve on a terminal of its own (100x40, its controlling terminal) that shows the picture in
    character blocks."""

    def __init__(self, argv, limit_kib=None):
        if not os.path.exists(argv[1]):
            subprocess.run([os.path.join(build, "make_testcard"), "5", argv[1]], check=True)
        super().__init__(columns=100, rows=40)
        slave = self.slave

        def child():
            os.setsid()
            fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
            if limit_kib:
                resource.setrlimit(resource.RLIMIT_AS, (limit_kib * 1024, limit_kib * 1024))
        self.proc = subprocess.Popen(argv, stdin=slave, stdout=slave, stderr=slave, preexec_fn=child,
                                     env=dict(env, DOSV_DISPLAY="terminal", DOSV_TERMINAL="symbols",
                                              TERM="xterm-256color"))

    def wait_for_picture(self, timeout=20):
        deadline = time.time() + timeout
        while time.time() < deadline and self.proc.poll() is None:
            if ENTER in self.written and self.raw():
                time.sleep(0.2)  # the picture written whole
                return True
            time.sleep(0.01)
        return False

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        super().close()


def check_signal_on_picture(sig):
    card = os.path.join(work, "signal.sc5")
    t = PictureTerminal([kalve, card, "-5"])
    try:
        if not t.wait_for_picture():
            return fail(f"{sig.name} on the picture: kalve never showed it ({t.written[-200:]!r})")
        t.proc.send_signal(sig)
        status = t.proc.wait(timeout=20)
        time.sleep(0.1)
        left = t.written.rfind(LEAVE) > t.written.rfind(ENTER)
        if status != -sig or not t.as_it_was() or not left:
            fail(f"{sig.name} on the picture: status {status}, terminal as it was "
                 f"{t.as_it_was()}, the alternate screen left {left}")
        else:
            ok(f"{sig.name} on the picture: the signal's usual end, the alternate screen left, the terminal as it was")
    finally:
        t.close()


def check_little_memory(limit_kib):
    """Under a limit on memory, kalve with the picture on its terminal ends soon after its key."""
    card = os.path.join(work, "signal.sc5")
    t = PictureTerminal([kalve, card, "-5"], limit_kib)
    try:
        time.sleep(2)
        t.type(b"x")
        try:
            status = t.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            return fail(f"ulimit -v {limit_kib}: kalve did not end after its key")
        time.sleep(0.1)
        said = t.written.replace(b"\r\n", b"\n")
        memory_line = f"{kalve}: not enough memory for the emulated PC\n".encode()
        if status != 0 and not (status == 255 and memory_line in said):
            fail(f"ulimit -v {limit_kib}: status {status}, {said[-200:]!r}")
        elif not t.as_it_was() or t.written.rfind(LEAVE) < t.written.rfind(ENTER):
            fail(f"ulimit -v {limit_kib}: the terminal was left changed")
        else:
            ok(f"ulimit -v {limit_kib}: ends after its key, status {status}, the terminal as it was")
    finally:
        t.close()


# --- signals during a conversion ---------------------------------------------------------------

def check_signal_during_conversion(sig):
    """The named part (O_TMPFILE refused under strace), its writes held up, and sig sent meanwhile:
    the converter ends as the signal would, and nothing is left beside the output."""
    folder = os.path.join(work, f"convert-{sig.name}")
    os.mkdir(folder)
    source, out = os.path.join(folder, "in.sc8"), os.path.join(folder, "out.bmp")
    shutil.copy(os.path.join(samples, SC8), source)
    open(out, "wb").write(b"the earlier output")
    log = os.path.join(work, f"convert-{sig.name}.log")
    run(["strace", "-qq", "-o", log, "-e", "trace=openat", morvisk, source, out], env=traced_env)
    tmpfile = next(i + 1 for i, line in enumerate(open(log)) if "O_TMPFILE" in line)
    open(out, "wb").write(b"the earlier output")
    proc = subprocess.Popen(["strace", "-qq", "-o", "/dev/null", "-e", "trace=openat,write",
                             "-e", f"inject=openat:error=EOPNOTSUPP:when={tmpfile}",
                             "-e", "inject=write:delay_enter=200000", morvisk, source, out],
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                            env=traced_env)
    try:
        deadline = time.time() + 20
        parts = []
        while time.time() < deadline and not parts and proc.poll() is None:
            parts = [n for n in os.listdir(folder) if n.startswith(".dosv-")]
            time.sleep(0.01)
        children = open(f"/proc/{proc.pid}/task/{proc.pid}/children").read().split() if proc.poll() is None else []
        if not parts or not children:
            return fail(f"{sig.name} during a conversion: no named part was seen ({proc.poll()})")
        os.kill(int(children[0]), sig)
        status = proc.wait(timeout=30)
        left = sorted(os.listdir(folder))
        if status != -sig or left != ["in.sc8", "out.bmp"] or open(out, "rb").read() != b"the earlier output":
            fail(f"{sig.name} during a conversion: status {status}, left {left}")
        else:
            ok(f"{sig.name} during a conversion: the signal's end, the named part removed, the earlier output kept")
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()


# --- the snapshot ------------------------------------------------------------------------------

def view_with_snapshot(source, snapshot, **kwargs):
    return run([kalve, source, "-5"], env=dict(env, DOSV_SNAPSHOT=snapshot), **kwargs)


def one_line(r, what):
    lines = r.stderr.decode("latin-1").splitlines()
    return r.returncode == 0 and r.stdout == b"" and len(lines) == 1 and lines[0].startswith("DOSV_SNAPSHOT: ") and \
        what in lines[0]


def leftovers(folder, keep):
    return sorted(set(os.listdir(folder)) - set(keep))


def check_snapshots():
    folder = os.path.join(work, "shots")
    os.mkdir(folder)
    source = os.path.join(folder, SC5)
    shutil.copy(os.path.join(samples, SC5), source)
    before = digest(source)

    # The program's own file, by its name and by another.
    for name in (source, os.path.join(folder, ".", SC5)):
        r = view_with_snapshot(source, name)
        if digest(source) != before or not one_line(r, "the program's own file"):
            fail(f"snapshot onto the input ({name}): {r.stderr!r}, input intact {digest(source) == before}")
        else:
            ok(f"snapshot onto the input as {os.path.relpath(name, folder)}: refused in one line, input intact")

    # What is not a regular file stays what it is.
    fifo, sub = os.path.join(folder, "fifo"), os.path.join(folder, "sub")
    os.mkfifo(fifo)
    os.mkdir(sub)
    cases = [("a FIFO", fifo), ("a folder", sub)]
    device = os.path.join(work, "null")  # a device of the test's own: never the machine's /dev/null
    try:
        os.mknod(device, 0o666 | stat.S_IFCHR, os.makedev(1, 3))
        cases.append(("a device", device))
    except PermissionError:
        print("(not root: no device node of the test's own, that case is left out)")
    for name, path in cases:
        kind = os.stat(path).st_mode
        r = view_with_snapshot(source, path)
        if os.stat(path).st_mode != kind or not one_line(r, "not a regular file"):
            fail(f"snapshot onto {name}: {r.stderr!r}")
        else:
            ok(f"snapshot onto {name}: left as it is, one line")

    # A symbolic link is followed: the link stays, its target gets the picture.
    target, link = os.path.join(folder, "target.png"), os.path.join(folder, "link.png")
    open(target, "wb").write(b"old")
    os.symlink("target.png", link)
    r = view_with_snapshot(source, link)
    if r.returncode != 0 or r.stderr or not os.path.islink(link) or Image.open(target).size != (640, 480):
        fail(f"snapshot through a link: {r.stderr!r}, still a link {os.path.islink(link)}")
    else:
        ok("snapshot through a symbolic link: the link stays, its target is the picture")

    # Fifty runs of two pictures onto one name at once: one whole picture of the two, nothing else left.
    other = os.path.join(work, OTHER_SC5)
    shutil.copy(os.path.join(samples, OTHER_SC5), other)
    shared = os.path.join(folder, "shared.png")
    procs = [subprocess.Popen([kalve, (source, other)[i % 2], "-5"], stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=dict(env, DOSV_SNAPSHOT=shared))
             for i in range(50)]
    errors = [p.communicate()[1] for p in procs]
    pictures = []
    for i, picture in enumerate((source, other)):
        reference = os.path.join(work, f"reference{i}.png")
        view_with_snapshot(picture, reference)
        pictures.append(Image.open(reference).convert("RGB").tobytes())
    try:
        whole = Image.open(shared).convert("RGB").tobytes() in pictures
    except Exception:  # not a PNG at all
        whole = False
    left = leftovers(folder, [SC5, "fifo", "sub", "target.png", "link.png", "shared.png"])
    if any(errors) or not whole or left or any(p.returncode for p in procs):
        fail(f"fifty snapshots at once: whole {whole}, left behind {left}, errors {set(errors)}")
    else:
        ok("fifty snapshots onto one name at once: one whole picture, no file left behind")

    # A write that fails (the file size limit stands in for a full disk, its signal left as it comes):
    # no file, and one line only.
    def small_files():
        resource.setrlimit(resource.RLIMIT_FSIZE, (4096, 4096))
    full = os.path.join(folder, "full.png")
    r = view_with_snapshot(source, full, preexec_fn=small_files)
    left = leftovers(folder, [SC5, "fifo", "sub", "target.png", "link.png", "shared.png"])
    if not one_line(r, "could not be written") or left:
        fail(f"a failed snapshot write: {r.stderr!r}, left behind {left}")
    else:
        ok(f"a failed snapshot write: nothing left behind, one line: {r.stderr.decode().strip()}")
    if digest(source) != before:
        fail("snapshots: the input changed")


with tempfile.TemporaryDirectory() as work:
    check_converter_read_error("VELDRAN", veldran, SC5)
    check_converter_read_error("MORVISK", morvisk, SC8)
    check_viewer_read_error("-5", SC5)
    check_viewer_read_error("-9", SC8)
    if "sanitize" not in os.path.basename(os.path.normpath(build)):  # AddressSanitizer maps its own memory first
        check_out_of_memory("VELDRAN", veldran, SC5)
        check_out_of_memory("MORVISK", morvisk, SC8)
    if shutil.which("dash"):
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGQUIT, signal.SIGHUP, signal.SIGUSR1, signal.SIGUSR2,
                    signal.SIGALRM, signal.SIGPIPE, signal.SIGXCPU, signal.SIGVTALRM, signal.SIGPROF):
            check_signal(sig)
        check_stop_and_continue()
    else:
        fail("no dash to try the signals under")
    for sig in (signal.SIGUSR1, signal.SIGUSR2, signal.SIGALRM, signal.SIGPIPE, signal.SIGXCPU, signal.SIGVTALRM,
                signal.SIGPROF, signal.SIGTERM, signal.SIGHUP):
        check_signal_on_picture(sig)
        check_signal_during_conversion(sig)
    if "sanitize" not in os.path.basename(os.path.normpath(build)):  # AddressSanitizer's shadow needs more
        for limit in (10 * 1024, 12 * 1024, 16 * 1024):
            check_little_memory(limit)
    check_snapshots()

finish()
