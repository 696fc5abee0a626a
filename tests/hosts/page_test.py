"""The page in headless Chromium (Debian's), driven over the DevTools protocol, the site served on
127.0.0.1 only:
- each of the six views: the canvas at the key wait (the screen at the VGA's size, and the monitor
  as shown, a screenshot sampled at each pixel's centre, at a whole scale and 4:3) equals the
  Linux build's snapshot; a key ends the run with status 0; a name typed in another case than the
  disk's reaches its file;
- each converter: the download equals the Linux build's BMP; the console says what it wrote, and its
  tile is selected and in view;
- the programs' texts in the console, decoded, each Japanese line with the catalogue's meaning in
  English beside it; the console cleared for each run, the last one folded; a bad command said in the
  status line;
- the keyboard alone: Tab to the save button and Enter saves the PNG (the Linux snapshot's bytes,
  named after the file and view) and the wait goes on until a key on the monitor; Ctrl+C on the
  monitor copies the screen; Escape or q ends a wait from a picture, a button or the console, not
  from the command line;
- a command typed during a wait: said to be queued, run once the wait ends; a second one given
  meanwhile refused in the status line, left in the field, never run;
- DOS names for files DOS cannot hold, the first of the files dropped ("my pic.SC5") shown at once,
  and run again by its shortcut; a name typed as a file came ("longfilename.sc8") reaching the file
  the disk gave its DOS name, marked as shown; a file whose own name is another's DOS name ("my_pic.sc5" after
  "my pic.SC5") kept beside it under a name of its own, as a dropped "OUT.BMP" is beside the one a
  run made; each file dropped again replacing only itself, also during a run given the file before;
- at a laptop's, a desktop's and a phone's size: the monitor (4:3, a whole scale; on the phone at
  least 90% of the width) and the status line in the viewport at a key wait, the save button beside
  the status;
- the gallery: each picture is the Linux snapshot of the file's first view scaled down the same
  way; the arrow keys go to the previous and next file;
- offline: reloaded with the server gone, the page still runs a view; the favicon, the web
  manifest, and no request to anywhere but the site;
- a dropped file that is too short: shown at once, the same screen as on Linux; a file that cannot
  be read: a clear message.
Prints the page's own timings (ready, key wait reached, a whole conversion) for the benchmarks.

    page_test.py SITE_DIR LINUX_BUILD_DIR SAMPLES_DIR
"""
import base64
import io
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.parse
import urllib.request

import catalogue
from PIL import Image
from browser import Browser, serve
from checks import fail, finish, ok

site, linux_build, samples = sys.argv[1:4]
# the first sample of each kind (their names are DOS names already)
SC5, SC7, SC8 = (catalogue.sample(kind) for kind in ("SC5", "SC7", "SC8"))


def linux_png(work, argv, name):
    """The Linux build's kalve run with argv: the path of its snapshot."""
    shot = os.path.join(work, name + ".png")
    subprocess.run([os.path.join(linux_build, "kalve")] + argv, stdin=subprocess.DEVNULL, check=True,
                   env=dict(os.environ, DOSV_DISPLAY="none", DOSV_SNAPSHOT=shot))
    return shot


def linux_snapshot(work, argv, name):
    return Image.open(linux_png(work, argv, name)).convert("RGB")


def scaled_down(image):
    """A gallery's picture of a screen: divided by the smallest whole number that makes it at most 160
    wide, each pixel the one at the centre of the block it stands for."""
    d = -(-image.width // 160)
    px = image.load()
    out = Image.new("RGB", (image.width // d, image.height // d))
    out.putdata([px[x * d + d // 2, y * d + d // 2] for y in range(out.height) for x in range(out.width)])
    return out


# A canvas's pixels (RGB, base64) and size.
READ_PIXELS = """((canvas) => {
  const w = canvas.width, h = canvas.height, a = canvas.getContext("2d").getImageData(0, 0, w, h).data;
  let own = "";
  for (let i = 0; i < a.length; i += 4) own += String.fromCharCode(a[i], a[i + 1], a[i + 2]);
  return {w, h, own: btoa(own)};
})"""


def canvas_image(browser, selector):
    c = browser.evaluate(f"{READ_PIXELS}(document.querySelector({json.dumps(selector)}))")
    return Image.frombytes("RGB", (c["w"], c["h"]), base64.b64decode(c["own"]))


def drop(browser, files):
    """Files (name, bytes) dropped onto the page."""
    items = ",".join(f"[{json.dumps(name)}, {json.dumps(base64.b64encode(data).decode())}]" for name, data in files)
    browser.evaluate(f"""(() => {{
      const data = new DataTransfer();
      for (const [name, b64] of [{items}])
        data.items.add(new File([Uint8Array.from(atob(b64), c => c.charCodeAt(0))], name));
      document.dispatchEvent(new DragEvent("drop", {{dataTransfer: data, bubbles: true, cancelable: true}}));
    }})()""")


# The screen at the VGA's size, and the monitor as shown sampled at the centre of each of those pixels.
READ_CANVAS = """(() => {
  const shown = dosvPage.monitor;
  shown.scrollIntoView({block: "start"});  // all of it in the window, for the screenshot
  const box = shown.getBoundingClientRect();
  const w = shown.width, h = shown.height, a = shown.getContext("2d").getImageData(0, 0, w, h).data;
  let own = "";
  for (let i = 0; i < a.length; i += 4) own += String.fromCharCode(a[i], a[i + 1], a[i + 2]);
  return {w, h, own: btoa(own), box: {x: box.x + scrollX, y: box.y + scrollY, width: box.width, height: box.height}};
})()"""


def as_shown(browser, c):
    """The monitor as the page shows it (a screenshot of it), sampled at the centre of each of the
    screen's pixels, and the scale it is shown at."""
    box = c["box"]
    shot = browser.call("Page.captureScreenshot", format="png", clip=dict(box, scale=1))
    image = Image.open(io.BytesIO(base64.b64decode(shot["data"]))).convert("RGB")
    w, h = c["w"], c["h"]
    sampled = bytearray()
    for y in range(h):
        for x in range(w):
            sampled += bytes(image.getpixel((int((x + 0.5) * image.width / w), int((y + 0.5) * image.height / h))))
    return bytes(sampled), box["width"] / 640, box["height"] / box["width"]


def check_screen(browser, expected, what):
    if not browser.wait_for("dosvPage.phase === 'key-wait' || dosvPage.phase === 'done'"):
        return fail(f"{what}: no key wait")
    c = browser.evaluate(READ_CANVAS)
    want = expected.tobytes()
    sampled, scale, aspect = as_shown(browser, c)
    if (c["w"], c["h"]) != expected.size:
        fail(f"{what}: the screen is {c['w']}x{c['h']}, on Linux {expected.size}")
    elif base64.b64decode(c["own"]) != want:
        fail(f"{what}: the canvas differs from the Linux snapshot")
    elif scale != int(scale) or aspect != 0.75:
        fail(f"{what}: the monitor is shown at x{scale}, {aspect} high for its width")
    elif sampled != want:
        fail(f"{what}: the monitor as shown (x{scale:g}) differs from the Linux snapshot")
    else:
        browser.key("x")
        if not browser.wait_for("dosvPage.phase === 'done'", 30) or browser.evaluate("dosvPage.status") != 0:
            return fail(f"{what}: a key did not end the run with status 0")
        ok(f"{what}: the canvas and the monitor as shown (x{scale:g}, 4:3) equal the Linux snapshot; a key ends it")


def download(browser, name):
    script = f"""(async () => {{
      const link = [...document.querySelectorAll("#disk a")].find(a => a.download === {json.dumps(name)});
      if (!link) return null;
      const bytes = new Uint8Array(await (await fetch(link.href)).arrayBuffer());
      let s = ""; for (const b of bytes) s += String.fromCharCode(b);
      return btoa(s);
    }})()"""
    got = browser.evaluate(script)
    return base64.b64decode(got) if got is not None else None


def views_and_converters(browser, work, base):
    # Each view as typed at the prompt, on a sample of its kind; two in other cases than the disk's
    # names, the file's and the program's.
    views = [(catalogue.sample(kind), f"{program} {catalogue.sample(kind)} {option}")
             for program, option, kind, _ in catalogue.VIEWS]
    for n, case in ((-3, lambda command: command.lower()), (-1, lambda command: command.title())):
        views[n] = (views[n][0], case(views[n][1]))
    for name, command in views:
        option = command.split()[-1]
        expected = linux_snapshot(work, [os.path.join(samples, name), option], f"{name}{option}")
        browser.call("Page.navigate", url=f"{base}?file=samples/{name}&cmd={urllib.parse.quote(command)}")
        check_screen(browser, expected, command)

    # At a laptop's size, where the disk starts below the fold: the converter's file said in the
    # console, and its tile selected and in view.
    browser.viewport(1366, 768)
    for program, kind, _ in catalogue.CONVERTERS:
        name = catalogue.sample(kind)
        linux_out = os.path.join(work, program + ".BMP")
        subprocess.run([os.path.join(linux_build, program), os.path.join(samples, name), linux_out],
                       stdin=subprocess.DEVNULL, check=True, env=dict(os.environ, DOSV_DISPLAY="none"))
        # An output named in lower case is made under its DOS name.
        browser.call("Page.navigate", url=f"{base}?file=samples/{name}&cmd={program}%20{name}%20out.bmp")
        if not browser.wait_for("dosvPage.phase === 'done'"):
            fail(f"{program}: the run did not end")
            continue
        got = download(browser, "OUT.BMP")
        said = browser.evaluate("""(() => {
          const tile = document.querySelector('#disk .tile[aria-current=true]');
          const box = tile && tile.getBoundingClientRect();
          return {lines: [...document.querySelectorAll('#console .page')].map(s => s.textContent),
                  selected: tile && tile.dataset.name, inView: !!box && box.top >= 0 && box.bottom <= innerHeight + 1};
        })()""")
        if browser.evaluate("dosvPage.status") != 0 or got != open(linux_out, "rb").read():
            fail(f"{program}: status {browser.evaluate('dosvPage.status')}, download OUT.BMP "
                 f"{'missing' if got is None else f'of {len(got)} bytes differs'}")
        elif (len(said["lines"]) != 1 or "OUT.BMP" not in said["lines"][0]
              or f"{len(got):,} bytes" not in said["lines"][0] or said["selected"] != "OUT.BMP" or not said["inView"]):
            fail(f"{program}: the console and the disk after the run: {said}")
        else:
            ok(f"{program} {name} out.bmp: the download OUT.BMP equals the Linux BMP ({len(got)} bytes); "
               f"the console says {said['lines'][0]!r}, its tile selected and in view; "
               f"{browser.evaluate('dosvPage.runMs'):.1f} ms from the command to the end")
    browser.viewport(1400, 1200)


def run_at_prompt(browser, command):
    runs = browser.evaluate("dosvPage.runs")
    browser.evaluate(f"document.getElementById('command').value = {json.dumps(command)}; "
                     "document.getElementById('run').click()")
    return runs


# The console's lines: each as {text: what the program wrote, meaning: the text shown beside it or null}.
CONSOLE_LINES = """((box) => {
  const lines = [{text: "", meaning: null}];
  for (const node of box.childNodes) {
    if (node.nodeType === 1 && node.classList.contains("meaning")) lines[lines.length - 1].meaning = node.textContent;
    else node.textContent.split("\\n").forEach((part, i) => {
      if (i) lines.push({text: "", meaning: null});
      lines[lines.length - 1].text += part;
    });
  }
  return lines;
})"""


def program_text(lines):
    return "\n".join(line["text"] for line in lines)


def linux_text(argv):
    """What the Linux build's program writes for argv in the samples' folder (its output, then its errors), as
    the console shows it."""
    r = subprocess.run([os.path.join(os.path.abspath(linux_build), argv[0])] + argv[1:], cwd=samples,
                       stdin=subprocess.DEVNULL, capture_output=True, env=dict(os.environ, DOSV_DISPLAY="none"))
    return (r.stdout + r.stderr).decode("cp932").replace("\r\n", "\n")


def the_console(browser, base):
    # Each program's texts as on Linux, each line with Japanese in it followed by the catalogue's meaning
    # of it in English, and no other line.
    for command in ("kalve", "VELDRAN", "MORVISK", "kalve NOSUCH.SC5 -5", f"VELDRAN {SC5} {SC5}"):
        want = linux_text(command.split())
        browser.call("Page.navigate", url=f"{base}?file=samples/{SC5}&cmd={urllib.parse.quote(command)}")
        browser.wait_for("dosvPage.phase === 'done'")
        lines = browser.evaluate(f"{CONSOLE_LINES}(document.getElementById('console'))")
        shown = lambda line: (line["meaning"] or "").strip().removeprefix("\u2014 ")
        wrong = [(line["text"], line["meaning"]) for line in lines
                 if shown(line) != (catalogue.meaning_of(line["text"]) or "")
                 or line["text"].isascii() != (line["meaning"] is None)]
        if program_text(lines) != want:
            fail(f"{command}: the console shows {program_text(lines)!r}, on Linux {want!r}")
        elif wrong:
            fail(f"{command}: lines without the catalogue's meaning beside them: {wrong}")
        else:
            meant = [line["meaning"].strip() for line in lines if line["meaning"]]
            ok(f"{command}: the console shows the Linux text decoded, its {len(meant)} Japanese lines each with its "
               f"meaning beside it ({meant[-1]!r})")
    usage = linux_text(["kalve"])
    browser.call("Page.navigate", url=f"{base}?cmd=kalve")
    browser.wait_for("dosvPage.phase === 'done'")

    # Run again, then a command DOS does not know: each run's console its own, the earlier ones folded.
    runs = run_at_prompt(browser, "kalve")
    browser.wait_for(f"dosvPage.runs > {runs}")
    run_at_prompt(browser, "dir /w")
    browser.wait_for("document.getElementById('console').textContent.includes('Bad command')", 10)
    seen = browser.evaluate(f"""({{now: document.getElementById('console').textContent,
      status: document.getElementById('status').textContent,
      folded: [...document.querySelectorAll('#earlier details')].map(d => ({{open: d.open,
        summary: d.querySelector('summary').textContent, text: {CONSOLE_LINES}(d.querySelector('pre'))}})),
      box: (() => {{ const s = getComputedStyle(document.getElementById('console-box'));
                    return s.overflowY + ' ' + s.maxHeight; }})()}})""")
    folded = seen["folded"]
    for f in folded:
        f["text"] = program_text(f["text"])
    if (seen["now"] != "Bad command or file name\n" or "bad command" not in seen["status"].lower()
            or len(folded) != 2 or any(f["open"] for f in folded) or [f["text"] for f in folded] != [usage, usage]
            or not folded[0]["summary"].startswith("A>kalve") or not seen["box"].startswith("auto")):
        fail(f"the console per run: {seen}")
    else:
        ok(f"the console per run: a bad command in the status ({seen['status']!r}) and the console alone, "
           f"the two runs before it folded ({folded[0]['summary']!r}), a box that scrolls ({seen['box']})")


def keyboard(browser, work, base, downloads):
    """Tab to the save button and Enter: a download, the wait going on; a key on the monitor ends it."""
    expected_png = open(linux_png(work, [os.path.join(samples, SC8), "-9"], "keyboard"), "rb").read()
    browser.call("Page.navigate", url=f"{base}?file=samples/{SC8}&cmd=kalve%20{SC8}%20-9")
    if not browser.wait_for("dosvPage.phase === 'key-wait'"):
        return fail("keyboard: no key wait")
    focus = "document.activeElement.id"
    at_wait = browser.evaluate(focus)
    browser.key("Tab")
    on_save = browser.evaluate(focus)
    browser.key("Enter")
    png = os.path.splitext(SC8)[0] + "-9.png"  # the file's name and the view's option
    saved = os.path.join(downloads, png)
    deadline = time.time() + 10
    while not os.path.exists(saved) and time.time() < deadline:
        time.sleep(0.05)
    time.sleep(0.2)
    browser.key("x")  # on the button: not the program's
    still = browser.evaluate("dosvPage.phase")
    if at_wait != "monitor" or on_save != "save" or still != "key-wait":
        fail(f"keyboard: the focus at the wait {at_wait!r}, after Tab {on_save!r}; after Enter and x on it: {still}")
    elif not os.path.exists(saved):
        fail(f"keyboard: Enter on the save button saved nothing (downloads: {os.listdir(downloads)})")
    elif open(saved, "rb").read() != expected_png:
        same_pixels = Image.open(saved).convert("RGB").tobytes() == Image.open(io.BytesIO(expected_png)).convert(
            "RGB").tobytes()
        fail(f"keyboard: {png} is not the Linux snapshot's bytes "
             f"({'the same pixels' if same_pixels else 'other pixels'}, {os.path.getsize(saved)} bytes against "
             f"{len(expected_png)})")
    else:
        ok(f"keyboard: Tab to the save button and Enter save {png}, the Linux snapshot's "
           f"{len(expected_png)} bytes; a key on the button leaves the wait as it was")

    # Ctrl+C on the monitor copies the screen; then a key on the monitor ends the wait.
    browser.key("Tab", shift=True)
    browser.key("c", ctrl=True)
    copied = browser.wait_for("document.getElementById('note').textContent.startsWith('Copied')", 10)
    pasted = browser.evaluate("""(async () => {
      for (const item of await navigator.clipboard.read()) {
        if (!item.types.includes("image/png")) continue;
        const bitmap = await createImageBitmap(await item.getType("image/png"));
        const c = new OffscreenCanvas(bitmap.width, bitmap.height), ctx = c.getContext("2d");
        ctx.drawImage(bitmap, 0, 0);
        const a = ctx.getImageData(0, 0, c.width, c.height).data, m = dosvPage.monitor;
        const b = m.getContext("2d").getImageData(0, 0, m.width, m.height).data;
        return a.length === b.length && a.every((v, i) => v === b[i]);
      }
      return false;
    })()""") if copied else None
    phase = browser.evaluate("dosvPage.phase")
    if not copied or not pasted or phase != "key-wait":
        fail(f"Ctrl+C on the monitor: copied {copied}, the clipboard's PNG is the screen: {pasted}, then {phase}")
    else:
        ok("Ctrl+C on the monitor: the clipboard holds the screen as a PNG, and the wait goes on")
    browser.key("x")
    if not browser.wait_for("dosvPage.phase === 'done'", 10) or browser.evaluate("dosvPage.status") != 0:
        fail("keyboard: a key on the monitor did not end the wait")
    else:
        ok("keyboard: a key on the monitor ends the wait, status 0")


def waits(browser, work, base):
    """Escape or q ends a wait wherever the focus is but the command line, where they are the field's; a
    command typed during a wait is queued, said so, and runs after it; another given while one is queued is
    refused in the status line and stays in the field."""
    view = f"kalve {SC8}"  # and an option
    url = f"{base}?file=samples/{SC8}&cmd={urllib.parse.quote(view)}%20-9"
    for focus, key in (("#disk .tile .picture", "Escape"), ("#save", "q"), ("#console-box", "Q"),
                       ("#command", "Escape"), ("#command", "q")):
        browser.call("Page.navigate", url=url)
        what = f"{key} on {focus} at a key wait"
        if not browser.wait_for("dosvPage.phase === 'key-wait'"):
            fail(f"{what}: no key wait")
            continue
        browser.evaluate(f"document.querySelector({json.dumps(focus)}).focus()")
        browser.key(key)
        in_field = focus == "#command"
        ended = browser.wait_for("dosvPage.phase === 'done'", 0.5 if in_field else 10)
        if ended == in_field or (ended and browser.evaluate("dosvPage.status") != 0):
            fail(f"{what}: {'ended' if ended else 'did not end'} the wait")
        else:
            ok(f"{what}: {'the field' + chr(39) + 's, the wait goes on' if in_field else 'ends the wait, status 0'}")

    # Typed in the command line during a wait, and Enter.
    expected = {o: linux_snapshot(work, [os.path.join(samples, SC8), o], f"typed{o}") for o in ("-1", "-0")}
    browser.call("Page.navigate", url=url)
    browser.wait_for("dosvPage.phase === 'key-wait'")
    browser.evaluate("""window.statuses = [];
      new MutationObserver(() => statuses.push(document.getElementById('status').textContent))
        .observe(document.getElementById('status'), {childList: true, characterData: true, subtree: true});
      document.getElementById('command').value = ''; document.getElementById('command').focus()""")
    runs = browser.evaluate("dosvPage.runs")
    browser.call("Input.insertText", text=f"{view} -1")
    browser.key("Enter")
    started = browser.wait_for(f"dosvPage.runs > {runs} && dosvPage.phase === 'key-wait'", 10)
    said = browser.evaluate("statuses")
    queued = [t for t in said if t.startswith(f"Queued: {view} -1")]
    if not started or not queued or browser.evaluate("dosvPage.runs") != runs + 1:
        fail(f"a command typed during a wait: started {started}, the status said {said}")
    else:
        ok(f"a command typed during a wait: {queued[0]!r}, then run once the wait ended")
        check_screen(browser, expected["-1"], f"the command typed during the wait, {view} -1")

    # Two commands given during a wait: the first queued, the second refused, left in the field.
    browser.evaluate(f"document.getElementById('command').value = '{view} -1'; "
                     "document.getElementById('run').click()")
    browser.wait_for("dosvPage.phase === 'key-wait'", 10)
    runs = browser.evaluate("dosvPage.runs")
    refused = browser.evaluate(f"""(() => {{
      const field = document.getElementById('command'), form = document.getElementById('prompt');
      field.value = '{view} -0'; form.requestSubmit();
      field.value = '{view} -8'; form.requestSubmit();
      return document.getElementById('status').textContent;
    }})()""")
    browser.wait_for(f"dosvPage.runs > {runs} && dosvPage.phase === 'key-wait'", 10)
    check_screen(browser, expected["-0"], f"the first of two commands given during a wait, {view} -0")
    time.sleep(0.3)
    after = browser.evaluate("({runs: dosvPage.runs, phase: dosvPage.phase, "
                             "field: document.getElementById('command').value})")
    if f"Not run: {view} -8" not in refused or after != {"runs": runs + 2, "phase": "done", "field": f"{view} -8"}:
        fail(f"the second of two commands during a wait: the status said {refused!r}; then {after}")
    else:
        ok(f"the second of two commands during a wait: refused ({refused!r}), not run, still in the field")


def dos_names(browser, work, base):
    """Names DOS cannot hold get DOS names, beside the originals, and their shortcuts run."""
    sc5 = open(os.path.join(samples, SC5), "rb").read()
    sc8 = open(os.path.join(samples, SC8), "rb").read()
    cases = [("my pic.SC5", sc5, "MY_PIC.SC5"), ("longfilename.sc8", sc8, "LONGFILE.SC8"),
             ("long file name.sc8", sc8, "LONG_FIL.SC8"), ("long file name 2.sc8", sc8, "LONG_F~1.SC8"),
             ("con.sc5", sc5, "CON_.SC5"), ("a+b.c;d.sc5", sc5, "A_B_C_D.SC5"), ("ünï.sc8", sc8, "_N_.SC8"),
             (SC5.lower(), sc5, SC5), ("my pic.SC5", sc5, "MY_PIC.SC5")]  # again: the same file
    browser.call("Page.navigate", url=base)
    browser.wait_for("dosvPage.phase === 'ready'")
    drop(browser, [(name, data) for name, data, _ in cases])
    want = {dos: (orig if orig.upper() != dos else "") for orig, _, dos in cases}
    browser.wait_for(f"document.querySelectorAll('#disk .tile').length === {len(want)}", 10)
    shown = browser.evaluate("""Object.fromEntries([...document.querySelectorAll('#disk .tile')].map(t =>
      [t.dataset.name, (t.querySelector('.original') || {textContent: ''}).textContent]))""")
    if shown != want:
        fail(f"DOS names: the disk shows {shown}, expected {want}")
    else:
        ok(f"DOS names: {len(cases)} names dropped, each held under a DOS name beside its own")

    # The first file dropped is shown at once in its own view; then its shortcut runs it again.
    expected = linux_snapshot(work, [os.path.join(samples, SC5), "-5"], "my-pic")
    check_screen(browser, expected, "the first of the files dropped, 'my pic.SC5', shown at once")
    browser.evaluate("document.querySelector('#disk .tile[data-name=\"MY_PIC.SC5\"] .runs button').click()")
    command = browser.evaluate("document.getElementById('command').value")
    if command != "kalve MY_PIC.SC5 -5":
        fail(f"a dropped 'my pic.SC5': its shortcut is {command!r}")
    else:
        check_screen(browser, expected, "a dropped 'my pic.SC5' by its shortcut kalve MY_PIC.SC5 -5")

    # A name typed as the file came, which DOS cuts to the name the disk gave it: that file, on the monitor
    # and marked as shown.
    runs = run_at_prompt(browser, "kalve longfilename.sc8 -8")
    browser.wait_for(f"dosvPage.runs === {runs} && dosvPage.phase === 'key-wait'", 10)
    shown = browser.evaluate("({shown: dosvPage.shown, "
                             "marked: document.querySelector('#disk .tile[aria-current=true]')?.dataset.name})")
    if shown != {"shown": "LONGFILE.SC8", "marked": "LONGFILE.SC8"}:
        fail(f"kalve longfilename.sc8 -8: the page shows {shown}, not LONGFILE.SC8")
    else:
        check_screen(browser, linux_snapshot(work, [os.path.join(samples, SC8), "-8"], "long-name"),
                     "kalve longfilename.sc8 -8, LONGFILE.SC8 on the monitor and marked")


def names_held(browser, work, base):
    """A DOS name another file holds is never given again: "my_pic.sc5" dropped after "my pic.SC5" (whose
    DOS name its own name is) is a second file, and so is a dropped "OUT.BMP" beside the one a run made;
    each file dropped again under its own name replaces itself, also while a run given the file before
    waits (each drop shows its file at once: the run before it is still waiting, and ends only then)."""
    sc5 = open(os.path.join(samples, SC5), "rb").read()
    bmp = os.path.join(work, "held.BMP")
    subprocess.run([os.path.join(linux_build, "VELDRAN"), os.path.join(samples, SC5), bmp],
                   stdin=subprocess.DEVNULL, check=True, env=dict(os.environ, DOSV_DISPLAY="none"))
    bmp = open(bmp, "rb").read()
    mine = b"BM a picture of the user's"
    browser.call("Page.navigate", url=base)
    browser.wait_for("dosvPage.phase === 'ready'")
    pics = {"MY_PIC.SC5": ("my pic.SC5", sc5), "MY_PIC~1.SC5": ("my_pic.sc5", sc5[:13000])}
    steps = [  # files dropped or a command run, and what the disk then holds: DOS name -> (the name it came
        # with as shown beside, bytes)
        ([("my pic.SC5", sc5[:14000])], {"MY_PIC.SC5": ("my pic.SC5", sc5[:14000])}),
        ([("my_pic.sc5", sc5[:12000])],
         {"MY_PIC.SC5": ("my pic.SC5", sc5[:14000]), "MY_PIC~1.SC5": ("my_pic.sc5", sc5[:12000])}),
        ([("my_pic.sc5", sc5[:13000]), ("my pic.SC5", sc5)], pics),
        ("VELDRAN MY_PIC.SC5 OUT.BMP", dict(pics, **{"OUT.BMP": ("", bmp)})),
        ([("OUT.BMP", mine)], dict(pics, **{"OUT.BMP": ("", bmp), "OUT~1.BMP": ("OUT.BMP", mine)})),
    ]
    for action, want in steps:
        if isinstance(action, str):
            what = f"ran {action}"
            runs = run_at_prompt(browser, action)
            browser.wait_for(f"dosvPage.runs > {runs} && dosvPage.phase === 'done'", 30)
        else:
            what = "dropped " + ", ".join(f"{name!r} ({len(data)} bytes)" for name, data in action)
            drop(browser, action)
        sizes = {name: f"{len(data):,} bytes" for name, (_, data) in want.items()}
        browser.wait_for(f"""(() => {{
          const tiles = [...document.querySelectorAll('#disk .tile')];
          const sizes = {json.dumps(sizes)};
          return tiles.length === Object.keys(sizes).length &&
                 tiles.every(t => sizes[t.dataset.name] === t.querySelector('.size').textContent);
        }})()""", 10)
        shown = browser.evaluate("""Object.fromEntries([...document.querySelectorAll('#disk .tile')].map(t =>
          [t.dataset.name, (t.querySelector('.original') || {textContent: ''}).textContent]))""")
        got = {name: download(browser, name) for name in want}
        if shown != {name: original for name, (original, _) in want.items()} or any(
                got[name] != data for name, (_, data) in want.items()):
            fail(f"{what}: the disk shows {shown}, of {({n: b and len(b) for n, b in got.items()})} bytes; "
                 f"expected {({n: (o, len(d)) for n, (o, d) in want.items()})}")
        else:
            ok(f"{what}: the disk holds {', '.join(f'{n} ({o or n}, {len(d)} bytes)' for n, (o, d) in want.items())}")


def sizes(browser, base):
    """At a laptop's, a desktop's and a phone's size: at a key wait, the monitor (4:3; on the laptop and
    the desktop a whole scale of 640x480 in the screen's own pixels, on the phone at least 90% of the
    width) and the status line with the save button beside it in the viewport."""
    for width, height, scale, mobile in ((1366, 768, 1, False), (1920, 1080, 1, False), (390, 844, 3, True)):
        browser.viewport(width, height, scale, mobile)
        browser.call("Page.navigate", url=f"{base}?file=samples/{SC5}&cmd=kalve%20{SC5}%20-5")
        what = f"at {width}x{height} (x{scale})"
        if not browser.wait_for("dosvPage.phase === 'key-wait'"):
            fail(f"{what}: no key wait")
            continue
        b = browser.evaluate("""(() => {
          const box = (id) => { const r = document.getElementById(id).getBoundingClientRect();
                                return {l: r.left, t: r.top, r: r.right, b: r.bottom}; };
          return {monitor: box('monitor'), status: box('status'), bar: box('status-bar'), save: box('save'),
                  w: document.documentElement.clientWidth, h: innerHeight, ratio: devicePixelRatio};
        })()""")
        inside = all(0 <= b[k]["l"] and b[k]["r"] <= b["w"] + 0.01 and 0 <= b[k]["t"] and b[k]["b"] <= b["h"] + 0.01
                     for k in ("monitor", "status", "save"))
        m = b["monitor"]
        pixels = (m["r"] - m["l"]) * b["ratio"] / 640  # the layout's unit is 1/64 of a pixel: to 0.1 of a screen pixel
        if mobile:  # as wide as it can be, at 4:3 to the layout's 1/64 of a pixel
            share = (m["r"] - m["l"]) / b["w"]
            sized = share >= 0.9 and abs((m["b"] - m["t"]) - (m["r"] - m["l"]) * 0.75) < 1 / 32
            how = f"{share:.0%} of the width"
        else:
            sized = (round(pixels) >= 1 and abs(pixels - round(pixels)) * 640 < 0.1
                     and abs((m["b"] - m["t"]) * b["ratio"] - 480 * round(pixels)) < 0.1)
            how = f"x{round(pixels)} of the screen's pixels"
        middle = (b["save"]["t"] + b["save"]["b"]) / 2
        beside = b["status"]["t"] <= middle <= b["status"]["b"] and b["save"]["l"] >= b["status"]["r"] - 1
        if not (inside and sized and beside):
            fail(f"{what}: in view {inside}, {how} at 4:3 {sized}, save beside the status {beside}: {b}")
        else:
            ok(f"{what}: the monitor at {how}, 4:3, and the status line with the save button beside it, in view")
        browser.key("x")
        browser.wait_for("dosvPage.phase === 'done'", 10)
    browser.viewport(1400, 1200)


def gallery(browser, work, base):
    """Each file's picture: its first view's screen scaled down; a picture chosen and the arrows."""
    # the first sample of each kind, one whose name is not a DOS name, and a second SCREEN 8 one
    samples_used = [SC5, SC7, SC8, next(n for n in catalogue.samples_of("SC5") if catalogue.dos_name(n) != n),
                    catalogue.samples_of("SC8")[1]]
    dos = {name: catalogue.dos_name(name) for name in samples_used}
    screens = {}
    for name in samples_used:
        program, option = catalogue.first_view(catalogue.kind_of(name))
        screens[dos[name]] = (linux_snapshot(work, [os.path.join(samples, name), option], f"gallery-{name}"),
                              f"{program} {dos[name]} {option}")
    browser.call("Page.navigate", url=base + "?" + "&".join(f"file=samples/{n}" for n in samples_used))
    if not browser.wait_for(f"dosvPage.pictures === {len(samples_used)}", 60):
        return fail(f"gallery: {browser.evaluate('dosvPage.pictures')} pictures made of {len(samples_used)}")
    for name in samples_used:
        tile = f"#disk .tile[data-name='{dos[name]}']"
        picture = canvas_image(browser, f"{tile} .picture canvas")
        want = scaled_down(screens[dos[name]][0])
        info = browser.evaluate(f"""(() => {{ const t = document.querySelector("{tile}");
          return {{size: t.querySelector('.size').textContent,
                   runs: [...t.querySelectorAll('.runs button')].map(b => b.textContent)}}; }})()""")
        size = os.path.getsize(os.path.join(samples, name))
        if picture.tobytes() != want.tobytes() or picture.size != want.size:
            fail(f"gallery {dos[name]}: the picture ({picture.size}) is not the Linux snapshot of "
                 f"{screens[dos[name]][1]} scaled down ({want.size})")
        elif info["runs"] != catalogue.shortcuts(dos[name]) or f"{size:,} bytes" != info["size"]:
            fail(f"gallery {dos[name]}: shows {info}, expected {size:,} bytes and {catalogue.shortcuts(dos[name])}")
        else:
            ok(f"gallery {dos[name]}: the picture is {screens[dos[name]][1]}'s screen scaled down to "
               f"{picture.width}x{picture.height}; {info['size']}, {len(info['runs'])} shortcuts")

    # A picture chosen shows its file; then the arrows, at key waits, go through the disk in its order, from
    # the last file to the first and back.
    order = sorted(dos.values())
    browser.evaluate(f"document.querySelector(\"#disk .tile[data-name='{order[-2]}'] .picture\").click()")
    steps = [(None, order[-2]), ("ArrowRight", order[-1]), ("ArrowRight", order[0]),
             ("ArrowLeft", order[-1]), ("ArrowLeft", order[-2])]
    for key, name in steps:
        runs = browser.evaluate("dosvPage.runs")
        if key:
            browser.evaluate("dosvPage.monitor.focus()")
            browser.key(key)
        reached = browser.wait_for(f"dosvPage.runs >= {runs + (1 if key else 0)} && dosvPage.phase === 'key-wait' && "
                                   f"dosvPage.shown === {json.dumps(name)}", 30)
        shown = canvas_image(browser, "#monitor")
        expected, command = screens[name]
        what = f"gallery: {key or f'the picture of {order[-2]} chosen'}"
        current = browser.evaluate("document.querySelector('#disk .tile[aria-current=true]')?.dataset.name")
        if not reached or shown.tobytes() != expected.tobytes() or current != name:
            fail(f"{what}: expected {command} on the monitor; shown {browser.evaluate('dosvPage.shown')}, "
                 f"marked {current}, the screen {'equal' if shown.tobytes() == expected.tobytes() else 'other'}")
        else:
            ok(f"{what}: {command} on the monitor, its tile marked")
    browser.key("x")
    browser.wait_for("dosvPage.phase === 'done'", 10)


def short_and_missing(browser, work, base):
    # A dropped file, too short: the pixel area cut in the middle.
    short = open(os.path.join(samples, SC5), "rb").read()[:12000]
    short_path = os.path.join(work, "SHORT.SC5")
    open(short_path, "wb").write(short)
    expected = linux_snapshot(work, [short_path, "-5"], "short")
    browser.call("Page.navigate", url=base)
    browser.wait_for("dosvPage.phase === 'ready'")
    drop(browser, [("SHORT.SC5", short)])
    if not browser.wait_for("document.getElementById('command').value === 'kalve SHORT.SC5 -5'", 10):
        fail("dropped file: no kalve shortcut offered")
    else:
        check_screen(browser, expected, "a dropped file of 12000 bytes, shown at once by kalve -5")

    browser.call("Page.navigate", url=f"{base}?file=samples/NO-SUCH.SC5")
    browser.wait_for("dosvPage.phase === 'ready'")
    message = browser.evaluate("document.getElementById('message').textContent")
    if "could not be read" in message:
        ok(f"a file that cannot be read: {message!r}")
    else:
        fail(f"a file that cannot be read: message {message!r}")

    # A file of another site is never asked for: the page sends nothing elsewhere.
    other = base.replace("127.0.0.1", "127.0.0.2")
    browser.call("Page.navigate", url=f"{base}?file={other}samples/{SC5}")
    browser.wait_for("dosvPage.phase === 'ready'")
    message = browser.evaluate("document.getElementById('message').textContent")
    asked = browser.evaluate("performance.getEntriesByType('resource').map(e => e.name)"
                             ".filter(n => new URL(n).origin !== location.origin)")
    if "not a file of this site" in message and not asked:
        ok(f"a file of another site is not fetched: {message!r}")
    else:
        fail(f"a file of another site: message {message!r}, asked {asked}")


def offline(browser, work):
    """A site of its own (its own origin): opened once, then the server stopped and the page reloaded."""
    server = serve(site)
    base = f"http://127.0.0.1:{server.server_address[1]}/"
    url = f"{base}?file=samples/{SC8}&cmd=kalve%20{SC8}%20-9"
    try:
        browser.call("Page.navigate", url=url)
        browser.wait_for("dosvPage.phase === 'key-wait'")
        kept = browser.evaluate("navigator.serviceWorker.ready.then(r => !!r.active)")
        own = browser.evaluate("performance.getEntriesByType('resource').map(e => e.name)"
                               ".filter(n => new URL(n).origin !== location.origin)")
        manifest = browser.call("Page.getAppManifest")
        icon = Image.open(io.BytesIO(urllib.request.urlopen(base + "favicon.ico").read()))
        browser.key("x")
        browser.wait_for("dosvPage.phase === 'done'", 10)
    finally:
        server.shutdown()
        server.server_close()
    parsed = json.loads(manifest.get("data") or "{}")
    icons = {i.get("sizes") for i in parsed.get("icons", [])}
    if manifest.get("errors") or parsed.get("display") != "standalone" or not {"192x192", "512x512"} <= icons:
        fail(f"the web manifest: {manifest}")
    elif icon.format != "ICO" or own:
        fail(f"the favicon is {icon.format}; requests elsewhere than the site: {own}")
    else:
        ok(f"the site: /favicon.ico an icon ({icon.size[0]}x{icon.size[1]}), the manifest of an app "
           f"({parsed['name']!r}, {sorted(icons)}), nothing fetched from elsewhere")
    try:
        urllib.request.urlopen(base, timeout=5)
        return fail("offline: the server still answers")
    except OSError:
        pass
    if not kept:
        return fail("offline: no service worker came to keep the site")
    browser.call("Page.navigate", url=url)
    check_screen(browser, linux_snapshot(work, [os.path.join(samples, SC8), "-9"], "offline"),
                 f"offline, the server gone: the page reloaded, kalve {SC8} -9")


def main(work, port):
    base = f"http://127.0.0.1:{port}/"
    browser = Browser(work)
    downloads = os.path.join(work, "downloads")
    os.makedirs(downloads)
    browser.call("Browser.setDownloadBehavior", behavior="allow", downloadPath=downloads)
    browser.call("Browser.grantPermissions", origin=base.rstrip("/"),
                 permissions=["clipboardReadWrite", "clipboardSanitizedWrite"])
    try:
        views_and_converters(browser, work, base)
        the_console(browser, base)
        keyboard(browser, work, base, downloads)
        waits(browser, work, base)
        dos_names(browser, work, base)
        names_held(browser, work, base)
        sizes(browser, base)
        gallery(browser, work, base)
        short_and_missing(browser, work, base)

        # The timings of a fresh page: ready, and kalve -7 from the command to its key wait.
        browser.call("Page.navigate", url=f"{base}?file=samples/{SC7}&cmd=kalve%20{SC7}%20-7")
        browser.wait_for("dosvPage.phase === 'key-wait'")
        timing = browser.evaluate("({ready: dosvPage.readyMs, wait: dosvPage.keyWaitMs, instance: dosvPage.instanceMs, "
                                  "frames: dosvPage.frames})")
        print(f"timing: page ready {timing['ready']:.0f} ms after navigation start; kalve -7: "
              f"{timing['wait']:.1f} ms from the command to the key wait, {timing['instance']:.1f} ms of it a fresh PC; "
              f"{timing['frames']} frames shown on the way")
        browser.key("x")
        browser.wait_for("dosvPage.phase === 'done'", 10)

        offline(browser, work)
    finally:
        browser.close()


work = tempfile.mkdtemp(prefix="dosv-page-")
server = serve(site)
try:
    main(work, server.server_address[1])
except Exception as e:  # a broken step is a failure, not a hang
    fail(f"the page test stopped: {e}")
finally:
    server.shutdown()
    shutil.rmtree(work, ignore_errors=True)
finish()
