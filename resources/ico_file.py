"""The .ico writing that make_icon.py and make_program_icon.py share: bitmap images with
their AND mask, the icon directory, and writing or checking the file."""

import struct
import sys


def and_mask(rows, is_transparent):
    """The AND mask of an image given top row first: rows bottom-up, a set bit for each
    transparent pixel, each row padded to 4 bytes."""
    stride = ((len(rows) + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(stride)
        for x, pixel in enumerate(row):
            if is_transparent(pixel):
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return bytes(mask)


def bitmap_image(size, bits_per_pixel, palette, colour, mask):
    """An icon image as a bitmap: BITMAPINFOHEADER, whose height counts the colour image
    and the mask, then the palette, the colour rows bottom-up and the mask."""
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, bits_per_pixel, 0,
                         len(colour) + len(mask), 0, 0, 0, 0)
    return header + bytes(palette) + bytes(colour) + mask


def icon_file(images):
    """An .ico file of (size, bits per pixel, image bytes), the images after the
    directory in the same order."""
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = bytearray()
    data = bytearray()
    for size, bits_per_pixel, image in images:
        # A width and height of 0 mean 256; a colour count of 0 means "256 or more".
        dimension = size if size < 256 else 0
        entries += struct.pack("<BBBBHHII", dimension, dimension, 0, 0, 1, bits_per_pixel,
                               len(image), offset + len(data))
        data += image
    return directory + bytes(entries) + bytes(data)


def write_or_check(program, icon_path, icon, source, remake, check, same=None):
    """Writes `icon` to icon_path or, with `check`, says whether the file there already is
    it (or, given `same`, passes that test of its bytes). `source` names what the icon is
    made from and `remake` the command that makes it again. The exit status."""
    if not check:
        with open(icon_path, "wb") as out:
            out.write(icon)
        return 0
    try:
        with open(icon_path, "rb") as existing:
            committed = existing.read()
        matches = committed == icon or (same is not None and same(committed))
    except (OSError, ValueError, struct.error) as error:
        print(f"{program}: {icon_path}: {error}", file=sys.stderr)
        return 1
    if not matches:
        print(f"{icon_path} does not match {source}: run {remake}", file=sys.stderr)
        return 1
    print(f"{icon_path} matches {source}")
    return 0
