#!/usr/bin/python3
"""Writes the small TrueType fonts the PCL XL font download tests read into
the directory given as the only argument:
  dl-plain.ttf      simple glyphs A, B, E, a composite C (of A and B) and a
                    composite D (of C and A), an empty space; no hinting
                    tables
  dl-hinted.ttf     the same with 'cvt ', 'fpgm' and 'prep' of 6, 5 and 3 bytes
  dl-vertical.ttf   the plain font with vertical metrics
  dl-vertical36.ttf the same with a typographic descender of -36
  dl-badloca.ttf    the plain font whose last 'loca' entry points past 'glyf'
  dl-badcomposite.ttf the plain font whose composite D claims one more
                    component than its outline holds
  dl-bigtables.ttf  the plain font with 30000 more empty glyphs, so that
                    its tables other than 'glyf' pass 65535 bytes together
                    ('hmtx' and 'loca' each stay below)"""
import os
import struct
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib.tables.DefaultTable import DefaultTable

GLYPHS = [".notdef", "A", "B", "C", "D", "space", "E"]
CODES = {0x41: "A", 0x42: "B", 0x43: "C", 0x44: "D", 0x20: "space", 0x45: "E"}


def box(pen, left, bottom, right, top):
    pen.moveTo((left, bottom))
    pen.lineTo((left, top))
    pen.lineTo((right, top))
    pen.lineTo((right, bottom))
    pen.closePath()


def outlines():
    glyphs = {}
    for name, (l, b, r, t) in ((".notdef", (50, 0, 450, 700)), ("A", (60, 0, 540, 700)),
                               ("B", (80, 0, 520, 650)), ("E", (70, 0, 530, 600))):
        pen = TTGlyphPen(None)
        box(pen, l, b, r, t)
        glyphs[name] = pen.glyph()
    glyphs["space"] = TTGlyphPen(None).glyph()
    # C: A moved by word-sized arguments with a scale, B by byte arguments
    # with x and y scales.
    pen = TTGlyphPen(glyphs)
    pen.addComponent("A", (0.5, 0, 0, 0.5, 300, 0))
    pen.addComponent("B", (0.5, 0, 0, 0.75, 10, 5))
    glyphs["C"] = pen.glyph()
    # D: the composite C and a plain A again.
    pen = TTGlyphPen(glyphs)
    pen.addComponent("C", (1, 0, 0, 1, 0, 0))
    pen.addComponent("A", (1, 0, 0, 1, 20, 0))
    glyphs["D"] = pen.glyph()
    return glyphs


def build(path, descender=-200, hinted=False, vertical=False, padding=0):
    order = GLYPHS + ["pad%05d" % i for i in range(padding)]
    glyphs = outlines()
    for name in order[len(GLYPHS):]:
        glyphs[name] = TTGlyphPen(None).glyph()
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap(CODES)
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics({name: (600, 40 + i if i < len(GLYPHS) else 0) for i, name in enumerate(order)})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "KV Download", "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=800, sTypoDescender=descender, usWinAscent=800, usWinDescent=200)
    fb.setupPost()
    font = fb.font
    if vertical:
        fb.setupVerticalHeader(ascent=500, descent=-500)
        fb.setupVerticalMetrics({name: (1000, 100 + i) for i, name in enumerate(GLYPHS)})
    if hinted:
        for tag, data in (("cvt ", bytes([0x00, 0x10, 0x00, 0x20, 0xFF, 0xF0])),
                          ("fpgm", bytes([0xB1, 0x00, 0x01, 0x21, 0x21])),
                          ("prep", bytes([0xB0, 0x00, 0x21]))):
            table = DefaultTable(tag)
            table.data = data
            font[tag] = table
    font.save(path)


def tables(data):
    count = struct.unpack(">H", data[4:6])[0]
    found = {}
    for i in range(count):
        tag, _, offset, length = struct.unpack(">4sIII", data[12 + 16 * i:28 + 16 * i])
        found[tag.decode("latin-1")] = (offset, length)
    return found


def loca_entries(data):
    found = tables(data)
    long_format = struct.unpack(">h", data[found["head"][0] + 50:found["head"][0] + 52])[0] == 1
    offset, length = found["loca"]
    if long_format:
        return found, long_format, [struct.unpack(">I", data[offset + i:offset + i + 4])[0] for i in range(0, length, 4)]
    return found, long_format, [2 * struct.unpack(">H", data[offset + i:offset + i + 2])[0] for i in range(0, length, 2)]


def damage_loca(source, path):
    data = bytearray(open(source, "rb").read())
    found, long_format, entries = loca_entries(data)
    offset = found["loca"][0]
    past = found["glyf"][1] + 400
    if long_format:
        struct.pack_into(">I", data, offset + 4 * (len(entries) - 1), past)
    else:
        struct.pack_into(">H", data, offset + 2 * (len(entries) - 1), past // 2)
    open(path, "wb").write(data)


def damage_composite(source, path):
    data = bytearray(open(source, "rb").read())
    found, _, entries = loca_entries(data)
    glyph = GLYPHS.index("D")
    start = found["glyf"][0] + entries[glyph]
    at = start + 10
    while True:
        flags = struct.unpack(">H", data[at:at + 2])[0]
        size = 4 + (4 if flags & 1 else 2) + (8 if flags & 0x80 else 4 if flags & 0x40 else 2 if flags & 8 else 0)
        if not flags & 0x20:
            struct.pack_into(">H", data, at, flags | 0x20)
            break
        at += size
    open(path, "wb").write(data)


def main(out):
    os.makedirs(out, exist_ok=True)
    plain = os.path.join(out, "dl-plain.ttf")
    build(plain)
    build(os.path.join(out, "dl-hinted.ttf"), hinted=True)
    build(os.path.join(out, "dl-vertical.ttf"), vertical=True)
    build(os.path.join(out, "dl-vertical36.ttf"), descender=-36, vertical=True)
    damage_loca(plain, os.path.join(out, "dl-badloca.ttf"))
    damage_composite(plain, os.path.join(out, "dl-badcomposite.ttf"))
    build(os.path.join(out, "dl-bigtables.ttf"), padding=30000)


if __name__ == "__main__":
    main(sys.argv[1])
