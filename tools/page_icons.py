#!/usr/bin/python3
"""The page's icons, drawn as 16x16 pixel art (a monitor showing colour bars) and scaled up by whole
numbers, nearest pixel: platform/host/web/favicon.ico (16, 32, 48) and icons/icon-192.png, -512.png
(the web manifest's). Run again after changing the drawing; the outputs are kept in the tree.
"""
import os

from PIL import Image

ART = [
    "................",
    ".GGGGGGGGGGGGGG.",
    ".GKKKKKKKKKKKKG.",
    ".GKrrooyyggbbKG.",
    ".GKrrooyyggbbKG.",
    ".GKrrooyyggbbKG.",
    ".GKmmmmccccwwKG.",
    ".GKmmmmccccwwKG.",
    ".GKKKKKKKKKKKKG.",
    ".GGGGGGGGGGGgGG.",
    ".GGGGGGGGGGGGGG.",
    "......GGGG......",
    "......DDDD......",
    "....DDDDDDDD....",
    "................",
    "................",
]
COLOURS = {".": (0, 0, 0, 0), "G": (192, 192, 184, 255), "D": (120, 120, 112, 255), "K": (0, 0, 0, 255),
           "g": (0, 200, 80, 255), "r": (224, 32, 32, 255), "o": (255, 144, 0, 255), "y": (255, 224, 32, 255),
           "b": (32, 96, 255, 255), "m": (192, 32, 192, 255), "c": (32, 200, 224, 255), "w": (255, 255, 255, 255)}

art = Image.new("RGBA", (16, 16))
art.putdata([COLOURS[c] for row in ART for c in row])
here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "platform", "host", "web")
for size in (192, 512):
    art.resize((size, size), Image.NEAREST).save(os.path.join(here, "icons", f"icon-{size}.png"), optimize=True)
art.resize((48, 48), Image.NEAREST).save(os.path.join(here, "favicon.ico"), sizes=[(16, 16), (32, 32), (48, 48)])
