"""Matrix/TRC ICC profiles (version 2) written by hand, for fixtures and benchmarks:
primaries and white as CIE xy, a pure gamma, colorants adapted to D50 (Bradford)."""
import struct

D50 = (0.9642, 1.0, 0.8249)
SPACES = {
    # name: (red xy, green xy, blue xy, white xy, gamma)
    "adobe-rgb": ((0.64, 0.33), (0.21, 0.71), (0.15, 0.06), (0.3127, 0.3290), 563 / 256),
    "display-p3-gamma": ((0.680, 0.320), (0.265, 0.690), (0.150, 0.060), (0.3127, 0.3290), 2.2),
    "prophoto": ((0.7347, 0.2653), (0.1596, 0.8404), (0.0366, 0.0001), (0.3457, 0.3585), 1.8),
}


def _mul(a, b):
    return [[sum(a[i][k] * b[k][j] for k in range(3)) for j in range(3)] for i in range(3)]


def _inv(m):
    (a, b, c), (d, e, f), (g, h, i) = m
    det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g)
    return [[(e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det],
            [(f * g - d * i) / det, (a * i - c * g) / det, (c * d - a * f) / det],
            [(d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det]]


def _xyz(xy):
    x, y = xy
    return [x / y, 1.0, (1 - x - y) / y]


def rgb_to_d50(space):
    r, g, b, white, _ = SPACES[space]
    cols = [_xyz(r), _xyz(g), _xyz(b)]
    m = [[cols[j][i] for j in range(3)] for i in range(3)]
    w = _xyz(white)
    s = [sum(_inv(m)[i][k] * w[k] for k in range(3)) for i in range(3)]
    m = [[m[i][j] * s[j] for j in range(3)] for i in range(3)]
    bradford = [[0.8951, 0.2664, -0.1614], [-0.7502, 1.7135, 0.0367], [0.0389, -0.0685, 1.0296]]
    src = [sum(bradford[i][k] * w[k] for k in range(3)) for i in range(3)]
    dst = [sum(bradford[i][k] * D50[k] for k in range(3)) for i in range(3)]
    scale = [[dst[i] / src[i] if i == j else 0 for j in range(3)] for i in range(3)]
    adapt = _mul(_inv(bradford), _mul(scale, bradford))
    return _mul(adapt, m)


def _s15(v):
    return struct.pack(">i", int(round(v * 65536)))


def profile(space):
    """The profile's bytes."""
    m = rgb_to_d50(space)
    gamma = SPACES[space][4]

    def xyz_tag(x, y, z):
        return b"XYZ \0\0\0\0" + _s15(x) + _s15(y) + _s15(z)

    curve = b"curv\0\0\0\0" + struct.pack(">IH", 1, int(round(gamma * 256))) + b"\0\0"
    name = space.encode()
    desc = (b"desc\0\0\0\0" + struct.pack(">I", len(name) + 1) + name + b"\0"
            + b"\0" * 4 + b"\0" * 4 + b"\0" * 2 + b"\0" + b"\0" * 67)
    tags = [(b"desc", desc), (b"wtpt", xyz_tag(*D50)), (b"cprt", b"text\0\0\0\0made here\0"),
            (b"rXYZ", xyz_tag(m[0][0], m[1][0], m[2][0])),
            (b"gXYZ", xyz_tag(m[0][1], m[1][1], m[2][1])),
            (b"bXYZ", xyz_tag(m[0][2], m[1][2], m[2][2])),
            (b"rTRC", curve), (b"gTRC", curve), (b"bTRC", curve)]
    table = b""
    data = b""
    at = 128 + 4 + 12 * len(tags)
    for sig, body in tags:
        while (at + len(data)) % 4:
            data += b"\0"
        table += sig + struct.pack(">II", at + len(data), len(body))
        data += body
    body = struct.pack(">I", len(tags)) + table + data
    size = 128 + len(body)
    header = (struct.pack(">I", size) + b"none" + struct.pack(">I", 0x02100000) + b"mntr"
              + b"RGB " + b"XYZ " + b"\0" * 12 + b"acsp" + b"\0" * 4 + b"\0" * 4 + b"\0" * 4
              + b"\0" * 4 + b"\0" * 8 + b"\0" * 4 + _s15(D50[0]) + _s15(D50[1]) + _s15(D50[2])
              + b"\0" * 4)
    header += b"\0" * (128 - len(header))
    return header + body


def jpeg_with_profile(jpeg, icc):
    """The profile as APP2 segments right after SOI."""
    chunk = 65519
    parts = [icc[i:i + chunk] for i in range(0, len(icc), chunk)]
    segments = b""
    for n, part in enumerate(parts):
        payload = b"ICC_PROFILE\0" + bytes((n + 1, len(parts))) + part
        segments += b"\xff\xe2" + struct.pack(">H", len(payload) + 2) + payload
    return jpeg[:2] + segments + jpeg[2:]
