"""The desktop's habits, as `cmake --install` leaves them (run under tools/with-xvfb.sh): the desktop
entries are valid; the MIME database knows the three kinds of screen file by their extension, in any
case, and any BSAVE dump by its header; each kind's default application is its kalve entry; and a
file opened as a file manager opens it (`gio open`) shows in kalve's window, titled with its name,
in the view its kind takes (the snapshot that of `kalve FILE -5`, `-7` or `-9`); a key ends it.

    desktop_test.py BUILD_DIR SAMPLES_DIR
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

import catalogue
from checks import fail, finish, ok

build, samples = (os.path.abspath(p) for p in sys.argv[1:3])
# Each kind of the catalogue: a sample of it (a lower-case name too), its MIME type, its desktop entry
# and the view that entry runs.
KINDS = [(catalogue.short_sample(k["extension"], samples), k["mime"], f"kalve-{k['extension'].lower()}.desktop",
          catalogue.first_view(k["extension"])[1]) for k in catalogue.KINDS]


def main(work):
    prefix = os.path.join(work, "prefix")
    subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True, capture_output=True)
    share = os.path.join(prefix, "share")
    entries = sorted(os.listdir(os.path.join(share, "applications")))
    r = subprocess.run(["desktop-file-validate"] + [os.path.join(share, "applications", e) for e in entries],
                       capture_output=True, text=True)
    if r.returncode != 0 or r.stdout.strip():
        fail(f"desktop entries {entries}: {r.stdout.strip()}")
    else:
        ok(f"desktop entries {entries} are valid")
    # What a package's triggers do on the system.
    subprocess.run(["update-mime-database", os.path.join(share, "mime")], check=True, capture_output=True)
    subprocess.run(["update-desktop-database", os.path.join(share, "applications")], check=True, capture_output=True)

    env = {k: v for k, v in os.environ.items() if not k.startswith(("DOSV_", "XDG_"))}
    env.update(XDG_DATA_DIRS=f"{share}:/usr/share", XDG_DATA_HOME=os.path.join(work, "data"),
               XDG_CONFIG_HOME=os.path.join(work, "config"), XDG_CURRENT_DESKTOP="GNOME",
               PATH=f"{os.path.join(prefix, 'bin')}:{env.get('PATH', '/usr/bin:/bin')}")
    files = os.path.join(work, "files")
    os.mkdir(files)

    def query(*args):
        return subprocess.run(["xdg-mime", "query", *args], env=env, capture_output=True, text=True).stdout.strip()

    for name, kind, entry, _ in KINDS:
        shutil.copy(os.path.join(samples, name), os.path.join(files, name))
        other_case = name.lower() if name != name.lower() else name.upper()
        shutil.copy(os.path.join(samples, name), os.path.join(files, other_case))
        found = [query("filetype", os.path.join(files, n)) for n in (name, other_case)]
        default = query("default", kind)
        if found != [kind, kind] or default != entry:
            fail(f"{name}: types {found}, default {default!r}; expected {kind} and {entry}")
        else:
            ok(f"{name} and {other_case}: {kind}, opened by {entry}")
    dump = os.path.join(files, "PICTURE")  # no extension: the BSAVE header says what it is
    shutil.copy(os.path.join(samples, catalogue.sample("SC8", samples)), dump)
    found = query("filetype", dump)
    if found != "application/x-msx-bsave":
        fail(f"a BSAVE dump without an extension: {found!r}")
    else:
        ok("a BSAVE dump without an extension: application/x-msx-bsave, by its header")

    for name, kind, entry, option in KINDS:
        expected, shot = os.path.join(work, f"expected{option}.png"), os.path.join(work, f"opened{option}.png")
        subprocess.run([os.path.join(build, "kalve"), os.path.join(files, name), option], stdin=subprocess.DEVNULL,
                       check=True, env=dict(env, DOSV_DISPLAY="none", DOSV_SNAPSHOT=expected))
        said = os.path.join(work, "gio.txt")
        with open(said, "w") as out:  # not a pipe: kalve, started by gio, would hold it open
            opener = subprocess.run(["gio", "open", os.path.join(files, name)], env=dict(env, DOSV_SNAPSHOT=shot),
                                    stdin=subprocess.DEVNULL, stdout=out, stderr=out, timeout=30)
        window = None
        deadline = time.time() + 30
        while time.time() < deadline and not (window and os.path.exists(shot)):
            r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^kalve - {name}$"],
                               capture_output=True, text=True)
            window = r.stdout.split()[0] if r.stdout.split() else None
            time.sleep(0.1)
        same = os.path.exists(shot) and open(shot, "rb").read() == open(expected, "rb").read()
        if window:
            subprocess.run(["xdotool", "key", "--window", window, "space"], stderr=subprocess.DEVNULL)
            subprocess.run(["xdotool", "keyup", "space"], stderr=subprocess.DEVNULL)
        gone = False
        deadline = time.time() + 20
        while window and time.time() < deadline and not gone:
            gone = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^kalve - {name}$"],
                                  capture_output=True, text=True).stdout.strip() == ""
            time.sleep(0.1)
        if opener.returncode != 0 or not window or not same or not gone:
            fail(f"gio open {name}: status {opener.returncode} {open(said).read().strip()!r}, window {window}, "
                 f"the view of kalve {option} {same}, ended by a key {gone}")
        else:
            ok(f"gio open {name}: kalve's window titled 'kalve - {name}' shows it as kalve {option} does; "
               "a key ends it")


work = tempfile.mkdtemp(prefix="dosv-desktop-")
try:
    main(work)
finally:
    subprocess.run(["pkill", "-f", os.path.join(work, "prefix", "bin", "kalve")], stderr=subprocess.DEVNULL)
    shutil.rmtree(work, ignore_errors=True)
finish()
