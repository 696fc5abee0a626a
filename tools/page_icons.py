#!/usr/bin/python3
"""The icons, drawn as 16x16 pixel art (a monitor showing colour bars) and scaled up by whole numbers,
nearest pixel: the page's, platform/host/web/favicon.ico (16, 32, 48) and icons/icon-192.png, -512.png
(the web manifest's); the desktop's, packaging/icons/hicolor/ as installed (PNGs of the usual sizes, and
the same pixels as squares of an SVG for any other); and kalve.exe's, platform/host/windows/kalve.ico.
Run again after changing the drawing; the outputs are kept in the tree.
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


def nearest(size):
    return art.resize((size, size), Image.NEAREST)


def svg():
    """The art's pixels as squares, a rectangle for each run of one colour along a row."""
    rects = []
    for y, row in enumerate(ART):
        x = 0
        while x < len(row):
            end = x
            while end < len(row) and row[end] == row[x]:
                end += 1
            r, g, b, a = COLOURS[row[x]]
            if a:
                rects.append(f'  <rect x="{x}" y="{y}" width="{end - x}" height="1" fill="#{r:02x}{g:02x}{b:02x}"/>\n')
            x = end
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{SIZE}" height="{SIZE}" viewBox="0 0 {SIZE} {SIZE}" '
            f'shape-rendering="crispEdges">\n' + "".join(rects) + "</svg>\n")


SIZE = 16
art = Image.new("RGBA", (SIZE, SIZE))
art.putdata([COLOURS[c] for row in ART for c in row])
tree = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
web = os.path.join(tree, "platform", "host", "web")
for size in (192, 512):
    nearest(size).save(os.path.join(web, "icons", f"icon-{size}.png"), optimize=True)
nearest(48).save(os.path.join(web, "favicon.ico"), sizes=[(16, 16), (32, 32), (48, 48)],
                 append_images=[nearest(16), nearest(32)])
hicolor = os.path.join(tree, "packaging", "icons", "hicolor")
for size in (16, 32, 48, 64, 128, 256, 512):
    folder = os.path.join(hicolor, f"{size}x{size}", "apps")
    os.makedirs(folder, exist_ok=True)
    nearest(size).save(os.path.join(folder, "kalve.png"), optimize=True)
os.makedirs(os.path.join(hicolor, "scalable", "apps"), exist_ok=True)
with open(os.path.join(hicolor, "scalable", "apps", "kalve.svg"), "w") as f:
    f.write(svg())
nearest(256).save(os.path.join(tree, "platform", "host", "windows", "kalve.ico"),
                  sizes=[(16, 16), (32, 32), (48, 48), (256, 256)],
                  append_images=[nearest(16), nearest(32), nearest(48)])
