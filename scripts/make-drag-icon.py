#!/usr/bin/env python3
"""Draws the list's drag pointer, a black-edged white up-and-down arrow crossed by
a row bar, and writes it as a 32x32 icon file with an alpha channel.

Usage: make-drag-icon.py [output]   (default: assets/drag.ico beside this script's folder)
"""
import os
import struct
import sys

SIZE = 32


def inside_polygon(x, y, points):
    """Even-odd test of the point (x, y) against a closed polygon."""
    hit = False
    n = len(points)
    for i in range(n):
        x1, y1 = points[i]
        x2, y2 = points[(i + 1) % n]
        if (y1 > y) != (y2 > y):
            cross = x1 + (y - y1) * (x2 - x1) / (y2 - y1)
            if x < cross:
                hit = not hit
    return hit


# The shape in pixel coordinates, top-left origin.
SHAPES = [
    [(16, 1), (25, 10), (7, 10)],  # upper head
    [(7, 22), (25, 22), (16, 31)],  # lower head
    [(13, 10), (19, 10), (19, 22), (13, 22)],  # shaft
    [(5, 14), (27, 14), (27, 18), (5, 18)],  # row bar
]


def filled(x, y):
    if not (0 <= x < SIZE and 0 <= y < SIZE):
        return False
    cx, cy = x + 0.5, y + 0.5
    return any(inside_polygon(cx, cy, shape) for shape in SHAPES)


def pixels():
    """Rows top to bottom of (b, g, r, a): white inside, black one pixel around it."""
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            if filled(x, y):
                edge = any(not filled(x + dx, y + dy)
                           for dx in (-1, 0, 1) for dy in (-1, 0, 1))
                row.append((0, 0, 0, 255) if edge else (255, 255, 255, 255))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


def icon_bytes(rows):
    colour = bytearray()
    mask = bytearray()
    for row in reversed(rows):  # bitmaps are stored bottom-up
        bits = 0
        for x, (b, g, r, a) in enumerate(row):
            colour += bytes((b, g, r, a))
            if a == 0:
                bits |= 1 << (SIZE - 1 - x)
        mask += bits.to_bytes(SIZE // 8, "big")  # 32 bits: already a multiple of 4 bytes
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 32, 0,
                         len(colour) + len(mask), 0, 0, 0, 0)
    image = header + colour + mask
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 32, len(image), 6 + 16)
    return directory + entry + image


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "assets", "drag.ico")
    with open(target, "wb") as out:
        out.write(icon_bytes(pixels()))


if __name__ == "__main__":
    main()
