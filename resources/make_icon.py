#!/usr/bin/env python3
"""Turns a text pixel map into a one-image Windows icon: 16 x 16, 8 bits per pixel,
with a transparency mask.

    make_icon.py PIXMAP ICO            write ICO
    make_icon.py --check PIXMAP ICO    exit 1 unless ICO is exactly what PIXMAP gives

The map has one line per pixel row, top row first; lines starting with '#' are
comments. Each character is a palette letter (see COLOURS) or '.' for transparent.
"""

import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
from ico_file import and_mask, bitmap_image, icon_file, write_or_check  # noqa: E402

SIZE = 16
TRANSPARENT = "."
# Letter -> (red, green, blue); the order is the palette order in the icon.
COLOURS = {
    "K": (0, 0, 0),
    "O": (128, 128, 0),
    "Y": (255, 255, 0),
    "W": (255, 255, 255),
}
PALETTE_ENTRIES = 256  # an 8-bit image carries a full palette; the unused entries stay black


def read_pixel_map(path):
    with open(path, encoding="ascii") as source:
        rows = [line.rstrip("\n") for line in source if not line.startswith("#")]
    rows = [row for row in rows if row.strip()]
    if len(rows) != SIZE or any(len(row) != SIZE for row in rows):
        raise ValueError(f"{path}: expected {SIZE} rows of {SIZE} pixels")
    for y, row in enumerate(rows):
        for x, letter in enumerate(row):
            if letter != TRANSPARENT and letter not in COLOURS:
                raise ValueError(f"{path}: row {y + 1}, column {x + 1}: unknown letter {letter!r}")
    return rows


def make_icon(rows):
    letters = list(COLOURS)
    # Rows are stored bottom-up, one palette index a pixel.
    colour = bytearray()
    for row in reversed(rows):
        colour += bytes(0 if letter == TRANSPARENT else letters.index(letter) for letter in row)
    mask = and_mask(rows, lambda letter: letter == TRANSPARENT)

    palette = bytearray()
    for index in range(PALETTE_ENTRIES):
        red, green, blue = COLOURS[letters[index]] if index < len(letters) else (0, 0, 0)
        palette += bytes((blue, green, red, 0))
    return icon_file([(SIZE, 8, bitmap_image(SIZE, 8, palette, colour, mask))])


def main(argv):
    check = "--check" in argv
    paths = [arg for arg in argv if arg != "--check"]
    if len(paths) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    pixel_map, icon_path = paths
    try:
        icon = make_icon(read_pixel_map(pixel_map))
    except (OSError, ValueError) as error:
        print(f"make_icon.py: {error}", file=sys.stderr)
        return 1
    return write_or_check("make_icon.py", icon_path, icon, pixel_map,
                          f"resources/make_icon.py {pixel_map} {icon_path}", check)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
