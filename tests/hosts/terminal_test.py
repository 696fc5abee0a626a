"""kalve where a person sits: a terminal (tmux panes running dash, which has no line editing of its
own, so that a byte left over shows in the next command). Run under tools/with-xvfb.sh for the
window case.
- With no display, or one that is not there, the picture is in the pane, cell for cell the colours of scan-out (the snapshot of
  the same run); after the key the pane shows the text from before, `stty -a` is as it was, and the
  bytes on redirected stdout and stderr are those of a headless run.
- The console texts are readable with LANG unset, LC_ALL=C, and a LANG naming a locale that is not
  installed.
- Arrow, F5, Esc and Ctrl+C end the wait, and nothing of them reaches the shell; so does a key typed
  while the picture is still being drawn.
- SIGTERM at the key wait leaves the alternate screen and the terminal as before; SIGTSTP gives the
  shell its screen, and fg brings back the picture and the wait.
- While the window is open, a key typed in the terminal ends the wait, and nothing reaches the shell.
- A setting that fails gives one line on stderr; status and output are as without it.
- An xterm that draws sixels, asked, gets a sixel; DOSV_TERMINAL=symbols gets character blocks there.
  Where the picture takes the terminal's height, the sixel starts at the top row and shows whole.
- The pane's title is as it was, during the key wait and after it, whatever TERM says.

    terminal_test.py BUILD_DIR SAMPLES_DIR
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

from PIL import Image
import catalogue
from checks import fail, finish, ok

build, samples = sys.argv[1:3]
kalve, veldran = os.path.join(build, "kalve"), os.path.join(build, "VELDRAN")
base_env = {k: v for k, v in os.environ.items() if not k.startswith("DOSV_")}


class Pane:
    """A tmux server of its own with one pane of columns x rows running dash."""

    made = 0
    count = 0  # commands run, in every pane: each has a status file of its own

    def __init__(self, work, name, env, columns=100, rows=40):
        Pane.made += 1
        self.socket = os.path.join(work, f"tmux-{name}-{Pane.made}")  # a server of its own, never one going away
        self.work = work
        sanitizers = {k: v for k, v in base_env.items() if k.endswith("SAN_OPTIONS")}  # a sanitized build's settings
        shell_env = " ".join(f"{k}='{v}'" for k, v in {**sanitizers, **env}.items())
        command = f"env -i PATH=/usr/bin:/bin HOME={work} PS1='$ ' {shell_env} dash"
        server_env = dict(base_env, LANG="C.UTF-8", TERM="xterm-256color")
        server_env.pop("TMUX", None)
        subprocess.run(["tmux", "-S", self.socket, "-f", "/dev/null", "new-session", "-d", "-x", str(columns), "-y",
                        str(rows), command], check=True, env=server_env)
        subprocess.run(["tmux", "-S", self.socket, "set", "-g", "status", "off"], check=True)
        self.wait_for(lambda: "$" in self.text())

    def close(self):
        subprocess.run(["tmux", "-S", self.socket, "kill-server"], stderr=subprocess.DEVNULL)

    def type(self, text):
        subprocess.run(["tmux", "-S", self.socket, "send-keys", "-l", text], check=True)
        subprocess.run(["tmux", "-S", self.socket, "send-keys", "Enter"], check=True)

    def keys(self, *keys):
        subprocess.run(["tmux", "-S", self.socket, "send-keys", *keys], check=True)

    def text(self):
        return subprocess.run(["tmux", "-S", self.socket, "capture-pane", "-p"], capture_output=True,
                              check=True).stdout.decode("utf-8", "replace")

    def cells(self):
        """The pane as rows of (glyph, foreground, background), colours as RGB or None (default)."""
        out = subprocess.run(["tmux", "-S", self.socket, "capture-pane", "-p", "-e"], capture_output=True,
                             check=True).stdout.decode("utf-8", "replace")
        rows = []
        fg = bg = None
        for line in out.split("\n"):
            row = []
            for sgr, glyph in re.findall(r"\x1b\[([0-9;]*)m|(.)", line):
                if glyph:
                    row.append((glyph, fg, bg))
                    continue
                p = [int(x) if x else 0 for x in sgr.split(";")]
                i = 0
                while i < len(p):
                    if p[i] in (38, 48) and i + 4 < len(p) and p[i + 1] == 2:
                        if p[i] == 38:
                            fg = tuple(p[i + 2:i + 5])
                        else:
                            bg = tuple(p[i + 2:i + 5])
                        i += 5
                        continue
                    if p[i] == 0:
                        fg = bg = None
                    elif p[i] == 39:
                        fg = None
                    elif p[i] == 49:
                        bg = None
                    i += 1
            rows.append(row)
        return rows

    def run(self, command, timeout=60):
        """Starts command in the pane; gives a function that waits for its status."""
        Pane.count += 1
        marker = os.path.join(self.work, f"status-{Pane.count}")
        self.type(f"{command}; echo $? > {marker}")

        def status(timeout=timeout):
            if not self.wait_for(lambda: os.path.exists(marker) and open(marker).read().endswith("\n"), timeout):
                return None
            return int(open(marker).read())
        return status

    def at_prompt(self):
        lines = [line for line in self.text().split("\n") if line.strip()]
        return bool(lines) and lines[-1].rstrip() == "$"

    def next_line_clean(self):
        """Whether the shell's next command line holds only what is typed."""
        self.wait_for(self.at_prompt, 10)  # the shell has printed its prompt: what is typed now is its next line
        Pane.count += 1
        word = f"CLEAN{Pane.count}"
        self.type(f"echo {word}")
        self.wait_for(lambda: re.search(rf"^{word}$", self.text(), re.M) or "not found" in self.text(), 10)
        text = self.text()
        return re.search(rf"^{word}$", text, re.M) is not None and "not found" not in text

    def run_to_key_wait(self, command, shot):
        """Starts command, a kalve run that writes its snapshot to shot at its key wait, and waits for
        that; gives the status function as run() does, or None when the key wait never came."""
        status = self.run(command)
        if not wait_file(shot):
            return None
        time.sleep(0.3)  # the frame shown after the snapshot, the terminal in raw mode
        return status

    def ended_clean(self, status, timeout=15):
        """Why the run (status from run()) did not end with status 0 and the shell's next line holding
        only what is typed; None when it did."""
        st = status(timeout=timeout)
        if st != 0:
            return f"status {st}"
        if not self.next_line_clean():
            return f"something reached the shell: {self.text()!r}"
        return None

    @staticmethod
    def wait_for(condition, timeout=30):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if condition():
                return True
            time.sleep(0.05)
        return False


def wait_file(path, timeout=30):
    return Pane.wait_for(lambda: os.path.exists(path), timeout)


def headless(argv):
    r = subprocess.run(argv, stdin=subprocess.DEVNULL, capture_output=True, env=dict(base_env, DOSV_DISPLAY="none"),
                       start_new_session=True)
    return r.returncode, r.stdout, r.stderr


def picture_agrees(cells, snapshot, columns, rows, cell_width=16, cell_height=32):
    """Every cell over a single colour of scan-out shows that colour. The picture takes the largest
    4:3 area in whole cells, centred, as the terminal's pixel size gives it."""
    width = min(columns * cell_width, 4 * rows * cell_height // 3)
    fit_columns = (width + cell_width // 2) // cell_width
    fit_rows = (width * 3 // 4 + cell_height // 2) // cell_height
    left, top = (columns - fit_columns) // 2, (rows - fit_rows) // 2
    px = snapshot.load()
    checked = 0
    for r in range(fit_rows):
        for c in range(fit_columns):
            # Every pixel the cell touches, and the next one round: the picture is scaled smoothly.
            x0, x1 = c * snapshot.width // fit_columns - 1, -(-(c + 1) * snapshot.width // fit_columns)
            y0, y1 = r * snapshot.height // fit_rows - 1, -(-(r + 1) * snapshot.height // fit_rows)
            x0, y0, x1, y1 = max(x0, 0), max(y0, 0), min(x1, snapshot.width - 1), min(y1, snapshot.height - 1)
            colours = {px[x, y] for x in range(x0, x1 + 1) for y in range(y0, y1 + 1)}
            if len(colours) != 1:
                continue
            want = colours.pop()
            line = cells[top + r] if top + r < len(cells) else []
            glyph, fg, bg = line[left + c] if left + c < len(line) else (" ", None, None)
            shown = [bg] if glyph == " " else [fg] if glyph == "\u2588" else [fg, bg]
            near = all(s is not None and max(abs(a - b) for a, b in zip(s, want)) <= 8 for s in shown)
            if not near and not (want == (0, 0, 0) and glyph == " " and bg in (None, (0, 0, 0))):
                return f"cell ({c}, {r}) shows {glyph!r} {fg} on {bg}, scan-out there is {want}"
            checked += 1
    return None if checked > fit_columns * fit_rows // 2 else f"only {checked} cells could be checked"


def check_picture(work, name, display_env):
    card = os.path.join(work, "card.sc5")
    subprocess.run([os.path.join(build, "make_testcard"), "5", card], check=True)
    expected = headless([kalve, card, "-5"])
    pane = Pane(work, "picture", {"COLORTERM": "truecolor", "LANG": "C.UTF-8", "TERM": "tmux-256color", **display_env})
    try:
        shot = os.path.join(work, "picture.png")
        out, err = os.path.join(work, "out.bin"), os.path.join(work, "err.bin")
        s1, s2 = os.path.join(work, "stty1"), os.path.join(work, "stty2")
        pane.type("echo BEFORE-TEXT")
        status = pane.run(f"stty -a > {s1}; DOSV_SNAPSHOT={shot} {kalve} {card} -5 > {out} 2> {err}; "
                          f"s=$?; stty -a > {s2}; (exit $s)")
        if not wait_file(shot):
            return fail(f"terminal picture, {name}: kalve did not reach its key wait")
        snapshot = Image.open(shot).convert("RGB")
        for attempt in range(40):  # a slow (sanitizer) build may still be drawing the frame
            time.sleep(0.25)
            difference = picture_agrees(pane.cells(), snapshot, 100, 40)
            if not difference:
                break
        pane.keys("x")
        st = status()
        text = pane.text()
        if difference:
            fail(f"terminal picture, {name}: {difference}")
        elif st != 0:
            fail(f"terminal picture, {name}: status {st}")
        elif open(s1).read() != open(s2).read():
            fail(f"terminal picture, {name}: stty -a differs after the run")
        elif (open(out, "rb").read(), open(err, "rb").read()) != expected[1:]:
            fail(f"terminal picture, {name}: redirected output differs from a headless run: "
                 f"{open(out, 'rb').read()!r}, {open(err, 'rb').read()!r}, expected {expected[1:]!r}")
        elif "BEFORE-TEXT" not in text or has_picture(text):
            fail(f"terminal picture, {name}: the pane after the key is not the text from before: {text!r}")
        elif not pane.next_line_clean():
            fail(f"terminal picture, {name}: the key left something for the shell")
        else:
            ok(f"terminal picture, {name}: scan-out's colours cell for cell; after the key the text as before, "
               "stty as it was, the redirected bytes a headless run's, nothing else said")
    finally:
        pane.close()


def check_texts(work):
    code, usage, _ = headless([kalve])
    lines = [line for line in usage.decode("cp932").split("\r\n") if line.strip()]
    installed = subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout.lower()
    cases = [("LANG unset", {}), ("LC_ALL=C", {"LC_ALL": "C"})]
    if "ja_jp.utf8" not in installed:
        cases.append(("LANG=ja_JP.UTF-8, not installed", {"LANG": "ja_JP.UTF-8"}))
    for name, env in cases:
        pane = Pane(work, "texts", env)
        try:
            st = pane.run(kalve)()
            text = pane.text()
            missing = [line for line in lines if line.strip() not in text]
            if st != code or missing:
                fail(f"texts with {name}: status {st}, not shown: {missing}")
            else:
                ok(f"texts with {name}: the usage text readable ({len(lines)} lines)")
        finally:
            pane.close()


def check_keys(work):
    card = os.path.join(work, "card.sc5")
    pane = Pane(work, "keys", {"LANG": "C.UTF-8", "TERM": "tmux-256color"})
    try:
        for key in ["Up", "F5", "Escape", "C-c"]:
            shot = os.path.join(work, f"key-{key}.png")
            status = pane.run_to_key_wait(f"DOSV_SNAPSHOT={shot} {kalve} {card} -5", shot)
            if not status:
                fail(f"key {key}: kalve did not reach its key wait")
                continue
            pane.keys(key)
            problem = pane.ended_clean(status)
            if problem:
                fail(f"key {key}: {problem}")
            else:
                ok(f"key {key}: ends the wait, the shell's next line is empty")
    finally:
        pane.close()


def has_picture(text):
    return re.search("[\u2580-\u259f]", text) is not None


def check_signals(work):
    """SIGTERM at the key wait leaves the alternate screen and the terminal as they were before it takes
    effect; SIGTSTP shows the shell's screen, and after fg the picture and the wait come back."""
    card = os.path.join(work, "card.sc5")
    pane = Pane(work, "signals", {"LANG": "C.UTF-8", "TERM": "tmux-256color"})
    try:
        s1, s2 = os.path.join(work, "stty-signal1"), os.path.join(work, "stty-signal2")
        pane.type("echo BEFORE-SIGNAL")
        shot = os.path.join(work, "term.png")
        status = pane.run_to_key_wait(
            f"stty -a > {s1}; DOSV_SNAPSHOT={shot} {kalve} {card} -5; s=$?; stty -a > {s2}; (exit $s)", shot)
        if not status:
            return fail("SIGTERM: kalve did not reach its key wait")
        subprocess.run(["pkill", "-TERM", "-f", f"^{kalve} {card} -5$"])
        st = status(timeout=15)
        text = pane.text()
        if st != 128 + 15 or open(s1).read() != open(s2).read() or "BEFORE-SIGNAL" not in text or has_picture(text):
            fail(f"SIGTERM: status {st}, terminal as before {open(s1).read() == open(s2).read()}: {text!r}")
        else:
            ok("SIGTERM at the key wait: the signal's own end, the alternate screen left, stty as it was")

        pane = pane.close() or Pane(work, "stop", {"LANG": "C.UTF-8", "TERM": "tmux-256color"})
        shot = os.path.join(work, "stop.png")
        status = pane.run_to_key_wait(f"DOSV_SNAPSHOT={shot} {kalve} {card} -5", shot)
        if not status:
            return fail("SIGTSTP: kalve did not reach its key wait")
        subprocess.run(["pkill", "-TSTP", "-f", f"^{kalve} {card} -5$"])
        # The shell has the terminal while kalve is stopped (and goes on to the next command: 128 + SIGTSTP).
        stopped = status(timeout=15) == 128 + 20 and Pane.wait_for(
            lambda: pane.at_prompt() and not has_picture(pane.text()), 10)
        status = pane.run("fg")  # fg gives the job's own status when it ends
        back = Pane.wait_for(lambda: has_picture(pane.text()), 10)
        time.sleep(0.3)
        pane.keys("x")
        problem = pane.ended_clean(status)
        if not stopped or not back or problem:
            fail(f"SIGTSTP: the shell's screen while stopped {stopped}, the picture after fg {back}, {problem}")
        else:
            ok("SIGTSTP at the key wait: the shell's screen while stopped; after fg the picture again, a key ends it")
    finally:
        pane.close()


def check_typed_ahead(work):
    """A key typed while the picture is still being drawn ends the wait when it comes, as a key in
    the keyboard buffer would."""
    card = os.path.join(work, "card.sc5")
    fifo = os.path.join(work, "slow.sc5")
    os.mkfifo(fifo)
    pane = Pane(work, "ahead", {"LANG": "C.UTF-8", "TERM": "tmux-256color"})
    try:
        status = pane.run(f"{kalve} {fifo} -5")
        data = open(card, "rb").read()
        with open(fifo, "wb") as writer:
            writer.write(data[:len(data) // 2])
            writer.flush()
            time.sleep(0.5)
            pane.keys("x")
            time.sleep(0.5)
            writer.write(data[len(data) // 2:])
        problem = pane.ended_clean(status)
        if problem:
            fail(f"typed ahead: {problem}")
        else:
            ok("typed ahead: a key typed while the picture is drawn ends the wait, nothing left for the shell")
    finally:
        pane.close()


def check_window_key(work):
    display = base_env.get("DISPLAY")
    if not display:
        return fail("window: no DISPLAY (run this test under tools/with-xvfb.sh)")
    path = os.path.join(work, catalogue.sample("SC8", samples))
    shutil.copy(os.path.join(samples, catalogue.sample("SC8", samples)), path)
    pane = Pane(work, "window", {"DISPLAY": display, "LANG": "C.UTF-8", "TERM": "tmux-256color"})
    try:
        shot = os.path.join(work, "window.png")
        status = pane.run(f"DOSV_SNAPSHOT={shot} {kalve} {path} -9")
        found = Pane.wait_for(lambda: wait_file(shot, 0.1) and subprocess.run(
            ["xdotool", "search", "--onlyvisible", "--name", f"^kalve - {re.escape(os.path.basename(path))}$"],
            capture_output=True).returncode == 0)
        if not found:
            pane.keys("x")
            return fail("window: no window opened")
        time.sleep(0.3)
        pane.keys("x")
        problem = pane.ended_clean(status)
        if problem:
            fail(f"window: a key typed in the terminal: {problem}")
        else:
            ok("window: a key typed in the terminal ends the wait; nothing reaches the shell")
    finally:
        pane.close()


def check_pane_title(work):
    """The terminal's queries leave tmux's pane title alone: tmux known by TERM, and by its own answer
    where TERM names another terminal."""
    card = os.path.join(work, "card.sc5")
    for term in ("tmux-256color", "xterm-256color"):
        pane = Pane(work, "title", {"LANG": "C.UTF-8", "TERM": term})
        try:
            title = lambda: subprocess.run(["tmux", "-S", pane.socket, "display", "-p", "#{pane_title}"],
                                           capture_output=True, text=True, check=True).stdout.rstrip("\n")
            pane.type("printf '\\033]2;BEFORE-TITLE\\033\\\\'")
            if not Pane.wait_for(lambda: title() == "BEFORE-TITLE", 10):
                fail(f"pane title, TERM={term}: the title could not be set: {title()!r}")
                continue
            shot = os.path.join(work, f"title-{term}.png")
            status = pane.run_to_key_wait(f"DOSV_SNAPSHOT={shot} {kalve} {card} -5", shot)
            if not status:
                fail(f"pane title, TERM={term}: kalve did not reach its key wait")
                continue
            during = title()
            pane.keys("x")
            problem = pane.ended_clean(status)
            after = title()
            if problem or (during, after) != ("BEFORE-TITLE", "BEFORE-TITLE"):
                fail(f"pane title, TERM={term}: {during!r} at the key wait, {after!r} after it, {problem}")
            else:
                ok(f"pane title, TERM={term}: as it was at the key wait and after it")
        finally:
            pane.close()


def check_settings(work):
    card = os.path.join(work, "card.sc5")
    bmp = os.path.join(work, "settings.bmp")
    cases = [  # setting, program, the one line (None: a valid setting, nothing said)
        ({"DOSV_DISPLAY": "off"}, [kalve, card, "-5"],
         'DOSV_DISPLAY: "off" is not window, terminal or none; the default is used'),
        ({"DOSV_DISPLAY": "off"}, [veldran, card, bmp],
         'DOSV_DISPLAY: "off" is not window, terminal or none; the default is used'),
        ({"DOSV_DISPLAY": "NONE"}, [kalve, card, "-5"], None),
        ({"DOSV_TERMINAL": "blocks"}, [kalve, card, "-5"],
         'DOSV_TERMINAL: "blocks" is not sixel, kitty, iterm or symbols; the terminal is asked'),
        ({"DOSV_TERMINAL": "Sixel"}, [kalve, card, "-5"], None),
        ({"DOSV_SNAPSHOT": os.path.join(work, "no-such-folder", "s.png")}, [kalve, card, "-5"],
         f"DOSV_SNAPSHOT: the snapshot could not be written to {os.path.join(work, 'no-such-folder', 's.png')}"),
        # Control characters in a value or a name: shown escaped, the complaint still one line.
        ({"DOSV_DISPLAY": "off\n\x1b[2J\t"}, [kalve, card, "-5"],
         'DOSV_DISPLAY: "off\\n\\x1b[2J\\t" is not window, terminal or none; the default is used'),
        ({"DOSV_SNAPSHOT": os.path.join(work, "no-such\nfolder", "s\x1b]0;t\x07\u009b.png")}, [kalve, card, "-5"],
         f"DOSV_SNAPSHOT: the snapshot could not be written to {work}/no-such\\nfolder/s\\x1b]0;t\\x07\\xc2\\x9b.png"),
    ]
    for setting, argv, line in cases:
        expected = headless(argv)
        expected_bmp = open(bmp, "rb").read() if argv[0] == veldran else None
        env = {k: v for k, v in base_env.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env.update({"DOSV_DISPLAY": "none", **setting})  # no display and no terminal: the default shows nothing
        r = subprocess.run(argv, stdin=subprocess.DEVNULL, capture_output=True, start_new_session=True, env=env)
        said = r.stderr.decode("utf-8", "replace").splitlines()
        name = " ".join(f"{k}={v.encode('unicode_escape').decode()}" for k, v in setting.items()) + " " + \
            os.path.basename(argv[0])
        if (r.returncode, r.stdout) != expected[:2] or (expected_bmp and open(bmp, "rb").read() != expected_bmp):
            fail(f"{name}: status or output changed")
        elif line is None and said:
            fail(f"{name}: said {said}")
        elif line is not None and (len(said) != 1 or not said[0].startswith(line)):
            fail(f"{name}: said {said}, expected one line starting {line!r}")
        else:
            ok(f"{name}: {said[0] if said else 'nothing said'}; status and output unchanged")


SIXEL = re.compile(rb"\x1bP[0-9;]*q")  # a sixel image's start: DCS, its parameters, q


def check_xterm_sixels(work):
    """An xterm that draws sixels (-ti vt340) says so when asked, though its environment (TERM=xterm)
    does not: the bytes kalve writes to it hold a sixel; DOSV_TERMINAL=symbols gives blocks there."""
    if not shutil.which("xterm") or not shutil.which("script"):
        fail("no xterm or script to try the terminal's answers in")
        return
    card = os.path.join(work, "card.sc5")
    for setting, want_sixel in (("", True), ("DOSV_TERMINAL=symbols ", False)):
        log = os.path.join(work, f"xterm{want_sixel}.log")
        command = f"{setting}DOSV_DISPLAY=terminal {kalve} {card} -5 </dev/null"
        env = dict(base_env, LANG="C.UTF-8")
        try:
            subprocess.run(["xterm", "-ti", "vt340", "-geometry", "100x40", "-e",
                            f"script -q -c '{command}' {log}"], env=env, timeout=60)
        except subprocess.TimeoutExpired:
            fail(f"xterm {setting or 'asked'}: kalve did not end")
            continue
        written = open(log, "rb").read() if os.path.exists(log) else b""
        sixel = SIXEL.search(written) is not None
        blocks = any(c.encode() in written for c in "▀▄▌▐▖▗▘▝")
        if sixel != want_sixel or (not want_sixel and not blocks):
            fail(f"xterm -ti vt340, {setting or 'the terminal asked'}: sixel {sixel}, blocks {blocks}")
        else:
            ok(f"xterm -ti vt340, {setting.strip() or 'the terminal asked'}: "
               f"{'a sixel' if sixel else 'character blocks'} in the bytes kalve wrote to it")


def check_xterm_sixel_whole(work):
    """On an xterm that draws sixels, 80x24 cells: the picture takes the height, so the sixel starts at
    the top row; the screen as xterm shows it holds the whole picture there (a line that scrolled away
    would move it all up a row), and the picture ends above the last row."""
    if not shutil.which("xterm") or not shutil.which("script") or not shutil.which("import"):
        return fail("no xterm, script or import to look at a sixel in")
    card = os.path.join(work, "card.sc5")
    log, shot, seen = (os.path.join(work, name) for name in ("whole.log", "whole.png", "xterm.png"))
    command = f"DOSV_SNAPSHOT={shot} DOSV_DISPLAY=terminal {kalve} {card} -5"
    columns, rows = 80, 24
    xterm = subprocess.Popen(["xterm", "-ti", "vt340", "-b", "0", "-geometry", f"{columns}x{rows}", "-e",
                              f"script -q -c '{command}' {log}"], env=dict(base_env, LANG="C.UTF-8"))
    try:
        if not wait_file(shot):
            return fail("xterm, the whole sixel: kalve did not reach its key wait")
        snapshot = Image.open(shot).convert("RGB")
        window = difference = None
        for attempt in range(40):  # the window found, and the picture drawn in it
            time.sleep(0.25)
            found = subprocess.run(["xdotool", "search", "--pid", str(xterm.pid)], capture_output=True, text=True)
            window = found.stdout.split()[0] if found.stdout.split() else None
            written = open(log, "rb").read()
            placed = re.findall(rb'\x1b\[(\d+);(\d+)H\x1bP[0-9;]*q"1;1;(\d+);(\d+)', written)
            if not window or not placed:
                difference = "no sixel yet"
                continue
            row, column, width, height = (int(x) for x in placed[-1])
            subprocess.run(["import", "-window", window, seen], check=True)
            screen = Image.open(seen).convert("RGB")
            cell_width, cell_height = screen.width // columns, screen.height // rows
            top, left = (row - 1) * cell_height, (column - 1) * cell_width
            shift = sixel_offset(screen.crop((left, top, left + width, top + height)), snapshot, 2 * cell_height)
            where = "above" if shift < 0 else "below"
            difference = None if abs(shift) <= 1 else f"the picture shown {abs(shift)} pixels {where} its place"
            if not difference:
                break
        if window:
            subprocess.run(["xdotool", "windowfocus", "--sync", window], stderr=subprocess.DEVNULL)
            subprocess.run(["xdotool", "key", "x"])
        try:
            xterm.wait(timeout=30)
        except subprocess.TimeoutExpired:
            return fail("xterm, the whole sixel: the key did not end kalve")
        if difference:
            fail(f"xterm, the whole sixel: {difference}")
        elif row != 1 or top + height > (rows - 1) * cell_height:
            fail(f"xterm, the whole sixel: {width}x{height} at row {row} of {rows} rows of {cell_height} pixels")
        elif "COMMAND_EXIT_CODE=\"0\"" not in open(log, "rb").read().decode("latin-1"):
            fail("xterm, the whole sixel: the key did not end kalve with status 0")
        else:
            ok(f"xterm -ti vt340, {columns}x{rows}: the sixel ({width}x{height}) from the top row, shown whole, "
               "above the last row")
    finally:
        if xterm.poll() is None:
            xterm.kill()
            xterm.wait()


def sixel_offset(shown, snapshot, reach):
    """How many pixels down from its place the picture shown (the sixel's area of the screen) lies:
    the shift, within reach either way, at which scan-out scaled to it matches it best. Colours count
    only together: a terminal with few colour registers shows them near, not equal."""
    expected = snapshot.resize(shown.size, Image.NEAREST).load()
    px = shown.load()

    def mismatch(dy):
        rows = range(max(0, dy), min(shown.height, shown.height + dy), 2)
        return sum(sum(abs(a - b) for a, b in zip(px[x, y], expected[x, y - dy]))
                   for y in rows for x in range(0, shown.width, 2)) / max(len(rows), 1)
    return min(range(-reach, reach + 1), key=mismatch)


work = tempfile.mkdtemp(prefix="dosv-terminal-")
try:
    check_picture(work, "no display", {})
    # A display that is not there: the terminal takes over, and no library says a word.
    check_picture(work, "a dead display", {"DISPLAY": ":987", "WAYLAND_DISPLAY": "wayland-987"})
    check_texts(work)
    check_keys(work)
    check_signals(work)
    check_typed_ahead(work)
    check_window_key(work)
    check_settings(work)
    check_xterm_sixels(work)
    check_xterm_sixel_whole(work)
    check_pane_title(work)
finally:
    shutil.rmtree(work, ignore_errors=True)
finish()
