#!/usr/bin/python3
"""Writes the small TrueType fonts the font tests read into the directory
given as the only argument: a symbol font, a font whose only character map
is a format 2 (high-byte) subtable, a font with a vertical substitution
and two tables at the size limit of the table cache, and a font whose
glyphs stand in the reverse order of their codes, each with an advance of
its own."""
import os
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.feaLib.builder import addOpenTypeFeaturesFromString
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import newTable
from fontTools.ttLib.tables.DefaultTable import DefaultTable
from fontTools.ttLib.tables._c_m_a_p import CmapSubtable


def box_glyph(width):
    pen = TTGlyphPen(None)
    pen.moveTo((50, 0))
    pen.lineTo((50, 700))
    pen.lineTo((width - 50, 700))
    pen.lineTo((width - 50, 0))
    pen.closePath()
    return pen.glyph()


def build(path, glyph_names, cmap_tables, first_char, last_char, extra=None, metrics=None):
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(glyph_names)
    fb.setupCharacterMap({})
    fb.setupGlyf({name: box_glyph(600 if i else 500) for i, name in enumerate(glyph_names)})
    fb.setupHorizontalMetrics(metrics or {name: (600, 50) for name in glyph_names})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "KV Test", "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
    fb.setupPost()
    font = fb.font
    font["cmap"].tables = cmap_tables
    font["OS/2"].usFirstCharIndex = first_char
    font["OS/2"].usLastCharIndex = last_char
    if extra:
        extra(font)
    font.save(path)


def subtable(fmt, platform, encoding, mapping):
    table = CmapSubtable.newSubtable(fmt)
    table.platformID = platform
    table.platEncID = encoding
    table.language = 0
    table.cmap = mapping
    return table


def main(out):
    os.makedirs(out, exist_ok=True)
    letters = [".notdef"] + ["g%02X" % c for c in range(0x20, 0x7F)]

    # Symbol: codes 0xF020 to 0xF07E in a (3, 0) map.
    build(os.path.join(out, "symbol.ttf"), letters,
          [subtable(4, 3, 0, {0xF000 + c: "g%02X" % c for c in range(0x20, 0x7F)})], 0xF020, 0xF07E)

    # High-byte map (3, 2): single bytes 0x20 to 0x7E and the two-byte codes
    # 0x8140 to 0x8145.
    wide = ["w%d" % i for i in range(6)]
    mapping = {c: "g%02X" % c for c in range(0x20, 0x7F)}
    mapping.update({0x8140 + i: "w%d" % i for i in range(6)})
    build(os.path.join(out, "format2.ttf"), letters + wide, [subtable(2, 3, 2, mapping)], 0x20, 0x8145)

    # Vertical: 'A' has a vertical form through a GSUB 'vert' feature; the
    # tables 'edt0' and 'edt1' are 250000 and 249999 bytes long.
    def vertical_extras(font):
        addOpenTypeFeaturesFromString(font, "feature vert { sub g41 by g42; sub g43 by g44; } vert;")
        for tag, size in (("edt0", 250000), ("edt1", 249999)):
            table = DefaultTable(tag)
            table.data = bytes((i * 7) & 0xFF for i in range(size))
            font[tag] = table

    build(os.path.join(out, "vertical.ttf"), letters,
          [subtable(4, 3, 1, {c: "g%02X" % c for c in range(0x20, 0x7F)})], 0x20, 0x7E, vertical_extras)

    # Shifted: codes 0x20 to 0x7E in a (3, 1) map to glyphs 95 down to 1,
    # glyph n advancing 400 + 4n units, so that no code is its own glyph and
    # a code taken for a glyph gets another advance.
    shifted = [".notdef"] + ["g%02X" % c for c in range(0x7E, 0x1F, -1)]
    build(os.path.join(out, "shifted.ttf"), shifted,
          [subtable(4, 3, 1, {c: "g%02X" % c for c in range(0x20, 0x7F)})], 0x20, 0x7E,
          metrics={name: (400 + 4 * i, 50) for i, name in enumerate(shifted)})


if __name__ == "__main__":
    main(sys.argv[1])
