#!/usr/bin/python3
"""Builds the seven "Futura PT" faces of the page from League Spartan and Manrope.

League Spartan (geometric, Futura-like) gives the Latin outlines of each weight; it has no
Cyrillic, so Cyrillic letters that look like Latin ones point at the Latin glyphs and the rest
are taken from Manrope of the nearest weight, scaled to League Spartan's cap and x heights.
The CFF outlines become quadratic TrueType outlines (glyf) with cu2qu.
"""

import os
import unicodedata

from fontTools.pens.cu2quPen import Cu2QuPen
from fontTools.pens.recordingPen import DecomposingRecordingPen
from fontTools.pens.transformPen import TransformPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.subset import Options, Subsetter
from fontTools.ttLib import TTFont, newTable

from common import FONTS, ensure_dir

SPARTAN = "/usr/share/fonts/opentype/league-spartan/LeagueSpartan-{}.otf"
MANROPE = "/usr/share/fonts/truetype/manrope/Manrope-{}.ttf"
FAMILY = "Futura PT"

# weight class, file style, League Spartan face, Manrope face
FACES = [
    (300, "Light", "Light", "Light"),
    (400, "Book", "Regular", "Regular"),
    (500, "Medium", "Medium", "Medium"),
    (600, "Demi", "SemiBold", "SemiBold"),
    (700, "Bold", "Bold", "Bold"),
    (800, "ExtraBold", "ExtraBold", "ExtraBold"),
    (900, "Heavy", "Black", "ExtraBold"),
]

# Cyrillic letters drawn exactly like a Latin letter of the same font.
HOMOGLYPHS = {
    0x0405: "S", 0x0406: "I", 0x0408: "J", 0x0410: "A", 0x0412: "B", 0x0415: "E", 0x041A: "K",
    0x041C: "M", 0x041D: "H", 0x041E: "O", 0x0420: "P", 0x0421: "C", 0x0422: "T", 0x0425: "X",
    0x0401: "\u00cb", 0x0407: "\u00cf",
    0x0430: "a", 0x0435: "e", 0x043E: "o", 0x0440: "p", 0x0441: "c", 0x0443: "y", 0x0445: "x",
    0x0455: "s", 0x0456: "i", 0x0458: "j", 0x0451: "\u00eb", 0x0457: "\u00ef",
}
CYRILLIC = range(0x0400, 0x0530)
# Vietnamese letters with stacked accents: the page never shows them, and they are a fifth of
# the outlines.
DROPPED = range(0x1EA0, 0x1EFA)

COPYRIGHT = ("Copyright 2011-2020 The League of Moveable Type (League Spartan); "
             "Cyrillic from Manrope, Copyright 2018-2020 The Manrope Project Authors")
LICENSE = ("This Font Software is licensed under the SIL Open Font License, Version 1.1. "
           "This license is available with a FAQ at: https://openfontlicense.org")
LICENSE_URL = "https://openfontlicense.org"

# Largest distance, in font units, of a quadratic curve from the cubic it replaces.
MAX_ERR = 1.0


def quadratic_glyph(glyph_set, name, transform=None):
    pen = TTGlyphPen(None)
    target = Cu2QuPen(pen, MAX_ERR, reverse_direction=True)
    if transform:
        target = TransformPen(target, transform)
    glyph_set[name].draw(target)
    return pen.glyph()


def copied_glyph(glyph_set, name, transform):
    """A TrueType glyph of a TrueType source: outlines stay quadratic, components are drawn flat."""
    flat = DecomposingRecordingPen(glyph_set)
    glyph_set[name].draw(flat)
    pen = TTGlyphPen(None)
    flat.replay(TransformPen(pen, transform))
    return pen.glyph()


def to_truetype(font):
    """Replaces the CFF table of font by glyf/loca outlines of the same glyphs."""
    order = font.getGlyphOrder()
    glyph_set = font.getGlyphSet()
    glyf = newTable("glyf")
    glyf.glyphOrder = order
    glyf.glyphs = {name: quadratic_glyph(glyph_set, name) for name in order}
    hmtx = font["hmtx"]
    for name in order:
        glyph = glyf.glyphs[name]
        glyph.recalcBounds(glyf)
        hmtx.metrics[name] = (hmtx.metrics[name][0], getattr(glyph, "xMin", 0))
    del font["CFF "]
    if "VORG" in font:
        del font["VORG"]
    font["glyf"] = glyf
    font["loca"] = newTable("loca")
    maxp = font["maxp"]
    maxp.tableVersion = 0x00010000
    for field in ("maxZones", "maxTwilightPoints", "maxStorage", "maxFunctionDefs",
                  "maxInstructionDefs", "maxStackElements", "maxSizeOfInstructions",
                  "maxComponentElements", "maxPoints", "maxContours", "maxCompositePoints",
                  "maxCompositeContours", "maxComponentDepth"):
        setattr(maxp, field, 0)
    maxp.maxZones = 1
    font["head"].glyphDataFormat = 0
    post = font["post"]
    post.formatType = 3.0
    font.sfntVersion = "\x00\x01\x00\x00"


def add_cyrillic(font, manrope):
    """Maps Cyrillic code points: look-alikes to Latin glyphs, the rest to scaled Manrope glyphs."""
    cmap = font.getBestCmap()
    mcmap = manrope.getBestCmap()
    os2, mos2 = font["OS/2"], manrope["OS/2"]
    upper = os2.sCapHeight / mos2.sCapHeight
    lower = os2.sxHeight / mos2.sxHeight
    added = {}
    for cp, latin in HOMOGLYPHS.items():
        added[cp] = cmap[ord(latin)]
    mset = manrope.getGlyphSet()
    glyf, hmtx = font["glyf"], font["hmtx"]
    order = list(font.getGlyphOrder())
    for cp in CYRILLIC:
        if cp in added or cp not in mcmap:
            continue
        # Lower-case letters are narrowed less than they are lowered, which keeps stems firm.
        sx, sy = (upper, upper) if unicodedata.category(chr(cp)) != "Ll" else (
            (lower + upper) / 2, lower)
        name = f"uni{cp:04X}"
        src = mcmap[cp]
        glyph = copied_glyph(mset, src, (sx, 0, 0, sy, 0, 0))
        glyph.recalcBounds(glyf)
        advance = round(manrope["hmtx"][src][0] * sx)
        glyf.glyphs[name] = glyph
        hmtx.metrics[name] = (advance, getattr(glyph, "xMin", 0))
        order.append(name)
        added[cp] = name
    font.setGlyphOrder(order)
    glyf.glyphOrder = order
    for table in font["cmap"].tables:
        if table.isUnicode():
            table.cmap.update(added)
    os2.ulUnicodeRange1 |= 1 << 9  # Cyrillic
    os2.ulCodePageRange1 |= 1 << 2  # code page 1251


def drop_unused(font):
    options = Options()
    options.layout_features = ["*"]
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    options.notdef_outline = True
    options.glyph_names = False
    options.recalc_timestamp = False
    subsetter = Subsetter(options)
    subsetter.populate(unicodes=[cp for cp in font.getBestCmap() if cp not in DROPPED])
    subsetter.subset(font)


def rename(font, weight, style):
    is_bold, is_regular = weight == 700, weight == 400
    legacy_family = FAMILY if is_bold or is_regular else f"{FAMILY} {style}"
    legacy_style = "Bold" if is_bold else "Regular"
    full = f"{FAMILY} {style}"
    postscript = f"FuturaPT-{style}"
    names = {
        0: COPYRIGHT, 1: legacy_family, 2: legacy_style, 3: f"1.000;ZNTR;{postscript}",
        4: full, 5: "Version 1.000", 6: postscript, 13: LICENSE, 14: LICENSE_URL,
        16: FAMILY, 17: style,
    }
    table = newTable("name")
    table.names = []
    for name_id, text in names.items():
        table.setName(text, name_id, 3, 1, 0x409)
    font["name"] = table
    os2 = font["OS/2"]
    os2.usWeightClass = weight
    os2.fsSelection = (os2.fsSelection & ~0b1100001) | (1 << 5 if is_bold else 1 << 6)
    os2.achVendID = "ZNTR"
    font["head"].macStyle = 1 if is_bold else 0


def build_face(weight, style, spartan_style, manrope_style):
    font = TTFont(SPARTAN.format(spartan_style), recalcTimestamp=False)
    manrope = TTFont(MANROPE.format(manrope_style))
    to_truetype(font)
    add_cyrillic(font, manrope)
    drop_unused(font)
    rename(font, weight, style)
    # Fixed dates keep reruns byte-identical: 2026-10-20 in seconds since 1904.
    font["head"].created = font["head"].modified = 3875817600
    font["head"].fontRevision = 1.0
    return font


def main():
    ensure_dir(FONTS)
    for weight, style, spartan_style, manrope_style in FACES:
        font = build_face(weight, style, spartan_style, manrope_style)
        path = os.path.join(FONTS, f"FuturaCyrillic{style}.ttf")
        font.save(path)
        print(f"fonts: {os.path.relpath(path, FONTS)} ({os.path.getsize(path)} bytes)")


if __name__ == "__main__":
    main()
