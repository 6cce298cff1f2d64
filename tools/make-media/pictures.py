#!/usr/bin/python3
"""Builds the pictures of the page and the application and tray icons.

Everything is drawn as SVG (the word marks as outlines of the Futura PT faces made by
fonts.py), rendered by librsvg and packed as PNG, WebP, ICO and ICNS.
"""

import json
import math
import os
import struct

from common import BRAND_RED, ICONS, WWW, copy_bytes, write_bytes
from drawing import Wordmark, app_icon, dial, png_to_webp, render_png, svg

ASSETS = os.path.join(WWW, "assets")
MANIFEST_SIZES = [48, 72, 96, 128, 192, 256, 512]
ICO_SIZES = [16, 24, 32, 48, 64, 256]
# ICNS element types that hold PNG data, by pixel size.
ICNS_TYPES = [(b"icp4", 16), (b"icp5", 32), (b"icp6", 64), (b"ic07", 128), (b"ic08", 256),
              (b"ic09", 512), (b"ic10", 1024), (b"ic11", 32), (b"ic12", 64), (b"ic13", 256),
              (b"ic14", 512)]


def grey(colour):
    """The grey a CSS saturate(0) makes of an sRGB colour "#rrggbb"."""
    r, g, b = (int(colour[i:i + 2], 16) for i in (1, 3, 5))
    level = round(0.2126 * r + 0.7152 * g + 0.0722 * b)
    return f"#{level:02x}{level:02x}{level:02x}"


COVER_SIZE = (1119, 1025)
COVER_DIAL = (COVER_SIZE[0] / 2, COVER_SIZE[1] / 2 + 20, 380)


def dial_box():
    """The whole pixels the cover's dial covers: left, top, width and height."""
    cx, cy, r = COVER_DIAL
    left, top = math.floor(cx - r), math.floor(cy - r)
    side = math.ceil(cx + r) - left
    return left, top, side, side


def cover(ground=BRAND_RED, crop=None):
    """The default cover, 1119 x 1025: the dial in white on a disc of the brand red. Outside
    the dial's ring the picture is transparent, so that as the page's background art it shows
    no edge. The background art is the same picture in grey, drawn so, for a filter would be
    worked out again each time the moving art is drawn, and cut to the dial's box (crop), for
    each step of the art repaints all of its box."""
    cx, cy, r = COVER_DIAL
    # The disc reaches the middle of the ring (13 % of the radius wide), under its white.
    body = (f'<circle cx="{cx:g}" cy="{cy:g}" r="{r * (1 - 0.13 / 2):g}" fill="{ground}"/>'
            + dial(cx, cy, r))
    left, top, w, h = crop or (0, 0, *COVER_SIZE)
    return render_png(svg(w, h, body, view=f"{left} {top} {w} {h}"), w, h)


def wordmark_line(width, height, words, emblem):
    """Word mark pictures: an optional dial emblem, then words of (text, face) in red."""
    cap = height * 0.56
    gap = cap * 0.42
    marks = [Wordmark(text, style, tracking=0.06) for text, style in words]
    emblem_size = height * 0.86 if emblem else 0
    total = emblem_size + (gap if emblem else 0) + sum(m.scaled_width(cap) for m in marks)
    total += gap * (len(marks) - 1)
    scale = min(1.0, (width * 0.96) / total)
    cap, gap, emblem_size = cap * scale, gap * scale, emblem_size * scale
    total *= scale
    x = (width - total) / 2
    baseline = height / 2 + cap / 2
    body = []
    if emblem:
        r = emblem_size / 2
        body.append(f'<circle cx="{x + r:.2f}" cy="{height / 2:.2f}" r="{r:.2f}" '
                    f'fill="{BRAND_RED}"/>')
        body.append(dial(x + r, height / 2 + r * 0.06, r * 0.78, ticks=7))
        x += emblem_size + gap
    for mark in marks:
        body.append(f'<path fill="{BRAND_RED}" d="{mark.path(cap, x, baseline)}"/>')
        x += mark.scaled_width(cap) + gap
    return render_png(svg(width, height, "".join(body)), width, height)


def moxlo_svg(ink="#1c1617"):
    """The Moxlo station's word mark as a small standalone SVG of 97.02 x 22.59 units; in
    white it is the background art while that station is shown."""
    w, h = 97.02, 22.59
    mark = Wordmark("MOXLO", "Heavy", tracking=0.04)
    cap = min(h * 0.92, mark.cap * (w / mark.width))
    x = (w - mark.scaled_width(cap)) / 2
    baseline = (h + cap) / 2
    body = f'<path fill="{ink}" d="{mark.path(cap, x, baseline)}"/>'
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            + svg(w, h, f"<title>MOXLO</title>{body}") + "\n")


def tray_picture():
    """32 x 32 tray picture: a red disc with a bold, tickless dial, readable at that size."""
    body = (f'<circle cx="16" cy="16" r="15.5" fill="{BRAND_RED}"/>'
            + dial(16, 17, 12, ticks=0, needle=-60, weight=1.7))
    return render_png(svg(32, 32, body), 32, 32)


# Shadows drawn beforehand, for boxes whose shadow is painted anew each time anything in front
# of or behind it moves: name -> corner radii (top left, top right, bottom right, bottom left),
# vertical offset, blur radius and opacity of a black CSS box-shadow.
SHADOWS = {
    "cover": ((12, 12, 12, 12), 14, 34, 0.38),
    "tuner": ((22, 22, 0, 0), -10, 30, 0.28),
}


def rounded_box(x, y, w, h, radii):
    """SVG path of a box with its own radius at each corner (clockwise from the top left)."""
    tl, tr, br, bl = radii
    return (f"M{x + tl},{y} H{x + w - tr} A{tr},{tr} 0 0 1 {x + w},{y + tr} "
            f"V{y + h - br} A{br},{br} 0 0 1 {x + w - br},{y + h} H{x + bl} "
            f"A{bl},{bl} 0 0 1 {x},{y + h - bl} V{y + tl} A{tl},{tl} 0 0 1 {x + tl},{y} Z")


def shadow_geometry(radii, offset, blur):
    """Where a box lies in its shadow picture: the outsets (top, right, bottom, left) from the
    box to the picture's edges, and the box's size. The box is just big enough that its edges
    run straight past the corners' reach, so a border image cut through its middle (2 px
    there) stretches the picture to any larger box."""
    margin = 3 * blur // 2  # three standard deviations: a CSS blur radius is two
    reach = max(radii) + margin + abs(offset)
    return (margin - offset, margin, margin + offset, margin), 2 * reach + 2


def shadow_picture(radii, offset, blur, opacity):
    """The shadow as a box-shadow draws it: blurred, offset, and only outside the box."""
    (top, right, bottom, left), box = shadow_geometry(radii, offset, blur)
    width, height = left + box + right, top + box + bottom
    body = (f'<defs><filter id="b" filterUnits="userSpaceOnUse" x="0" y="0" width="{width}" '
            f'height="{height}"><feGaussianBlur stdDeviation="{blur / 2:g}"/></filter>'
            f'<mask id="m" maskUnits="userSpaceOnUse" x="0" y="0" width="{width}" '
            f'height="{height}"><rect width="{width}" height="{height}" fill="#fff"/>'
            f'<path d="{rounded_box(left, top, box, box, radii)}" fill="#000"/></mask></defs>'
            f'<g mask="url(#m)"><path d="{rounded_box(left, top + offset, box, box, radii)}" '
            f'fill="#000" fill-opacity="{opacity:g}" filter="url(#b)"/></g>')
    return render_png(svg(width, height, body), width, height)


def ico(pngs):
    """An ICO file whose images are all stored as PNG (sizes up to 256 pixels)."""
    header = struct.pack("<HHH", 0, 1, len(pngs))
    offset = len(header) + 16 * len(pngs)
    entries, data = b"", b""
    for size, png in pngs:
        side = 0 if size >= 256 else size
        entries += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(png), offset)
        offset += len(png)
        data += png
    return header + entries + data


def icns(elements):
    body = b"".join(kind + struct.pack(">I", len(png) + 8) + png for kind, png in elements)
    return b"icns" + struct.pack(">I", len(body) + 8) + body


def manifest():
    icons = [{"src": f"assets/icons/icon-{n}.webp", "sizes": f"{n}x{n}", "type": "image/png",
              "purpose": "any"} for n in MANIFEST_SIZES]
    doc = {"name": "ZENTROVA Radio", "short_name": "ZENTROVA", "start_url": "index.html",
           "display": "standalone", "orientation": "portrait", "background_color": BRAND_RED,
           "theme_color": BRAND_RED, "lang": "de", "icons": icons}
    return (json.dumps(doc, indent=2, ensure_ascii=False) + "\n").encode()


def main():
    icon_png = {}

    def icon(size):
        if size not in icon_png:
            icon_png[size] = render_png(app_icon(size, ticks=9 if size >= 48 else 0), size, size)
        return icon_png[size]

    outputs = {
        os.path.join(ASSETS, "icon.webp"): png_to_webp(cover()),
        os.path.join(ASSETS, "logo.webp"): png_to_webp(
            wordmark_line(6823, 890, [("ZENTROVA", "Heavy"), ("RADIO", "Book")], emblem=False)),
        os.path.join(ASSETS, "zentrova_logo@4x.webp"): png_to_webp(
            wordmark_line(4150, 794, [("ZENTROVA", "Heavy")], emblem=True)),
        os.path.join(ASSETS, "moxlo_logo.svg"): moxlo_svg().encode(),
        os.path.join(ASSETS, "art.webp"): png_to_webp(cover(grey(BRAND_RED), dial_box())),
        os.path.join(ASSETS, "moxlo_art.svg"): moxlo_svg("#ffffff").encode(),
        os.path.join(WWW, "manifest.json"): manifest(),
        os.path.join(ICONS, "32x32.png"): icon(32),
        os.path.join(ICONS, "128x128.png"): icon(128),
        os.path.join(ICONS, "128x128@2x.png"): icon(256),
        os.path.join(ICONS, "icon.ico"): ico([(n, icon(n)) for n in ICO_SIZES]),
        os.path.join(ICONS, "icon.icns"): icns([(kind, icon(n)) for kind, n in ICNS_TYPES]),
        os.path.join(ICONS, "tray.png"): tray_picture(),
    }
    for name, spec in SHADOWS.items():
        outputs[os.path.join(ASSETS, "shadows", f"{name}.webp")] = png_to_webp(shadow_picture(*spec))
    for n in MANIFEST_SIZES:
        outputs[os.path.join(ASSETS, "icons", f"icon-{n}.webp")] = icon(n)
    for path, data in outputs.items():
        write_bytes(path, data)
        print(f"pictures: {os.path.relpath(path, os.path.dirname(WWW))} ({len(data)} bytes)")
    for original, copy in (("icon.webp", "zentrovaradio_icon@4x.webp"),
                           ("logo.webp", "zentrovaradio_final@4x.webp")):
        copy_bytes(os.path.join(ASSETS, original), os.path.join(ASSETS, copy))


if __name__ == "__main__":
    main()
