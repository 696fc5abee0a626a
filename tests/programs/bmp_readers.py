"""The converters' BMP files opened by a reader that is not ours (Pillow):
the size, the mode and every pixel's colour match the screen image file, for
every converter of the catalogue, on a test card and a sample of its kind."""
import os
import subprocess
import sys
import tempfile

from PIL import Image

import catalogue

build, make_testcard, samples = sys.argv[1:4]


def colour_of(kind, bits, data, x, y):
    """What the converter must make of pixel (x, y): a 4-bit picture's value shows the file's own
    palette entry (levels 0-7 as level * 32), an 8-bit one's the fixed SCREEN 8 colours."""
    row = 7 + y * kind["row_bytes"]
    if bits == 4:
        byte = data[row + x // 2]
        value = byte >> 4 if x % 2 == 0 else byte & 0x0F
        palette = 7 + 212 * kind["row_bytes"] + kind["gap_bytes"]
        b1, b2 = data[palette + 2 * value], data[palette + 2 * value + 1]
        return ((b1 >> 4 & 7) * 32, (b2 & 7) * 32, (b1 & 7) * 32)
    byte = data[row + x]
    return ((byte >> 2 & 7) * 32, (byte >> 5) * 32, (byte & 3) * 64)


def check(program, kind, bits, source, work):
    out = os.path.join(work, os.path.basename(source) + ".bmp")
    subprocess.run([os.path.join(build, program), source, out], check=True,
                   env=dict(os.environ, DOSV_DISPLAY="none"))
    data = open(source, "rb").read()
    data += b"\xff" * max(0, kind["file_bytes"] - len(data))  # what a read past the end gives
    width = kind["row_bytes"] * 8 // bits
    with Image.open(out) as image:
        assert image.format == "BMP", image.format
        assert image.size == (width, 212), image.size
        assert image.mode == "P", image.mode
        assert image.info.get("compression", 0) == 0
        rgb = image.convert("RGB")
        for y in range(212):
            for x in range(width):
                got = rgb.getpixel((x, y))
                want = colour_of(kind, bits, data, x, y)
                if got != want:
                    sys.exit(f"{program} {source}: pixel ({x}, {y}) is {got}, expected {want}")
    print(f"ok {program} {os.path.basename(source)}: {width}x212, {bits}-bit, every pixel as in the screen file")


with tempfile.TemporaryDirectory() as work:
    for program, extension, _ in catalogue.CONVERTERS:
        kind = next(k for k in catalogue.KINDS if k["extension"] == extension)
        bits = catalogue.BITS[program]
        card = os.path.join(work, "card." + extension.lower())
        subprocess.run([make_testcard, str(kind["screen"]), card], check=True)
        check(program, kind, bits, card, work)
        check(program, kind, bits, os.path.join(samples, catalogue.sample(extension, samples)), work)
