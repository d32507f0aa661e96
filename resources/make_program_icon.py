#!/usr/bin/env python3
"""Draws the programs' own icon, the one Explorer, the taskbar and Alt+Tab show: a
settings file with a band inserted into it and a green "upgrade" arrow, at 16, 32, 48
and 256 pixels.

    make_program_icon.py ICO            write ICO
    make_program_icon.py --check ICO    exit 1 unless ICO holds exactly these pictures

The picture is the list of SHAPES below, on a grid of 16 x 16 units whose lines fall on
pixel edges at every size, so that the small images stay sharp. 16, 32 and 48 are 32-bit
bitmaps with an alpha channel and a mask (every Windows reads them); 256 is a PNG, as
Windows Vista and later take it. Only exact arithmetic on floats is used, so every
machine draws the same pixels.
"""

import struct
import sys
import zlib

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
from ico_file import and_mask, bitmap_image, icon_file, write_or_check  # noqa: E402

SIZES = (16, 32, 48, 256)
GRID = 16

NAVY = (30, 58, 95)
WHITE = (255, 255, 255)
FOLD = (169, 196, 232)
LINE = (127, 143, 166)
BAND = (240, 138, 36)
GREEN = (46, 158, 79)


def polygon(*points):
    return ("polygon", points)


def rectangle(left, top, right, bottom):
    return polygon((left, top), (right, top), (right, bottom), (left, bottom))


def circle(x, y, radius):
    return ("circle", (x, y, radius))


# Painted in order, each over the ones before.
SHAPES = [
    # The page, its top right corner folded.
    (NAVY, polygon((2, 0), (10, 0), (14, 4), (14, 16), (2, 16))),
    (WHITE, polygon((3, 1), (9, 1), (9, 5), (13, 5), (13, 15), (3, 15))),
    (FOLD, polygon((10, 1.5), (10, 4), (12.5, 4))),
    # Its lines of data, and the block a conversion inserts.
    (LINE, rectangle(4, 3, 8, 4)),
    (LINE, rectangle(4, 5, 12, 6)),
    (BAND, rectangle(3, 7, 13, 9)),
    (LINE, rectangle(4, 10, 7, 11)),
    (LINE, rectangle(4, 12, 7, 13)),
    # The upgrade: a white arrow on a green disc with a white rim.
    (WHITE, circle(12, 12, 4)),
    (GREEN, circle(12, 12, 3.4)),
    (WHITE, polygon((12, 9), (15, 12), (13, 12), (13, 15), (11, 15), (11, 12), (9, 12))),
]


def inside_polygon(points, x, y):
    # Even-odd rule; the sample points never lie on an edge (they sit between grid lines).
    result = False
    count = len(points)
    for i in range(count):
        x1, y1 = points[i]
        x2, y2 = points[(i + 1) % count]
        if (y1 > y) != (y2 > y):
            crossing = x1 + (y - y1) * (x2 - x1) / (y2 - y1)
            if x < crossing:
                result = not result
    return result


def inside(shape, x, y):
    kind, data = shape
    if kind == "polygon":
        return inside_polygon(data, x, y)
    cx, cy, radius = data
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius


def bounds(shape):
    kind, data = shape
    if kind == "polygon":
        xs = [p[0] for p in data]
        ys = [p[1] for p in data]
        return min(xs), min(ys), max(xs), max(ys)
    cx, cy, radius = data
    return cx - radius, cy - radius, cx + radius, cy + radius


def render(size):
    """RGBA rows, top row first, as lists of (r, g, b, a) with straight alpha."""
    samples = 8 if size <= 48 else 4  # per pixel edge
    scale = size / GRID
    # Premultiplied colour and alpha per pixel, as floats; painted shape by shape.
    pixels = [[(0.0, 0.0, 0.0, 0.0)] * size for _ in range(size)]
    for colour, shape in SHAPES:
        left, top, right, bottom = bounds(shape)
        x0, y0 = max(0, int(left * scale)), max(0, int(top * scale))
        x1, y1 = min(size, int(right * scale) + 1), min(size, int(bottom * scale) + 1)
        for py in range(y0, y1):
            row = pixels[py]
            for px in range(x0, x1):
                hits = 0
                for sy in range(samples):
                    y = (py + (sy + 0.5) / samples) / scale
                    for sx in range(samples):
                        x = (px + (sx + 0.5) / samples) / scale
                        if inside(shape, x, y):
                            hits += 1
                if hits == 0:
                    continue
                cover = hits / (samples * samples)
                r, g, b, a = row[px]
                keep = 1.0 - cover
                row[px] = (colour[0] * cover + r * keep, colour[1] * cover + g * keep,
                           colour[2] * cover + b * keep, cover + a * keep)
    image = []
    for row in pixels:
        out = []
        for r, g, b, a in row:
            if a <= 0.0:
                out.append((0, 0, 0, 0))
            else:
                out.append((round(r / a), round(g / a), round(b / a), round(a * 255)))
        image.append(out)
    return image


def bitmap_of(rows):
    """A 32-bit icon image: BGRA rows bottom-up with straight alpha, and the AND mask."""
    colour = bytearray()
    for row in reversed(rows):
        for r, g, b, a in row:
            colour += bytes((b, g, r, a))
    return bitmap_image(len(rows), 32, b"", colour, and_mask(rows, lambda pixel: pixel[3] == 0))


def png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def png_image(rows):
    size = len(rows)
    raw = bytearray()
    for row in rows:
        raw.append(0)  # no filter
        for pixel in row:
            raw += bytes(pixel)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) +
            png_chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + png_chunk(b"IEND", b""))


def draw_all():
    pictures = {size: render(size) for size in SIZES}
    images = [(size, 32, png_image(pictures[size]) if size == 256 else bitmap_of(pictures[size]))
              for size in SIZES]
    return pictures, icon_file(images)


def read_png_pixels(data):
    """The RGBA rows of a PNG as png_image writes it (one IDAT, no filters)."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    at = 8
    size = None
    compressed = bytearray()
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            size = struct.unpack(">I", body[:4])[0]
        elif kind == b"IDAT":
            compressed += body
        at += 12 + length
    raw = zlib.decompress(bytes(compressed))
    stride = 1 + 4 * size
    return [[tuple(raw[y * stride + 1 + 4 * x:y * stride + 5 + 4 * x]) for x in range(size)]
            for y in range(size)]


def same_pictures(icon, pictures):
    """Whether `icon` holds exactly `pictures`, its PNG however compressed: a zlib of
    another version may pack the same pixels into other bytes."""
    reserved, kind, count = struct.unpack("<HHH", icon[:6])
    if (reserved, kind, count) != (0, 1, len(SIZES)):
        return False
    for index, size in enumerate(SIZES):
        entry = struct.unpack("<BBBBHHII", icon[6 + 16 * index:22 + 16 * index])
        image = icon[entry[7]:entry[7] + entry[6]]
        if size == 256:
            if read_png_pixels(image) != pictures[size]:
                return False
        elif image != bitmap_of(pictures[size]):
            return False
    return True


def same_picture_bytes(icon, pictures):
    try:
        return same_pictures(icon, pictures)
    except zlib.error:
        return False


def main(argv):
    check = "--check" in argv
    paths = [arg for arg in argv if arg != "--check"]
    if len(paths) != 1:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    icon_path = paths[0]
    pictures, icon = draw_all()
    return write_or_check("make_program_icon.py", icon_path, icon, "its drawing",
                          f"resources/make_program_icon.py {icon_path}", check,
                          lambda committed: same_picture_bytes(committed, pictures))


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
