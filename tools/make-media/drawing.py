"""SVG pieces of the visual identity (the radio dial and word marks) and their rendering."""

import math
import os
import subprocess
import tempfile

from fontTools.pens.svgPathPen import SVGPathPen
from fontTools.pens.transformPen import TransformPen
from fontTools.ttLib import TTFont

from common import BRAND_RED, FONTS, run

WHITE = "#ffffff"


def face(style):
    return os.path.join(FONTS, f"FuturaCyrillic{style}.ttf")


class Wordmark:
    """A line of text as outline paths of one face, laid out with even letter spacing."""

    def __init__(self, text, style, tracking=0.0):
        font = TTFont(face(style))
        self.cap = font["OS/2"].sCapHeight
        cmap, glyphs, hmtx = font.getBestCmap(), font.getGlyphSet(), font["hmtx"]
        self.parts = []
        x = 0.0
        em = font["head"].unitsPerEm
        for ch in text:
            name = cmap[ord(ch)]
            self.parts.append((name, x, glyphs))
            x += hmtx[name][0] + tracking * em
        # The last letter's spacing is not part of the mark.
        self.width = x - tracking * em if text else 0.0

    def path(self, height, x0, baseline, decimals=2):
        """SVG path data: cap height scaled to height, left edge at x0, on baseline."""
        k = height / self.cap
        pen = SVGPathPen(None, ntos=lambda v: f"{round(v, decimals):g}")
        for name, x, glyphs in self.parts:
            glyphs[name].draw(TransformPen(pen, (k, 0, 0, -k, x0 + x * k, baseline)))
        return pen.getCommands()

    def scaled_width(self, height):
        return self.width * height / self.cap


def polar(cx, cy, r, degrees):
    a = math.radians(degrees)
    return cx + r * math.cos(a), cy + r * math.sin(a)


def dial(cx, cy, r, ink=WHITE, ticks=9, needle=-64.0, weight=1.0):
    """The station's emblem: a tuning dial with a scale over its upper arc and a needle.

    r is the outer radius of the ring; angles are in degrees, clockwise from three o'clock.
    weight thickens ring, needle and hub for small pictures.
    """
    ring = r * 0.13 * weight
    parts = [f'<circle cx="{cx:g}" cy="{cy:g}" r="{r - ring / 2:g}" fill="none" '
             f'stroke="{ink}" stroke-width="{ring:g}"/>']
    if ticks:
        start, end = -160.0, -20.0
        for i in range(ticks):
            a = start + (end - start) * i / (ticks - 1)
            long_tick = i % 2 == 0
            x1, y1 = polar(cx, cy, r * 0.70, a)
            x2, y2 = polar(cx, cy, r * (0.50 if long_tick else 0.58), a)
            width = r * (0.06 if long_tick else 0.045)
            parts.append(f'<line x1="{x1:.2f}" y1="{y1:.2f}" x2="{x2:.2f}" y2="{y2:.2f}" '
                         f'stroke="{ink}" stroke-width="{width:.2f}" stroke-linecap="round"/>')
    nx, ny = polar(cx, cy, r * (0.46 if ticks else 0.62), needle)
    parts.append(f'<line x1="{cx:g}" y1="{cy:g}" x2="{nx:.2f}" y2="{ny:.2f}" stroke="{ink}" '
                 f'stroke-width="{r * 0.09 * weight:.2f}" stroke-linecap="round"/>')
    parts.append(f'<circle cx="{cx:g}" cy="{cy:g}" r="{r * 0.15 * weight:.2f}" fill="{ink}"/>')
    return "".join(parts)


def svg(width, height, body, view=None):
    view = view or f"0 0 {width:g} {height:g}"
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width:g}" height="{height:g}" '
            f'viewBox="{view}">{body}</svg>')


def app_icon(size, ticks=9):
    """The square application icon: the dial in white on a red rounded square."""
    s = 1000
    body = (f'<rect x="20" y="20" width="960" height="960" rx="210" fill="{BRAND_RED}"/>'
            + dial(500, 500, 350, ticks=ticks, weight=1.0 if ticks else 1.5))
    return svg(size, size, body, view=f"0 0 {s} {s}")


def render_png(svg_text, width, height):
    """PNG bytes of an SVG at an exact pixel size (librsvg, 8-bit RGBA)."""
    return run("rsvg-convert", "-w", str(width), "-h", str(height), "-f", "png",
               input=svg_text.encode())


def png_to_webp(png, lossless=True, quality=90):
    with tempfile.TemporaryDirectory() as tmp:
        src, dst = os.path.join(tmp, "in.png"), os.path.join(tmp, "out.webp")
        with open(src, "wb") as f:
            f.write(png)
        mode = ["-lossless", "-z", "9"] if lossless else ["-q", str(quality), "-m", "6"]
        subprocess.run(["cwebp", "-quiet", "-metadata", "none", *mode, src, "-o", dst],
                       check=True)
        with open(dst, "rb") as f:
            return f.read()
