#!/usr/bin/python3
"""Makes the picture fixtures of the format tests with Debian's own encoders, and
for each the reference decoder's pixels.

    make-format-fixtures.py OUTDIR

OUTDIR receives NAME.EXT (the file to load) and NAME.ref.png or NAME.ref.ppm (what
the format's reference decoder makes of it: heif-convert, dwebp, tiff2rgba, djxl,
or Pillow where those cannot say; lcms2's tificc for embedded colour profiles). A
.ref.png may carry alpha; a .ref.ppm is already over white. manifest.txt lists
"NAME.EXT REFERENCE [TOLERANCE]" a line, the tolerance in levels a channel.
"""
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import icc_profiles  # noqa: E402

OUT = None
TMP = None
MANIFEST = []


def run(*args):
    subprocess.run([str(a) for a in args], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


def tmp(name):
    return os.path.join(TMP, name)


def out(name):
    return os.path.join(OUT, name)


def entry(name, reference, tolerance=0):
    MANIFEST.append(f"{name} {reference}" + (f" {tolerance}" if tolerance else ""))


# ---- source pictures, drawn here -------------------------------------------------

def photo(width, height, seed, alpha=False, deep=False):
    """Rows of (r, g, b[, a]) samples, 0-255 or 0-65535: gradients, shapes and noise,
    so that lossy coders have texture to work on."""
    rnd = random.Random(seed)
    top = 65535 if deep else 255
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            r = (x * 255 // max(1, width - 1) + seed * 40) % 256
            g = (y * 255 // max(1, height - 1) + 3 * seed) % 256
            b = ((x + y) * 4 + seed * 17) % 256
            if (x - width // 3) ** 2 + (y - height // 2) ** 2 < (height // 3) ** 2:
                r, g, b = 230 - b // 3, 40 + g // 4, 60
            noise = rnd.randint(-12, 12)
            px = [min(255, max(0, c + noise)) for c in (r, g, b)]
            if deep:
                px = [c * 257 + rnd.randint(-128, 127) if 0 < c < 255 else c * 257 for c in px]
                px = [min(65535, max(0, c)) for c in px]
            if alpha:
                a = (x * 255) // max(1, width - 1)
                if y < height // 4:
                    a = 0 if x % 7 else 255
                px.append(a * 257 if deep else a)
            row.append(tuple(px))
        rows.append(row)
    return rows


def write_png(path, rows, deep=False):
    """A PNG of the rows, 8 or 16 bits a sample, written by hand so 16-bit RGB works."""
    channels = len(rows[0][0])
    colour = {1: 0, 3: 2, 4: 6}[channels]
    fmt = ">" + ("H" if deep else "B") * channels
    raw = b"".join(b"\0" + b"".join(struct.pack(fmt, *px) for px in row) for row in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    ihdr = struct.pack(">IIBBBBB", len(rows[0]), len(rows), 16 if deep else 8, colour, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(raw))
                + chunk(b"IEND", b""))
    return path


def read_png_samples(path):
    """(width, height, channels, bits, samples) of a plain non-interlaced PNG: Pillow 9
    narrows 16-bit colour to 8 bits, which hides what a decoder was given."""
    data = open(path, "rb").read()
    at, idat = 8, b""
    while at < len(data):
        n, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + n]
        at += 12 + n
        if kind == b"IHDR":
            width, height, bits, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
    assert interlace == 0 and bits in (8, 16)
    channels = {0: 1, 2: 3, 4: 2, 6: 4}[colour]
    bpp = channels * bits // 8
    stride = width * bpp
    raw = zlib.decompress(idat)
    prev = bytearray(stride)
    rows = bytearray()
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows += line
        prev = line
    samples = struct.unpack(">%dH" % (len(rows) // 2), rows) if bits == 16 else tuple(rows)
    return width, height, channels, bits, samples


def write_ppm(path, width, height, rgb):
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (width, height) + bytes(rgb))


# ---- TIFF: written plainly here, laid out by tiffcp, referenced by tiff2rgba -----

def write_tiff(path, width, height, samples, bits, photometric, data, colormap=None,
               extra=None, orientation=None):
    """One uncompressed strip, little-endian; data are the packed sample bytes."""
    tags = [(256, 4, [width]), (257, 4, [height]), (258, 3, [bits] * samples),
            (259, 3, [1]), (262, 3, [photometric]), (273, 4, [0]), (277, 3, [samples]),
            (278, 4, [height]), (279, 4, [len(data)]), (284, 3, [1])]
    if colormap:
        tags.append((320, 3, colormap))
    if extra is not None:
        tags.append((338, 3, [extra]))
    if orientation:
        tags.append((274, 3, [orientation]))
    tags.sort()
    size = {3: 2, 4: 4}
    ifd_at = 8
    ifd_len = 2 + 12 * len(tags) + 4
    blobs = b""
    blob_at = ifd_at + ifd_len
    entries = b""
    pixel_at_field = None
    for tag, kind, values in tags:
        payload = b"".join(struct.pack("<H" if kind == 3 else "<I", v) for v in values)
        if len(payload) <= 4:
            if tag == 273:
                pixel_at_field = len(entries) + 8
            entries += struct.pack("<HHI", tag, kind, len(values)) + payload.ljust(4, b"\0")
        else:
            entries += struct.pack("<HHII", tag, kind, len(values), blob_at + len(blobs))
            blobs += payload
            if len(blobs) % 2:
                blobs += b"\0"
    pixels_at = blob_at + len(blobs)
    head = b"II*\0" + struct.pack("<I", ifd_at)
    ifd = struct.pack("<H", len(tags)) + entries + struct.pack("<I", 0)
    ifd = bytearray(ifd)
    struct.pack_into("<I", ifd, 2 + pixel_at_field, pixels_at)
    with open(path, "wb") as f:
        f.write(head + bytes(ifd) + blobs + data)
    return path


def pack_rows(rows, deep):
    fmt = "<" + ("H" if deep else "B") * len(rows[0][0])
    return b"".join(struct.pack(fmt, *px) for row in rows for px in row)


def pack_bits(rows, bits):
    """Rows of small values packed high bit first, each row starting on a byte."""
    data = bytearray()
    for row in rows:
        acc, filled = 0, 0
        for v in row:
            acc = (acc << bits) | v
            filled += bits
            if filled == 8:
                data.append(acc)
                acc, filled = 0, 0
        if filled:
            data.append(acc << (8 - filled))
    return bytes(data)


def palette_reference(indices, cmap, ref):
    """A palette's 16-bit map entries rounded to the nearest 8-bit value, the rule
    tiff2rgba breaks by keeping only the high byte."""
    n = len(cmap) // 3
    to8 = [(v * 255 + 32767) // 65535 for v in cmap]
    rgb = bytearray()
    for row in indices:
        for i in row:
            rgb += bytes((to8[i], to8[n + i], to8[2 * n + i]))
    write_ppm(ref, len(indices[0]), len(indices), rgb)


def over_white_reference(rows, ref):
    """Grey and unassociated alpha over white, as every format's alpha lies."""
    rgb = bytearray()
    for row in rows:
        for g, a in row:
            rgb += bytes([(g * a + 255 * (255 - a) + 127) // 255] * 3)
    write_ppm(ref, len(rows[0]), len(rows), rgb)


def tiff_reference(tiff, ref):
    """tiff2rgba's RGBA (associated alpha) over white, as a PPM."""
    rgba = tmp("rgba.tif")
    run("tiff2rgba", "-c", "none", tiff, rgba)
    image = Image.open(rgba)
    width, height = image.size
    offsets, counts = image.tag_v2[273], image.tag_v2[279]
    raw = open(rgba, "rb").read()
    data = b"".join(raw[o:o + c] for o, c in zip(offsets, counts))
    pixels = bytearray()
    for i in range(width * height):
        r, g, b, a = data[4 * i:4 * i + 4]
        pixels += bytes(min(255, c + 255 - a) for c in (r, g, b))
    with open(ref, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (width, height) + bytes(pixels))


def source_reference(rows, ref, deep):
    """The drawn samples themselves, 16-bit ones rounded to the nearest 8-bit value."""
    def to8(v):
        return (v * 255 + 32767) // 65535 if deep else v

    height, width = len(rows), len(rows[0])
    pixels = bytearray()
    for row in rows:
        for px in row:
            grey = len(px) == 1
            pixels += bytes(to8(px[0]) for _ in range(3)) if grey else bytes(to8(c) for c in px[:3])
    with open(ref, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (width, height) + bytes(pixels))


def tiffs():
    w, h = 53, 37
    rgb = photo(w, h, 1)
    rgba = photo(w, h, 2, alpha=True)
    deep = photo(w, h, 3, deep=True)
    deep_alpha = photo(w, h, 4, alpha=True, deep=True)
    grey = [[(px[1],) for px in row] for row in rgb]
    grey16 = [[(px[0],) for px in row] for row in deep]
    palette_rows = [[((x // 5 + y // 4) % 12,) for x in range(w)] for y in range(h)]
    cmap = ([(i * 5000) % 65536 for i in range(256)] + [(i * 9000 + 77) % 65536 for i in range(256)]
            + [(65535 - i * 250) % 65536 for i in range(256)])
    cmyk = [[(px[0], px[1], px[2], (px[0] + px[2]) // 4) for px in row] for row in rgb]
    grey_alpha = [[(px[1], px[3]) for px in row] for row in rgba]
    palette16_rows = [[(x // 3 + y // 2) % 16 for x in range(w)] for y in range(h)]
    cmap16 = ([(i * 4111 + 300) % 65536 for i in range(16)] + [(i * 3001 + 129) % 65536
                                                              for i in range(16)]
              + [(65535 - i * 3700) % 65536 for i in range(16)])

    sources = {
        "rgb8": write_tiff(tmp("rgb8.tif"), w, h, 3, 8, 2, pack_rows(rgb, False)),
        "rgba8": write_tiff(tmp("rgba8.tif"), w, h, 4, 8, 2, pack_rows(rgba, False), extra=2),
        "rgb16": write_tiff(tmp("rgb16.tif"), w, h, 3, 16, 2, pack_rows(deep, True)),
        "rgba16": write_tiff(tmp("rgba16.tif"), w, h, 4, 16, 2, pack_rows(deep_alpha, True),
                             extra=2),
        "grey8": write_tiff(tmp("grey8.tif"), w, h, 1, 8, 1, pack_rows(grey, False)),
        "grey16": write_tiff(tmp("grey16.tif"), w, h, 1, 16, 1, pack_rows(grey16, True)),
        "palette8": write_tiff(tmp("palette8.tif"), w, h, 1, 8, 3, pack_rows(palette_rows, False),
                               colormap=cmap),
        "cmyk8": write_tiff(tmp("cmyk8.tif"), w, h, 4, 8, 5, pack_rows(cmyk, False)),
        "greyalpha8": write_tiff(tmp("greyalpha8.tif"), w, h, 2, 8, 1,
                                 pack_rows(grey_alpha, False), extra=2),
    }
    # Fewer than 8 bits a sample: rows end inside a byte.
    for bits in (1, 2, 4):
        sources[f"grey{bits}"] = write_tiff(
            tmp(f"grey{bits}.tif"), w, h, 1, bits, 1,
            pack_bits([[px[0] >> (8 - bits) for px in row] for row in grey], bits))
    sources["palette4"] = write_tiff(tmp("palette4.tif"), w, h, 1, 4, 3,
                                     pack_bits(palette16_rows, 4), colormap=cmap16)
    layouts = {
        "plain": [],
        "strips-lzw": ["-c", "lzw", "-r", "7"],
        "strips-deflate": ["-c", "zip", "-r", "5"],
        "strips-packbits": ["-c", "packbits", "-r", "1"],
        "tiles-lzw": ["-c", "lzw", "-t", "-w", "16", "-l", "16"],
        "separate": ["-p", "separate", "-r", "9"],
        "tiles-separate": ["-p", "separate", "-t", "-w", "32", "-l", "16"],
    }
    for kind, source in sources.items():
        for layout, args in layouts.items():
            # tiffcp splits planes of 8-bit samples only; a palette has one.
            if "separate" in layout and ("palette" in kind or "16" in kind or
                                         kind in ("grey1", "grey2", "grey4")):
                continue
            name = f"tiff-{kind}-{layout}.tif"
            run("tiffcp", *args, source, out(name))
            if kind == "grey16":
                # tiff2rgba keeps only the high byte of 16-bit grey; the rule is rounding.
                source_reference(grey16, out(name + ".ref.ppm"), True)
            elif kind == "palette8":
                palette_reference([[px[0] for px in row] for row in palette_rows], cmap,
                                  out(name + ".ref.ppm"))
            elif kind == "palette4":
                palette_reference(palette16_rows, cmap16, out(name + ".ref.ppm"))
            elif kind == "greyalpha8":
                # tiff2rgba takes unassociated grey alpha for associated.
                over_white_reference(grey_alpha, out(name + ".ref.ppm"))
            else:
                tiff_reference(out(name), out(name + ".ref.ppm"))
            if kind == "rgb16":
                # libtiff rounds 16-bit colour to the nearest 8-bit value, as the rule says.
                source_reference(deep, tmp("drawn.ppm"), True)
                assert open(tmp("drawn.ppm"), "rb").read() == open(out(name + ".ref.ppm"),
                                                                   "rb").read()
            entry(name, name + ".ref.ppm")
    # Fax compression of 1-bit grey, in strips and in tiles.
    for layout, args in (("strips-g4", ["-r", "8"]), ("tiles-g4", ["-t", "-w", "16", "-l", "16"])):
        name = f"tiff-grey1-{layout}.tif"
        run("tiffcp", "-c", "g4", *args, sources["grey1"], out(name))
        tiff_reference(out(name), out(name + ".ref.ppm"))
        entry(name, name + ".ref.ppm")
    # JPEG inside TIFF, as scanners write it.
    run("tiffcp", "-c", "jpeg:90", "-r", "16", sources["rgb8"], out("tiff-rgb8-jpeg.tif"))
    tiff_reference(out("tiff-rgb8-jpeg.tif"), out("tiff-rgb8-jpeg.tif.ref.ppm"))
    entry("tiff-rgb8-jpeg.tif", "tiff-rgb8-jpeg.tif.ref.ppm")
    # Two pages: the first is the picture.
    second = write_tiff(tmp("other.tif"), 20, 10, 3, 8, 2, pack_rows(photo(20, 10, 9), False))
    run("tiffcp", "-c", "lzw", sources["rgb8"], second, out("tiff-two-pages.tif"))
    tiff_reference(sources["rgb8"], out("tiff-two-pages.tif.ref.ppm"))
    entry("tiff-two-pages.tif", "tiff-two-pages.tif.ref.ppm")
    # Every orientation, in strips and in tiles.
    for orientation in range(1, 9):
        for layout, args in (("strips", ["-r", "6"]), ("tiles", ["-t", "-w", "16", "-l", "16"])):
            name = f"tiff-orientation{orientation}-{layout}.tif"
            run("tiffcp", "-c", "lzw", *args, sources["rgb8"], out(name))
            run("tiffset", "-s", "274", str(orientation), out(name))
            stored = Image.open(out(name))
            assert stored.tag_v2[274] == orientation
            # Pillow's libtiff path turns the picture upright as it loads it.
            stored.convert("RGB").save(out(name + ".ref.ppm"))
            entry(name, name + ".ref.ppm")


# ---- HEIF and AVIF: heif-enc and avifenc, grids and turns put together here -----

def boxes(data, at=0, end=None):
    end = len(data) if end is None else end
    while at + 8 <= end:
        size, kind = struct.unpack(">I4s", data[at:at + 8])
        head = 8
        if size == 1:
            size = struct.unpack(">Q", data[at + 8:at + 16])[0]
            head = 16
        elif size == 0:
            size = end - at
        yield kind.decode("latin-1"), at, head, size
        at += size


def child(data, parent_at, parent_size, kind, skip=0):
    for k, at, head, size in boxes(data, parent_at + 8 + skip, parent_at + parent_size):
        if k == kind:
            return at, head, size
    raise KeyError(kind)


def coded_items(path):
    """Every coded item (HEVC or AV1) of a file heif-enc wrote, in item order: its
    type, its property boxes (raw) and its bytes. (heif-enc wraps each picture in a
    one-tile grid, which is left out.)"""
    data = open(path, "rb").read()
    meta_at, _, meta_size = next((a, h, s) for k, a, h, s in boxes(data) if k == "meta")
    iinf_at, _, iinf_size = child(data, meta_at, meta_size, "iinf", 4)
    count_size = 2 if data[iinf_at + 8] == 0 else 4
    found = {}
    for k, at, _, size in boxes(data, iinf_at + 12 + count_size, iinf_at + iinf_size):
        if data[at + 8] >= 2 and data[at + 16:at + 20] in (b"hvc1", b"av01"):
            found[struct.unpack(">H", data[at + 12:at + 14])[0]] = data[at + 16:at + 20]
    return [coded_item_of(data, meta_at, meta_size, item, found[item]) for item in sorted(found)]


def coded_item_of(data, meta_at, meta_size, primary, item_type):
    iloc_at, _, _ = child(data, meta_at, meta_size, "iloc", 4)
    version = data[iloc_at + 8]
    sizes = data[iloc_at + 12]
    offset_size, length_size = sizes >> 4, sizes & 15
    base_size = data[iloc_at + 13] >> 4
    index_size = data[iloc_at + 13] & 15 if version in (1, 2) else 0
    p = iloc_at + 14
    count = struct.unpack(">H", data[p:p + 2])[0]
    p += 2

    def number(n):
        nonlocal p
        value = int.from_bytes(data[p:p + n], "big") if n else 0
        p += n
        return value

    coded = None
    for _ in range(count):
        item_id = number(2)
        if version in (1, 2):
            number(2)
        number(2)
        base = number(base_size)
        extents = number(2)
        chunks = []
        for _ in range(extents):
            number(index_size)
            offset = number(offset_size)
            length = number(length_size)
            chunks.append(data[base + offset:base + offset + length])
        if item_id == primary:
            coded = b"".join(chunks)
    iprp_at, _, iprp_size = child(data, meta_at, meta_size, "iprp", 4)
    ipco_at, _, ipco_size = child(data, iprp_at, iprp_size, "ipco")
    properties = [data[at:at + size] for _, at, _, size in boxes(data, ipco_at + 8,
                                                                   ipco_at + ipco_size)]
    ipma_at, _, _ = child(data, iprp_at, iprp_size, "ipma")
    flags = int.from_bytes(data[ipma_at + 9:ipma_at + 12], "big")
    p = ipma_at + 12
    entries = number(4)
    mine = []
    for _ in range(entries):
        item_id = number(2 if data[ipma_at + 8] < 1 else 4)
        n = number(1)
        for _ in range(n):
            value = number(2 if flags & 1 else 1)
            index = value & (0x7FFF if flags & 1 else 0x7F)
            if item_id == primary:
                mine.append(properties[index - 1])
    return item_type, mine, coded


def box(kind, payload):
    return struct.pack(">I4s", 8 + len(payload), kind.encode("latin-1")) + payload


def full_box(kind, version, flags, payload):
    return box(kind, struct.pack(">I", version << 24 | flags) + payload)


def compose_heif(path, tiles, columns, rows, width, height, rotation=None, mirror=None,
                 brand=b"heic", uses=None, nclx=None):
    """A HEIF file whose primary item is the grid of the tiles' coded pictures (or
    the one picture when there is one), with irot (quarter turns anticlockwise) and imir (0: top and
    bottom swap, 1: left and right swap) when asked. uses: the coded pictures the grid
    names, row by row, by index (each once, in order, when not given). nclx:
    (primaries, transfer) code points given to the primary item as its colr box, in
    place of any it had (matrix BT.601 and full range, as heif-enc codes)."""
    coded = [c for t in tiles for c in coded_items(t)]
    single = len(coded) == 1 and uses is None
    if uses is None:
        uses = range(len(coded))
    properties = []
    ipma = []

    def prop(raw):
        if raw not in properties:
            properties.append(raw)
        return properties.index(raw) + 1

    items = []  # (id, type, hidden, bytes)
    if single:
        primary = 1
        item_type, props, data = coded[0]
        items.append((1, item_type, False, data))
        assoc = [(prop(p), p[4:8] in (b"hvcC", b"av1C")) for p in props]
    else:
        primary = 1
        grid = struct.pack(">BBBBHH", 0, 0, rows - 1, columns - 1, width, height)
        items.append((1, b"grid", False, grid))
        ispe = full_box("ispe", 0, 0, struct.pack(">II", width, height))
        assoc = [(prop(ispe), False)]
        for p in coded[0][1]:
            if p[4:8] in (b"colr", b"pixi"):
                assoc.append((prop(p), False))
        for i, (item_type, props, data) in enumerate(coded):
            items.append((2 + i, item_type, True, data))
            ipma.append((2 + i, [(prop(p), p[4:8] in (b"hvcC", b"av1C")) for p in props]))
    if nclx is not None:
        assoc = [a for a in assoc if properties[a[0] - 1][4:8] != b"colr"]
        colr = box("colr", b"nclx" + struct.pack(">HHHB", nclx[0], nclx[1], 6, 0x80))
        assoc.append((prop(colr), False))
    if rotation is not None:
        assoc.append((prop(box("irot", bytes([rotation]))), True))
    if mirror is not None:
        assoc.append((prop(box("imir", bytes([mirror]))), True))
    ipma.insert(0, (primary, assoc))

    hdlr = full_box("hdlr", 0, 0, b"\0" * 4 + b"pict" + b"\0" * 12 + b"\0")
    pitm = full_box("pitm", 0, 0, struct.pack(">H", primary))
    infes = b"".join(full_box("infe", 2, 1 if hidden else 0,
                              struct.pack(">HH", item_id, 0) + item_type + b"\0")
                     for item_id, item_type, hidden, _ in items)
    iinf = full_box("iinf", 0, 0, struct.pack(">H", len(items)) + infes)
    iref = b""
    if not single:
        refs = struct.pack(">HH", 1, len(uses)) + b"".join(struct.pack(">H", 2 + i) for i in uses)
        iref = full_box("iref", 0, 0, box("dimg", refs))
    ipco = box("ipco", b"".join(properties))
    ipma_payload = struct.pack(">I", len(ipma))
    for item_id, assoc in ipma:
        ipma_payload += struct.pack(">HB", item_id, len(assoc))
        ipma_payload += b"".join(bytes([(0x80 if essential else 0) | index])
                                 for index, essential in assoc)
    iprp = box("iprp", ipco + full_box("ipma", 0, 0, ipma_payload))
    ftyp = box("ftyp", brand + b"\0\0\0\0" + b"mif1" + brand + b"miaf")

    def iloc_for(mdat_start):
        payload = struct.pack(">BBH", 0x44, 0x00, len(items))
        at = mdat_start
        for item_id, _, _, data in items:
            payload += struct.pack(">HHHII", item_id, 0, 1, at, len(data))
            at += len(data)
        return full_box("iloc", 0, 0, payload)

    def meta_for(mdat_start):
        return full_box("meta", 0, 0, hdlr + pitm + iloc_for(mdat_start) + iinf + iref + iprp)

    head_len = len(ftyp) + len(meta_for(0))
    mdat = box("mdat", b"".join(d for _, _, _, d in items))
    with open(path, "wb") as f:
        f.write(ftyp + meta_for(head_len + 8) + mdat)


def heif_reference(path, ref):
    run("heif-convert", "--quiet", path, ref)


def heifs():
    w, h = 61, 45
    photo_png = write_png(tmp("photo.png"), photo(w, h, 5))
    alpha_png = write_png(tmp("alpha.png"), photo(w, h, 6, alpha=True))
    deep_png = write_png(tmp("deep.png"), photo(w, h, 7, deep=True), deep=True)
    other_png = write_png(tmp("other.png"), photo(32, 24, 8))

    def made(name, *args):
        run("heif-enc", *args, "-o", out(name))
        heif_reference(out(name), out(name + ".ref.png"))
        entry(name, name + ".ref.png")

    made("heic-photo.heic", "-q", "60", photo_png)
    made("heic-alpha.heic", "-q", "70", alpha_png)
    # Deep pictures: heif-convert widens samples by shifting them up, so its PNG holds
    # the decoded values exactly; the rule is each one's nearest 8-bit value.
    def deep(name, bits, *args):
        run("heif-enc", *args, "-b", str(bits), "-o", out(name), deep_png)
        run("heif-convert", "--quiet", out(name), tmp("deep-ref.png"))
        width, height, channels, _, samples = read_png_samples(tmp("deep-ref.png"))
        assert channels == 3 and all(v % (1 << (16 - bits)) == 0 for v in samples)
        top = (1 << bits) - 1
        write_ppm(out(name + ".ref.ppm"), width, height,
                  [((v >> (16 - bits)) * 255 + top // 2) // top for v in samples])
        entry(name, name + ".ref.ppm")

    deep("heic-10bit.heic", 10, "-q", "70")
    deep("heic-12bit.heic", 12, "-q", "70")
    # aom takes deep AVIF in 4:2:2 here; 4:2:0 trips an assertion in Debian's build.
    deep("avif-10bit.avif", 10, "-A", "-q", "60", "-p", "chroma=422")
    deep("avif-12bit.avif", 12, "-A", "-q", "60", "-p", "chroma=422")
    made("heic-444-lossless.heic", "-L", "-p", "chroma=444", "--matrix_coefficients=0",
         photo_png)
    made("avif-photo.avif", "-A", "-q", "60", photo_png)
    made("avif-alpha.avif", "-A", "-q", "60", alpha_png)
    # Two images: the first written is the primary one.
    run("heif-enc", "-q", "60", photo_png, other_png, "-o", out("heic-two-images.heic"))
    run("heif-convert", "--quiet", out("heic-two-images.heic"), tmp("two.png"))
    shutil.copy(tmp("two-1.png"), out("heic-two-images.heic.ref.png"))
    entry("heic-two-images.heic", "heic-two-images.heic.ref.png")

    # A grid of 2 x 2 tiles of 64 x 48 cropped to 120 x 90, as cameras write them.
    tiles = []
    for i in range(4):
        tile_png = write_png(tmp(f"tile{i}.png"), photo(64, 48, 20 + i))
        run("heif-enc", "-q", "60", tile_png, "-o", tmp(f"tile{i}.heic"))
        run("heif-enc", "-A", "-q", "60", tile_png, "-o", tmp(f"tile{i}.avif"))
        tiles.append(i)
    grids = [("heic-grid.heic", "heic", b"heic"), ("avif-grid.avif", "avif", b"avif")]
    for name, suffix, brand in grids:
        compose_heif(out(name), [tmp(f"tile{i}.{suffix}") for i in tiles], 2, 2, 120, 90,
                     brand=brand)
        heif_reference(out(name), out(name + ".ref.png"))
        entry(name, name + ".ref.png")
    # Turned and mirrored, alone and as a grid.
    for rotation in (1, 2, 3):
        name = f"heic-rotate{rotation}.heic"
        compose_heif(out(name), [tmp("tile0.heic")], 1, 1, 64, 48, rotation=rotation)
        heif_reference(out(name), out(name + ".ref.png"))
        entry(name, name + ".ref.png")
    for mirror in (0, 1):
        name = f"heic-mirror{mirror}.heic"
        compose_heif(out(name), [tmp("tile0.heic")], 1, 1, 64, 48, mirror=mirror)
        heif_reference(out(name), out(name + ".ref.png"))
        entry(name, name + ".ref.png")
    name = "heic-grid-rotate1-mirror1.heic"
    compose_heif(out(name), [tmp(f"tile{i}.heic") for i in tiles], 2, 2, 120, 90, rotation=1,
                 mirror=1)
    heif_reference(out(name), out(name + ".ref.png"))
    entry(name, name + ".ref.png")

    # Hostile grids, for the hostile-format tests only (no reference): 65,280
    # references to one 64 x 64 tile claim 16384 x 16320 pixels from 130 KB; a grid
    # with a spare column of tiles; one naming fewer tiles than its rows and columns.
    run("heif-enc", "-q", "60", write_png(tmp("tile64.png"), photo(64, 64, 24)), "-o",
        tmp("tile64.heic"))
    compose_heif(out("hostile-grid-repeated.heic"), [tmp("tile64.heic")], 256, 255, 16384, 16320,
                 uses=[0] * (256 * 255))
    compose_heif(out("hostile-grid-spare-column.heic"), [tmp(f"tile{i}.heic") for i in tiles], 2,
                 2, 60, 90)
    compose_heif(out("hostile-grid-short.heic"), [tmp(f"tile{i}.heic") for i in tiles[:3]], 2, 2,
                 120, 90)


# ---- WebP: cwebp and webpmux, referenced by dwebp (Pillow for animations) ------

def webps():
    w, h = 59, 41
    photo_png = write_png(tmp("wphoto.png"), photo(w, h, 11))
    alpha_png = write_png(tmp("walpha.png"), photo(w, h, 12, alpha=True))

    def made(name, *args):
        run("cwebp", "-quiet", *args, "-o", out(name))
        run("dwebp", "-quiet", out(name), "-o", out(name + ".ref.png"))
        entry(name, name + ".ref.png")

    made("webp-lossy.webp", "-q", "70", photo_png)
    made("webp-lossless.webp", "-lossless", photo_png)
    made("webp-lossy-alpha.webp", "-q", "70", alpha_png)
    made("webp-lossless-alpha.webp", "-lossless", "-exact", alpha_png)
    # An animation whose first frame lies inside its canvas, away from the corner.
    run("cwebp", "-quiet", "-q", "80", write_png(tmp("f1.png"), photo(40, 30, 13, alpha=True)),
        "-o", tmp("f1.webp"))
    run("cwebp", "-quiet", "-lossless", write_png(tmp("f2.png"), photo(50, 36, 14)), "-o",
        tmp("f2.webp"))
    run("webpmux", "-frame", tmp("f1.webp"), "+100+6+4", "-frame", tmp("f2.webp"), "+100+0+0",
        "-loop", "0", "-o", out("webp-animated.webp"))
    anim = Image.open(out("webp-animated.webp"))
    anim.seek(0)
    anim.convert("RGBA").save(out("webp-animated.webp.ref.png"))
    entry("webp-animated.webp", "webp-animated.webp.ref.png")


# ---- JPEG XL: cjxl, referenced by djxl ----------------------------------------

def jxls():
    w, h = 57, 43
    photo_png = write_png(tmp("jphoto.png"), photo(w, h, 15))
    alpha_png = write_png(tmp("jalpha.png"), photo(w, h, 16, alpha=True))
    deep_png = write_png(tmp("jdeep.png"), photo(w, h, 17, deep=True), deep=True)

    def made(name, *args):
        run("cjxl", *args, out(name), "--quiet")
        run("djxl", out(name), out(name + ".ref.png"), "--quiet")
        entry(name, name + ".ref.png")

    made("jxl-lossless.jxl", photo_png, "-d", "0")
    made("jxl-lossy.jxl", photo_png, "-d", "1.5")
    made("jxl-alpha.jxl", alpha_png, "-d", "0")
    made("jxl-lossy-alpha.jxl", alpha_png, "-d", "2")
    made("jxl-16bit.jxl", deep_png, "-d", "0")
    made("jxl-16bit-lossy.jxl", deep_png, "-d", "1")


# ---- Colour profiles: an Adobe RGB-like profile made here, referenced by tificc ----

def profiles():
    """Each format with an embedded profile; the reference is the format's reference
    decoder's pixels turned into sRGB by lcms2's tificc, relative colorimetric. Our
    table path may differ by a level."""
    icc = icc_profiles.profile("adobe-rgb")
    w, h = 49, 33
    plain_png = write_png(tmp("cplain.png"), photo(w, h, 30))
    source = Image.open(plain_png).convert("RGB")
    source.save(tmp("adobe.png"), icc_profile=icc)

    def reference(pixels_path, ref):
        Image.open(pixels_path).convert("RGB").save(tmp("cref.tif"), icc_profile=icc)
        run("tificc", "-t1", tmp("cref.tif"), tmp("cref-srgb.tif"))
        Image.open(tmp("cref-srgb.tif")).convert("RGB").save(ref)

    name = "colour-adobe.tif"
    source.save(out(name), icc_profile=icc, compression="tiff_lzw")
    reference(plain_png, out(name + ".ref.ppm"))
    entry(name, name + ".ref.ppm", 1)
    name = "colour-adobe.png"
    shutil.copy(tmp("adobe.png"), out(name))
    reference(plain_png, out(name + ".ref.ppm"))
    entry(name, name + ".ref.ppm", 1)
    name = "colour-adobe.jpg"
    source.save(out(name), icc_profile=icc, quality=95, subsampling=0)
    reference(out(name), out(name + ".ref.ppm"))
    entry(name, name + ".ref.ppm", 1)
    name = "colour-adobe.webp"
    run("cwebp", "-quiet", "-lossless", "-metadata", "icc", tmp("adobe.png"), "-o", out(name))
    run("dwebp", "-quiet", out(name), "-o", tmp("cwebp.png"))
    reference(tmp("cwebp.png"), out(name + ".ref.ppm"))
    entry(name, name + ".ref.ppm", 1)
    name = "colour-adobe.jxl"
    run("cjxl", tmp("adobe.png"), out(name), "-d", "0", "--quiet")
    run("djxl", out(name), tmp("cjxl.png"), "--quiet")
    reference(tmp("cjxl.png"), out(name + ".ref.ppm"))
    entry(name, name + ".ref.ppm", 1)
    name = "colour-adobe.heic"
    run("heif-enc", "-q", "80", tmp("adobe.png"), "-o", out(name))
    run("heif-convert", "--quiet", out(name), tmp("cheic.png"))
    reference(tmp("cheic.png"), out(name + ".ref.ppm"))
    entry(name, name + ".ref.ppm", 1)
    # Colour as nclx code points (primaries, transfer), given here: heif-enc 1.15
    # writes none for 8-bit pictures. The colour tests compare them with lcms2
    # themselves; sRGB's own code points leave the pixels as heif-convert gives them.
    nclx_png = write_png(tmp("nclx.png"), photo(48, 32, 31))
    run("heif-enc", "-q", "90", nclx_png, "-o", tmp("nclx.heic"))
    run("heif-enc", "-A", "-q", "90", nclx_png, "-o", tmp("nclx.avif"))
    run("heif-enc", "-q", "90", "-b", "10",
        write_png(tmp("nclxdeep.png"), photo(48, 32, 32, deep=True), deep=True), "-o",
        tmp("nclxdeep.heic"))
    for name, source, primaries, transfer in (("nclx-p3.heic", "nclx.heic", 12, 13),
                                              ("nclx-bt2020-pq.heic", "nclx.heic", 9, 16),
                                              ("nclx-bt2020-pq-10bit.heic", "nclxdeep.heic", 9, 16),
                                              ("nclx-bt2020-hlg.heic", "nclx.heic", 9, 18),
                                              ("nclx-bt709.heic", "nclx.heic", 1, 1),
                                              ("nclx-p3.avif", "nclx.avif", 12, 13),
                                              ("nclx-srgb.heic", "nclx.heic", 1, 13)):
        compose_heif(out(name), [tmp(source)], 1, 1, 48, 32, nclx=(primaries, transfer),
                     brand=b"avif" if name.endswith(".avif") else b"heic")
    # heif-convert's 16-bit samples of the deep one (shifted up), for lcms2 in the test.
    heif_reference(out("nclx-bt2020-pq-10bit.heic"), out("nclx-bt2020-pq-10bit.heic.samples.png"))
    heif_reference(out("nclx-srgb.heic"), out("nclx-srgb.heic.ref.png"))
    entry("nclx-srgb.heic", "nclx-srgb.heic.ref.png")


# ---- DNG: a Bayer mosaic written here, referenced by LibRaw's dcraw_emu ----------

# dcraw_emu with the decoder's fixed development settings (RawDecoder.h).
DCRAW_EMU_SETTINGS = ["-w", "-W", "-c", "0", "-q", "3", "-g", "2.4", "12.92", "-o", "1"]
# Where each colour of a 2 x 2 pattern lies: 0 red, 1 green, 2 blue.
CFA_PATTERNS = {"RGGB": [0, 1, 1, 2], "BGGR": [2, 1, 1, 0], "GRBG": [1, 0, 2, 1],
                "GBRG": [1, 2, 0, 1]}
# XYZ to camera, as a camera maker's matrix reads: not sRGB's, so the matrix counts.
CAMERA_MATRIX = [0.4716, 0.0603, -0.0830, -0.7798, 1.5474, 0.2480, -0.1496, 0.1937, 0.6651]


def tiff_directory(entries, at, little=True, next_ifd=0):
    """A classic TIFF directory at offset at and, right after it, the values that do
    not fit in their entries. entries are (tag, type, values); types 1 BYTE, 2 ASCII,
    3 SHORT, 4 LONG, 5 RATIONAL, 10 SRATIONAL (rationals as (numerator, denominator))."""
    e = "<" if little else ">"
    packers = {1: "B", 2: "B", 3: "H", 4: "I", 5: "II", 10: "ii"}
    entries = sorted(entries)
    blob_at = at + 2 + 12 * len(entries) + 4
    table, blobs = b"", b""
    for tag, kind, values in entries:
        if kind == 2:
            values = list(values.encode() + b"\0")
        flat = [v for pair in values for v in pair] if kind in (5, 10) else values
        payload = struct.pack(e + packers[kind][0] * len(flat), *flat)
        if len(payload) <= 4:
            table += struct.pack(e + "HHI", tag, kind, len(values)) + payload.ljust(4, b"\0")
        else:
            table += struct.pack(e + "HHII", tag, kind, len(values), blob_at + len(blobs))
            blobs += payload + (b"\0" if len(payload) % 2 else b"")
    return struct.pack(e + "H", len(entries)) + table + struct.pack(e + "I", next_ifd) + blobs


def rational(v, denominator=10000):
    return (int(round(v * denominator)), denominator)


def pack_samples(values, bits, little=True):
    """One row of samples: 16-bit ones in the file's byte order, others packed high
    bit first, the row ending on a byte."""
    if bits == 16:
        return struct.pack(("<" if little else ">") + "H" * len(values), *values)
    acc, filled, data = 0, 0, bytearray()
    for v in values:
        acc = (acc << bits) | v
        filled += bits
        while filled >= 8:
            filled -= 8
            data.append((acc >> filled) & 0xFF)
    if filled:
        data.append((acc << (8 - filled)) & 0xFF)
    return bytes(data)


class BitWriter:
    def __init__(self):
        self.data, self.acc, self.filled = bytearray(), 0, 0

    def put(self, value, bits):
        self.acc = (self.acc << bits) | (value & ((1 << bits) - 1))
        self.filled += bits
        while self.filled >= 8:
            self.filled -= 8
            byte = (self.acc >> self.filled) & 0xFF
            self.data.append(byte)
            if byte == 0xFF:
                self.data.append(0)  # stuffed
        self.acc &= (1 << self.filled) - 1

    def close(self):
        if self.filled:
            self.put((1 << (8 - self.filled)) - 1, 8 - self.filled)
        return bytes(self.data)


def lossless_jpeg(rows, bits):
    """One component, predictor 1 (the sample to the left; above at a row's start),
    every difference category coded in 5 bits."""
    width, height = len(rows[0]), len(rows)
    sof = struct.pack(">BHHB", bits, height, width, 1) + bytes([1, 0x11, 0])
    dht = bytes([0]) + bytes([0, 0, 0, 0, 17] + [0] * 11) + bytes(range(17))
    sos = bytes([1, 1, 0x00, 1, 0, 0])

    def segment(marker, payload):
        return struct.pack(">HH", marker, len(payload) + 2) + payload

    out = BitWriter()
    for y, row in enumerate(rows):
        for x, v in enumerate(row):
            pred = row[x - 1] if x else (rows[y - 1][0] if y else 1 << (bits - 1))
            diff = ((v - pred + 32768) & 0xFFFF) - 32768
            category = abs(diff).bit_length()
            out.put(category, 5)
            if 0 < category < 16:
                out.put(diff if diff > 0 else diff + (1 << category) - 1, category)
    return (b"\xFF\xD8" + segment(0xFFC3, sof) + segment(0xFFC4, dht) + segment(0xFFDA, sos)
            + out.close() + b"\xFF\xD9")


def bayer_rows(width, height, seed, bits, pattern, black):
    """The photo's colours as a sensor of this pattern sees them, exposed below its
    white level (no channel clips under the white balance), black level added."""
    colours = CFA_PATTERNS[pattern]
    top = (1 << bits) - 1 - black
    rows = []
    for y, row in enumerate(photo(width, height, seed, deep=True)):
        rows.append([black + row[x][colours[(y % 2) * 2 + x % 2]] * top * 9 // (65535 * 20)
                     for x in range(width)])
    return rows


def write_dng(path, rows, bits, pattern="RGGB", compression=1, tile=None, orientation=1,
              black=0, neutral=(0.47, 1.0, 0.68), taken=None, little=True,
              directory_last=False, strip=None, make="Quorvane", model="Fixture One",
              dng=True):
    """A DNG of one mosaic in the first directory: uncompressed in one strip or in
    tiles, or lossless JPEG in tiles (compression 7). LibRaw 0.20 reads neither
    uncompressed tiles nor tiles wider than the picture. strip: (width, height,
    packed samples) of one uncompressed strip instead of rows. Without dng, the
    same mosaic as a camera maker's TIFF: no DNG tags (LibRaw takes the colour
    matrix from its own table of cameras)."""
    height, width = (strip[1], strip[0]) if strip else (len(rows), len(rows[0]))
    if strip:
        pieces = []
    elif tile:
        tw, th = tile
        across, down = -(-width // tw), -(-height // th)
        pieces = []
        for ty in range(down):
            for tx in range(across):
                part = []
                for y in range(ty * th, ty * th + th):
                    source = rows[min(y, height - 1)]
                    part.append([source[min(x, width - 1)] for x in range(tx * tw, tx * tw + tw)])
                pieces.append(part)
    else:
        pieces = [rows]
    if strip:
        blocks = [strip[2]]
    elif compression == 7:
        blocks = [lossless_jpeg(part, bits) for part in pieces]
    else:
        blocks = [b"".join(pack_samples(r, bits, little) for r in part) for part in pieces]

    def entries(data_at, exif_at):
        offsets, at = [], data_at
        for block in blocks:
            offsets.append(at)
            at += len(block) + (len(block) & 1)
        tags = [(254, 4, [0]), (256, 4, [width]), (257, 4, [height]), (258, 3, [bits]),
                (259, 3, [compression]), (262, 3, [32803]), (271, 2, make),
                (272, 2, model), (274, 3, [orientation]), (277, 3, [1]),
                (284, 3, [1]), (33421, 3, [2, 2]), (33422, 1, CFA_PATTERNS[pattern])]
        if dng:
            tags += [(50706, 1, [1, 4, 0, 0]), (50707, 1, [1, 1, 0, 0]),
                     (50708, 2, make + " " + model), (50710, 1, [0, 1, 2]), (50711, 3, [1]),
                     (50714, 4, [black]), (50717, 4, [(1 << bits) - 1]),
                     (50721, 10, [rational(v) for v in CAMERA_MATRIX]),
                     (50728, 5, [rational(v) for v in neutral]), (50778, 3, [21])]
        if tile:
            tags += [(322, 4, [tile[0]]), (323, 4, [tile[1]]), (324, 4, offsets),
                     (325, 4, [len(b) for b in blocks])]
        else:
            tags += [(273, 4, offsets), (278, 4, [height]), (279, 4, [len(blocks[0])])]
        if taken:
            tags.append((34665, 4, [exif_at]))
        return tags

    e = "<" if little else ">"
    exif = lambda at: tiff_directory([(36867, 2, taken)], at, little) if taken else b""  # noqa: E731
    blocks_bytes = sum(len(b) + (len(b) & 1) for b in blocks)
    if directory_last:
        # As libtiff writes: the pictures first, the directory after them.
        data_at = 8
        exif_at = data_at + blocks_bytes
        ifd_at = exif_at + len(exif(exif_at))
        ifd = tiff_directory(entries(data_at, exif_at), ifd_at, little)
        head = (b"II*\0" if little else b"MM\0*") + struct.pack(e + "I", ifd_at)
        body = b"".join(b + b"\0" * (len(b) & 1) for b in blocks) + exif(exif_at) + ifd
    else:
        ifd_len = len(tiff_directory(entries(0, 0), 8, little))
        exif_at = 8 + ifd_len
        data_at = exif_at + len(exif(exif_at))
        data_at += data_at & 1
        ifd = tiff_directory(entries(data_at, exif_at), 8, little)
        head = (b"II*\0" if little else b"MM\0*") + struct.pack(e + "I", 8)
        between = exif(exif_at)
        between += b"\0" * (data_at - exif_at - len(between))
        body = ifd + between + b"".join(b + b"\0" * (len(b) & 1) for b in blocks)
    with open(path, "wb") as f:
        f.write(head + body)
    return path


def large_dng(path, width, height):
    """A 16-bit RGGB mosaic of gradients and noise, uncompressed, quickly made: the
    benchmark's camera-sized DNG."""
    planes = (Image.linear_gradient("L").resize((width, height)),
              Image.radial_gradient("L").resize((width, height)),
              Image.effect_noise((width, height), 40))
    rgb = Image.merge("RGB", planes).tobytes()
    low = bytes((v * 112) & 0xFF for v in range(256))
    high = bytes((v * 112) >> 8 for v in range(256))
    data = bytearray(width * height * 2)
    samples = bytearray(width)
    for y in range(height):
        row = rgb[y * 3 * width:(y + 1) * 3 * width]
        if y % 2 == 0:
            samples[0::2], samples[1::2] = row[0::6], row[4::6]
        else:
            samples[0::2], samples[1::2] = row[1::6], row[5::6]
        at = y * 2 * width
        data[at:at + 2 * width:2] = samples.translate(low)
        data[at + 1:at + 2 * width:2] = samples.translate(high)
    write_dng(path, None, 16, strip=(width, height, bytes(data)))


def dcraw_emu_reference(dng, ref):
    run("dcraw_emu", *DCRAW_EMU_SETTINGS, "-Z", ref, dng)


def dngs():
    """Mosaics of each depth, pattern, layout and orientation, and two camera raw
    files; dcraw_emu's pixels."""
    if not shutil.which("dcraw_emu"):
        print("dcraw_emu (libraw-bin) is missing: no DNG fixtures", file=sys.stderr)
        return
    w, h = 70, 52

    def made(name, bits, seed, **options):
        rows = bayer_rows(w, h, seed, bits, options.get("pattern", "RGGB"),
                          options.get("black", 0))
        write_dng(out(name), rows, bits, **options)
        dcraw_emu_reference(out(name), out(name + ".ref.ppm"))
        entry(name, name + ".ref.ppm")

    made("dng-16bit-strip.dng", 16, 40)
    made("dng-12bit-strip.dng", 12, 41, pattern="BGGR", orientation=6,
         taken="2024:07:14 21:03:09")
    made("dng-14bit-ljpeg-tiles.dng", 14, 42, compression=7, tile=(32, 32), black=512)
    made("dng-16bit-ljpeg-tiles.dng", 16, 43, compression=7, tile=(48, 16), pattern="GRBG",
         orientation=3)
    made("dng-12bit-ljpeg-big-endian.dng", 12, 44, compression=7, tile=(64, 32),
         pattern="GBRG", orientation=8, little=False)
    made("dng-14bit-directory-last.dng", 14, 45, orientation=5, directory_last=True,
         neutral=(0.6, 1.0, 0.5))
    # Camera makers' raw files: the mosaic in a maker's TIFF of a camera LibRaw knows.
    made("raw-pentax-12bit.pef", 12, 46, make="PENTAX Corporation", model="PENTAX K10D",
         dng=False)
    made("raw-nikon-12bit.nef", 12, 47, make="NIKON CORPORATION", model="NIKON D70",
         dng=False, orientation=8)


def main():
    global OUT, TMP
    if len(sys.argv) == 8 and sys.argv[1] == "--grid":
        # --grid OUT COLUMNS ROWS WIDTH HEIGHT TILES.heic: the pictures of TILES.heic
        # (one heif-enc run, row by row) as one grid picture, as cameras write it.
        columns, rows, width, height = (int(v) for v in sys.argv[3:7])
        compose_heif(sys.argv[2], [sys.argv[7]], columns, rows, width, height)
        return
    if len(sys.argv) == 5 and sys.argv[1] == "--dng":
        # --dng OUT WIDTH HEIGHT: a camera-sized DNG for the RAW benchmark.
        large_dng(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
        return
    if len(sys.argv) != 2:
        sys.exit("usage: make-format-fixtures.py OUTDIR\n"
                 "       make-format-fixtures.py --dng OUT WIDTH HEIGHT\n"
                 "       make-format-fixtures.py --grid OUT COLUMNS ROWS WIDTH HEIGHT TILES.heic")
    OUT = sys.argv[1]
    os.makedirs(OUT, exist_ok=True)
    with tempfile.TemporaryDirectory() as scratch:
        TMP = scratch
        tiffs()
        heifs()
        webps()
        jxls()
        profiles()
        dngs()
    with open(out("manifest.txt"), "w") as f:
        f.write("\n".join(MANIFEST) + "\n")


if __name__ == "__main__":
    main()
