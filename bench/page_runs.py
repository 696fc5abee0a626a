#!/usr/bin/env python3
"""The page in headless Chromium against the Linux build's headless runs, medians:
- page ready: from the navigation's start to a page that takes a command, at the first visit (the
  site's files from the server) and after it (from what the service worker keeps);
- kalve FILE -7: from the command to the key wait, in a page that has been ready a moment (as when
  someone chooses a file), against the whole native run;
- MORVISK: from the command to the end of the run, against the whole native run;
- the sizes of dosv.wasm and dosv.js.

    bench/page_runs.py SITE_DIR LINUX_BUILD_DIR [RUNS]
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))
from browser import Browser, serve  # noqa: E402
import catalogue  # noqa: E402  (the samples of each kind and their views)

site, linux_build = sys.argv[1:3]
runs = int(sys.argv[3]) if len(sys.argv) > 3 else 30
measure = os.path.join(linux_build, "bench", "run_measured")
samples = os.path.join(site, "samples")
# the first SCREEN 7 sample in its kind's own view, and the first SCREEN 8 one converted
sc7, sc8 = catalogue.sample("SC7", samples), catalogue.sample("SC8", samples)
sc7_view = catalogue.first_view("SC7")[1]
sc8_to = dict(catalogue.converters_of("SC8"))["MORVISK"]


def native(argv, times):
    """One whole native run, headless, its wall time added to times."""
    out = subprocess.run([measure] + argv, stdin=subprocess.DEVNULL, env=dict(os.environ, DOSV_DISPLAY="none"),
                         capture_output=True, text=True, check=True).stdout.split()
    times.append(int(out[0]) / 1e6)


def in_page(browser, command, until, figure, native_argv):
    """Runs command at the page's prompt runs times, each followed by native runs of the same; gives the
    medians of the page's own figure and of the native runs, paired so that both see the same machine."""
    figures, natives = [], []
    for _ in range(runs):
        browser.evaluate(f"document.getElementById('command').value = {command!r}; "
                         "document.getElementById('run').click()")
        if not browser.wait_for(f"dosvPage.phase === {until!r}", 30):
            sys.exit(f"{command}: the page did not reach {until}")
        figures.append(browser.evaluate(f"dosvPage.{figure}"))
        if until == "key-wait":
            browser.key("x")
        browser.wait_for("dosvPage.phase === 'done'", 30)
        for _ in range(5):
            native(native_argv, natives)
    return statistics.median(figures), statistics.median(natives)


work = tempfile.mkdtemp(prefix="dosv-page-bench-")
server = serve(site)
base = f"http://127.0.0.1:{server.server_address[1]}/"
browser = Browser(work)
try:
    ready = []
    for _ in range(runs + 1):
        browser.call("Page.navigate", url=base)
        browser.wait_for("dosvPage.phase === 'ready'")
        ready.append(browser.evaluate("dosvPage.readyMs"))
    browser.call("Page.navigate", url=f"{base}?file=samples/{sc7}&file=samples/{sc8}")
    browser.wait_for("dosvPage.phase === 'ready'")
    time.sleep(1)  # a moment, as someone takes to choose a file
    view, view_native = in_page(browser, f"kalve {sc7} {sc7_view}", "key-wait", "keyWaitMs",
                                [os.path.join(linux_build, "kalve"), os.path.join(samples, sc7), sc7_view])
    convert, convert_native = in_page(browser, f"MORVISK {sc8} OUT.{sc8_to}", "done", "runMs",
                                      [os.path.join(linux_build, "MORVISK"), os.path.join(samples, sc8),
                                       os.path.join(work, f"OUT.{sc8_to}")])
finally:
    browser.close()
    server.shutdown()

print(f"page ready: {statistics.median(ready[1:]):.1f} ms after the navigation's start "
      f"(the first visit: {ready[0]:.1f} ms)")
print(f"kalve -7, command to key wait: {view:.2f} ms; native whole run {view_native:.2f} ms: x{view / view_native:.1f}")
print(f"MORVISK, command to end: {convert:.2f} ms; native whole run {convert_native:.2f} ms: "
      f"x{convert / convert_native:.1f}")
for name in ("dosv.wasm", "dosv.js"):
    print(f"{name}: {os.path.getsize(os.path.join(site, name))} bytes")
