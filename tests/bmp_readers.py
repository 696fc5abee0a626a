"""The converters' BMP files opened by a reader that is not ours (Pillow):
the size, the mode and every pixel's colour match the screen image file."""
import os
import subprocess
import sys
import tempfile

from PIL import Image

veldran, morvisk, make_testcard, samples = sys.argv[1:5]


def screen5_colour(data, x, y):
    byte = data[7 + y * 128 + x // 2]
    value = byte >> 4 if x % 2 == 0 else byte & 0x0F
    b1, b2 = data[30343 + 2 * value], data[30344 + 2 * value]
    return ((b1 >> 4 & 7) * 32, (b2 & 7) * 32, (b1 & 7) * 32)


def screen8_colour(data, x, y):
    byte = data[7 + y * 256 + x]
    return ((byte >> 2 & 7) * 32, (byte >> 5) * 32, (byte & 3) * 64)


def check(converter, source, colour_of, bits, work):
    out = os.path.join(work, os.path.basename(source) + ".bmp")
    subprocess.run([converter, source, out], check=True, env=dict(os.environ, DOSV_DISPLAY="none"))
    data = open(source, "rb").read()
    data += b"\xff" * (30375 - len(data)) if len(data) < 30375 else b""
    data += b"\xff" * (54279 - len(data)) if len(data) < 54279 else b""
    with Image.open(out) as image:
        assert image.format == "BMP", image.format
        assert image.size == (256, 212), image.size
        assert image.mode == "P", image.mode
        assert image.info.get("compression", 0) == 0
        rgb = image.convert("RGB")
        for y in range(212):
            for x in range(256):
                got = rgb.getpixel((x, y))
                want = colour_of(data, x, y)
                if got != want:
                    sys.exit(f"{source} ({bits}-bit): pixel ({x}, {y}) is {got}, expected {want}")
    print(f"ok {os.path.basename(source)}: 256x212, {bits}-bit, every pixel as in the screen file")


with tempfile.TemporaryDirectory() as work:
    card5, card8 = os.path.join(work, "card.sc5"), os.path.join(work, "card.sc8")
    subprocess.run([make_testcard, "5", card5], check=True)
    subprocess.run([make_testcard, "8", card8], check=True)
    check(veldran, card5, screen5_colour, 4, work)
    check(morvisk, card8, screen8_colour, 8, work)
    check(veldran, os.path.join(samples, "IMAGE01.SC5"), screen5_colour, 4, work)
    check(morvisk, os.path.join(samples, "IMAGE01.SC8"), screen8_colour, 8, work)
