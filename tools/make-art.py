#!/usr/bin/python3
"""Draws Plotmill's pictures into resources/art/: the program icon, the splash picture,
the about box's banner and top picture, and the link properties icon.

The pictures are our own: a sheet with a plotted curve, drawn here from lines and
circles. Run it again after changing it; the PNG files are kept in the repository and
built into the program. Needs Debian's python3-pil and fonts-dejavu-core.

Usage: tools/make-art.py [OUTPUT-FOLDER]
"""

import math
import os
import sys

from PIL import Image, ImageDraw, ImageFont

SCALE = 4  # drawn this many times larger, then reduced: smooth edges
FONT_BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"

INK = (24, 40, 72)
BLUE = (36, 99, 170)
PAPER = (250, 250, 246)
PEN_RED = (200, 40, 40)
GRID = (200, 214, 230)


def canvas(width, height, colour=(0, 0, 0, 0)):
    image = Image.new("RGBA", (width * SCALE, height * SCALE), colour)
    return image, ImageDraw.Draw(image)


def finish(image, width, height):
    return image.resize((width, height), Image.LANCZOS)


def box(values):
    return [round(v * SCALE) for v in values]


def curve(x0, y0, width, height, turns=1.5, steps=80):
    """A damped wave across a box: the plotted line of every picture."""
    points = []
    for i in range(steps + 1):
        t = i / steps
        y = math.sin(t * turns * 2 * math.pi) * math.exp(-1.6 * t)
        points.append((x0 + t * width, y0 + height / 2 - y * height / 2))
    return points


def sheet(draw, x, y, w, h, line):
    """A sheet with a fold mark, a grid and the plotted curve."""
    draw.rectangle(box((x, y, x + w, y + h)), fill=PAPER, outline=INK, width=round(line * SCALE))
    for i in range(1, 4):
        gx = x + w * i / 4
        draw.line(box((gx, y + h * 0.1, gx, y + h * 0.9)), fill=GRID, width=max(1, round(line * SCALE / 2)))
    points = [tuple(box(p)) for p in curve(x + w * 0.1, y + h * 0.2, w * 0.8, h * 0.6)]
    draw.line(points, fill=BLUE, width=round(line * 1.6 * SCALE), joint="curve")


def pen(draw, x, y, size):
    """A plotter pen standing on its tip at (x, y)."""
    body = [(x, y), (x - size * 0.18, y - size * 0.35), (x - size * 0.18, y - size),
            (x + size * 0.18, y - size), (x + size * 0.18, y - size * 0.35)]
    draw.polygon([tuple(box(p)) for p in body], fill=PEN_RED, outline=INK)


def icon(size):
    image, draw = canvas(size, size)
    r = size * 0.18
    draw.rounded_rectangle(box((0.5, 0.5, size - 0.5, size - 0.5)), radius=r * SCALE, fill=INK)
    line = max(0.75, size / 40)
    sheet(draw, size * 0.14, size * 0.2, size * 0.72, size * 0.6, line)
    pen(draw, size * 0.78, size * 0.44, size * 0.42)
    return finish(image, size, size)


def text(draw, xy, words, size, colour, bold=True):
    font = ImageFont.truetype(FONT_BOLD if bold else FONT, round(size * SCALE))
    draw.text(tuple(box(xy)), words, font=font, fill=colour)


def splash():
    w, h = 480, 272
    image, draw = canvas(w, h, (255, 255, 255, 255))
    for y in range(h * SCALE):
        t = y / (h * SCALE)
        colour = tuple(round(a + (b - a) * t) for a, b in zip((34, 72, 128), INK))
        draw.line([(0, y), (w * SCALE, y)], fill=colour)
    sheet(draw, 280, 56, 170, 150, 1.5)
    pen(draw, 430, 120, 90)
    text(draw, (28, 70), "Plotmill", 48, (255, 255, 255))
    text(draw, (31, 134), "plot and drawing", 18, (210, 224, 240), bold=False)
    text(draw, (31, 158), "conversion server", 18, (210, 224, 240), bold=False)
    return finish(image, w, h).convert("RGB")


def banner():
    w, h = 72, 320
    image, draw = canvas(w, h, INK + (255,))
    for i in range(7):
        y = 20 + i * 44
        points = [tuple(box((px, py))) for px, py in curve(8, y, w - 16, 30, turns=1 + i * 0.25)]
        draw.line(points, fill=(90, 150, 210), width=round(1.5 * SCALE), joint="curve")
    return finish(image, w, h).convert("RGB")


def top_picture():
    w, h = 360, 64
    image, draw = canvas(w, h, PAPER + (255,))
    for i in range(1, 12):
        x = i * w / 12
        draw.line(box((x, 6, x, h - 6)), fill=GRID, width=SCALE)
    points = [tuple(box(p)) for p in curve(12, 8, w - 24, h - 16, turns=3)]
    draw.line(points, fill=BLUE, width=round(2 * SCALE), joint="curve")
    draw.rectangle(box((0.5, 0.5, w - 0.5, h - 0.5)), outline=INK, width=SCALE)
    return finish(image, w, h).convert("RGB")


def link_icon(size=32):
    image, draw = canvas(size, size)
    c = size / 2
    r = size * 0.44
    line = round(size / 16 * SCALE)
    draw.ellipse(box((c - r, c - r, c + r, c + r)), fill=(230, 240, 250), outline=BLUE, width=line)
    draw.ellipse(box((c - r * 0.45, c - r, c + r * 0.45, c + r)), outline=BLUE, width=line)
    draw.line(box((c - r, c, c + r, c)), fill=BLUE, width=line)
    draw.line(box((c, c - r, c, c + r)), fill=BLUE, width=line)
    return finish(image, size, size)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "resources", "art")
    os.makedirs(out, exist_ok=True)
    pictures = {
        "icon-16.png": icon(16),
        "icon-32.png": icon(32),
        "icon-48.png": icon(48),
        "splash.png": splash(),
        "about-banner.png": banner(),
        "about-top.png": top_picture(),
        "link.png": link_icon(),
    }
    for name, picture in pictures.items():
        picture.save(os.path.join(out, name), optimize=True)


if __name__ == "__main__":
    main()
