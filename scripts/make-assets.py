#!/usr/bin/env python3
"""Draws the program's own pointer images and writes them into assets/.

HAND-M.CUR: a 32 x 32 pointing hand, 32-bit colour with an AND mask, hot spot
at the tip of the index finger. Run from anywhere; rewrites the file.
"""
import os
import struct

# '#' outline, '.' white fill, ' ' transparent. The finger tip sits at (7, 1).
HAND = [
    "                                ",
    "      ###                       ",
    "     #...#                      ",
    "     #...#                      ",
    "     #...#                      ",
    "     #...#                      ",
    "     #...####                   ",
    "     #...#...###                ",
    "     #...#...#..###             ",
    "     #...#...#..#..##           ",
    " ### #...#...#..#..#.#          ",
    "#...##...#...#..#..#.#          ",
    "#....#...............#          ",
    " #...#...............#          ",
    "  #..................#          ",
    "  #..................#          ",
    "   #.................#          ",
    "   #................#           ",
    "    #...............#           ",
    "    #..............#            ",
    "     #.............#            ",
    "     #............#             ",
    "      #...........#             ",
    "      #############             ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
]
HOT_X, HOT_Y = 7, 1
SIZE = 32


def cursor_bytes():
    assert len(HAND) == SIZE and all(len(row) == SIZE for row in HAND)
    pixels = bytearray()
    mask = bytearray()
    # Bitmap rows run bottom-up.
    for row in reversed(HAND):
        bits = 0
        for x, ch in enumerate(row):
            if ch == "#":
                pixels += bytes((0, 0, 0, 255))
            elif ch == ".":
                pixels += bytes((255, 255, 255, 255))
            else:
                pixels += bytes((0, 0, 0, 0))
                bits |= 1 << (31 - x)
        mask += struct.pack(">I", bits)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 32, 0,
                         len(pixels) + len(mask), 0, 0, 0, 0)
    image = header + bytes(pixels) + bytes(mask)
    directory = struct.pack("<HHH", 0, 2, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, HOT_X, HOT_Y, len(image), 6 + 16)
    return directory + entry + image


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    assets = os.path.join(root, "assets")
    os.makedirs(assets, exist_ok=True)
    with open(os.path.join(assets, "HAND-M.CUR"), "wb") as f:
        f.write(cursor_bytes())


if __name__ == "__main__":
    main()
