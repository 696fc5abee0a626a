"""The page in headless Chromium (Debian's), driven over the DevTools protocol, the site served on
127.0.0.1 only:
- each of the six views: the canvas at the key wait (the screen at the VGA's size, and the monitor
  as shown, a screenshot sampled at each pixel's centre, at a whole scale and 4:3) equals the
  Linux build's snapshot; a key ends the run
  with status 0;
- each converter: the download equals the Linux build's BMP;
- the usage text in the console, decoded;
- a dropped file that is too short: the same screen as on Linux;
- a file that cannot be read: a clear message.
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

from PIL import Image
from browser import Browser, serve
from checks import fail, finish, ok

site, linux_build, samples = sys.argv[1:4]


def linux_snapshot(work, argv, name):
    shot = os.path.join(work, name + ".png")
    subprocess.run([os.path.join(linux_build, "kalve")] + argv, stdin=subprocess.DEVNULL, check=True,
                   env=dict(os.environ, DOSV_DISPLAY="none", DOSV_SNAPSHOT=shot))
    return Image.open(shot).convert("RGB")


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


def main(work, port):
    base = f"http://127.0.0.1:{port}/"
    browser = Browser(work)
    try:
        views = [("IMAGE01.SC5", "-5"), ("IMAGE01.SC7", "-7"), ("IMAGE01.SC8", "-8"), ("IMAGE01.SC8", "-9"),
                 ("IMAGE01.SC8", "-0"), ("IMAGE01.SC8", "-1")]
        for name, option in views:
            expected = linux_snapshot(work, [os.path.join(samples, name), option], f"{name}{option}")
            browser.call("Page.navigate", url=f"{base}?file=samples/{name}&cmd=kalve%20{name}%20{option}")
            check_screen(browser, expected, f"kalve {name} {option}")

        for program, name in (("VELDRAN", "IMAGE01.SC5"), ("MORVISK", "IMAGE01.SC8")):
            linux_out = os.path.join(work, program + ".BMP")
            subprocess.run([os.path.join(linux_build, program), os.path.join(samples, name), linux_out],
                           stdin=subprocess.DEVNULL, check=True, env=dict(os.environ, DOSV_DISPLAY="none"))
            browser.call("Page.navigate", url=f"{base}?file=samples/{name}&cmd={program}%20{name}%20OUT.BMP")
            if not browser.wait_for("dosvPage.phase === 'done'"):
                fail(f"{program}: the run did not end")
                continue
            got = download(browser, "OUT.BMP")
            if browser.evaluate("dosvPage.status") != 0 or got != open(linux_out, "rb").read():
                fail(f"{program}: status {browser.evaluate('dosvPage.status')}, download "
                     f"{'missing' if got is None else f'of {len(got)} bytes differs'}")
            else:
                ok(f"{program} {name}: the download equals the Linux BMP ({len(got)} bytes); "
                   f"{browser.evaluate('dosvPage.runMs'):.1f} ms from the command to the end")

        usage = subprocess.run([os.path.join(linux_build, "kalve")], stdin=subprocess.DEVNULL, capture_output=True,
                               env=dict(os.environ, DOSV_DISPLAY="none")).stdout.decode("cp932").replace("\r\n", "\n")
        browser.call("Page.navigate", url=f"{base}?cmd=kalve")
        browser.wait_for("dosvPage.phase === 'done'")
        shown = browser.evaluate("document.getElementById('console').textContent")
        if shown != usage:
            fail(f"usage text: the console shows {shown!r}, expected {usage!r}")
        else:
            ok(f"usage text: the console shows it decoded ({len(usage.splitlines())} lines)")

        # A dropped file, too short: the pixel area cut in the middle.
        short = open(os.path.join(samples, "IMAGE01.SC5"), "rb").read()[:12000]
        short_path = os.path.join(work, "SHORT.SC5")
        open(short_path, "wb").write(short)
        expected = linux_snapshot(work, [short_path, "-5"], "short")
        browser.call("Page.navigate", url=base)
        browser.wait_for("dosvPage.phase === 'ready'")
        browser.evaluate(f"""(() => {{
          const bytes = Uint8Array.from(atob({json.dumps(base64.b64encode(short).decode())}), c => c.charCodeAt(0));
          const data = new DataTransfer();
          data.items.add(new File([bytes], "SHORT.SC5"));
          document.dispatchEvent(new DragEvent("drop", {{dataTransfer: data, bubbles: true, cancelable: true}}));
        }})()""")
        if not browser.wait_for("document.getElementById('command').value === 'kalve SHORT.SC5 -5'", 10):
            fail("dropped file: no kalve shortcut offered")
        else:
            browser.evaluate("document.getElementById('run').click()")
            check_screen(browser, expected, "a dropped file of 12000 bytes, kalve -5")

        browser.call("Page.navigate", url=f"{base}?file=samples/NO-SUCH.SC5")
        browser.wait_for("dosvPage.phase === 'ready'")
        message = browser.evaluate("document.getElementById('message').textContent")
        if "could not be read" in message:
            ok(f"a file that cannot be read: {message!r}")
        else:
            fail(f"a file that cannot be read: message {message!r}")

        # The timings of a fresh page: ready, and kalve -7 from the command to its key wait.
        browser.call("Page.navigate", url=f"{base}?file=samples/IMAGE01.SC7&cmd=kalve%20IMAGE01.SC7%20-7")
        browser.wait_for("dosvPage.phase === 'key-wait'")
        timing = browser.evaluate("({ready: dosvPage.readyMs, wait: dosvPage.keyWaitMs, instance: dosvPage.instanceMs, "
                                  "frames: dosvPage.frames})")
        print(f"timing: page ready {timing['ready']:.0f} ms after navigation start; kalve -7: "
              f"{timing['wait']:.1f} ms from the command to the key wait, {timing['instance']:.1f} ms of it a fresh PC; "
              f"{timing['frames']} frames shown on the way")
        browser.key("x")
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
