"""The catalogue (catalogue.json at the top of the tree) for the Python tests:
the programs, their views, the kinds of screen file, the shortcuts, and the
bundled samples of each kind."""
import json
import os

_TOP = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
_CATALOGUE = json.load(open(os.path.join(_TOP, "catalogue.json")))
SAMPLES = os.path.normpath(os.path.join(_TOP, "samples"))  # the bundled samples

KINDS = _CATALOGUE["kinds"]
PROGRAMS = [p["name"] for p in _CATALOGUE["programs"]]
# (program, option, kind's extension, BIOS mode) for every view
VIEWS = [(p["name"], v["option"], v["kind"], int(v["mode"].rstrip("h"), 16))
         for p in _CATALOGUE["programs"] for v in p.get("views", [])]
# DRAWN[(program, option)]: the part of the screen the view draws the picture in, as (x, y, width, height)
DRAWN = {(p["name"], v["option"]): tuple(v["drawn"][side] for side in ("x", "y", "width", "height"))
         for p in _CATALOGUE["programs"] for v in p.get("views", [])}
# (program, kind's extension, output's extension) for every converter; BITS[program]: its output's bits a pixel
CONVERTERS = [(p["name"], p["converts"]["kind"], p["converts"]["to"])
              for p in _CATALOGUE["programs"] if "converts" in p]
BITS = {p["name"]: p["converts"]["bits"] for p in _CATALOGUE["programs"] if "converts" in p}


def kind_of(name):
    """The kind's extension a file's name has (any case), or None."""
    extension = os.path.splitext(name)[1][1:].upper()
    return extension if any(k["extension"] == extension for k in KINDS) else None


def samples_of(kind, folder=SAMPLES):
    """The names of the samples of a kind in a folder (the bundled samples unless told), in order."""
    return sorted(name for name in os.listdir(folder) if kind_of(name) == kind)


def sample(kind, folder=SAMPLES):
    """A sample of a kind, the first of them by name: what a test that needs "a SCREEN 8 file" views."""
    return samples_of(kind, folder)[0]


def short_sample(kind, folder=SAMPLES):
    """The first sample of a kind shorter than a whole file of it (no palette tables, or cut short)."""
    whole = next(k["file_bytes"] for k in KINDS if k["extension"] == kind)
    return next(name for name in samples_of(kind, folder) if os.path.getsize(os.path.join(folder, name)) < whole)


def dos_name(name):
    """The 8.3 name DOS holds a bundled sample under: in capitals, the name cut to 8 characters and the
    extension to 3 (the samples' names have no character DOS refuses)."""
    base, extension = os.path.splitext(name)
    return (base[:8] + extension[:4]).upper()


def first_view(kind):
    """The kind's own view, as (program, option): what a desktop entry or a gallery runs."""
    option = next(k["view"] for k in KINDS if k["extension"] == kind)
    return next((program, o) for program, o, k, _ in VIEWS if k == kind and o == option)


def views_of(kind):
    """The views of a kind as (program, option): its own view first, then the others in the catalogue's order."""
    if not kind:
        return []
    own = first_view(kind)
    return [own] + [(program, option) for program, option, k, _ in VIEWS if k == kind and (program, option) != own]


def converters_of(kind):
    """The converters of a kind as (program, output's extension)."""
    return [(program, to) for program, k, to in CONVERTERS if k == kind]


def shortcuts(name):
    """The commands offered for a file, as the page offers them."""
    kind = kind_of(name)
    if not kind:
        return []
    base = os.path.splitext(name)[0]
    return ([f"{program} {name} {option}" for program, option in views_of(kind)] +
            [f"{program} {name} {base}.{to}" for program, to in converters_of(kind)])


MEANINGS = _CATALOGUE["meanings"]


def meaning_of(line):
    """The English meaning of a line a program writes: the catalogue's for the longest Japanese text the
    line ends with, or None."""
    text = line.strip()
    keys = sorted((k for k in MEANINGS if text.endswith(k)), key=len, reverse=True)
    return MEANINGS[keys[0]] if keys else None
