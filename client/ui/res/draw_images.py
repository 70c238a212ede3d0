#!/usr/bin/env python3
"""Draws the client's two image resources and writes them next to this script.

volumes.bmp is the strip of four 16 x 15 pictures that the volume list cuts
apart: a grey hard drive, the grey drive with a clock (a schedule is set), a
yellow drive (a snapshot is being created) and the yellow drive with the
clock. It is a 4-bit bitmap over the 16-colour VGA palette, and every pixel
outside a picture is magenta, the colour the list treats as transparent.
vvssclient.ico is the program icon: a grey drive with its snapshot, a cyan
copy of the same drive, standing behind it, at 16, 32 and 48 pixels.

Both files are committed outputs of this script; change the drawings here
and rerun it (python3 draw_images.py) rather than editing the files.
Only the standard library is used, so any python3 can regenerate them.
"""

import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

# The VGA order matters: a 4-bit bitmap stores indices, and the list control
# keys transparency on the colour FF00FF, which this order puts at index 13.
PALETTE = [
    ("k", (0x00, 0x00, 0x00)),  # black
    ("r", (0x80, 0x00, 0x00)),  # dark red
    ("g", (0x00, 0x80, 0x00)),  # dark green
    ("o", (0x80, 0x80, 0x00)),  # olive
    ("n", (0x00, 0x00, 0x80)),  # navy
    ("p", (0x80, 0x00, 0x80)),  # purple
    ("t", (0x00, 0x80, 0x80)),  # teal
    ("s", (0xC0, 0xC0, 0xC0)),  # silver
    ("d", (0x80, 0x80, 0x80)),  # grey
    ("R", (0xFF, 0x00, 0x00)),  # red
    ("G", (0x00, 0xFF, 0x00)),  # green
    ("Y", (0xFF, 0xFF, 0x00)),  # yellow
    ("B", (0x00, 0x00, 0xFF)),  # blue
    (".", (0xFF, 0x00, 0xFF)),  # magenta: the transparent colour
    ("C", (0x00, 0xFF, 0xFF)),  # cyan
    ("W", (0xFF, 0xFF, 0xFF)),  # white
]
INDEX = {ch: i for i, (ch, _) in enumerate(PALETTE)}
RGB = dict(PALETTE)
TRANSPARENT = "."

# The drive as roles rather than colours, so the grey and the yellow drive
# cannot drift apart in shape: T top face, F front face, H lit edge,
# S shaded side and bottom, k outline, L the activity light.
DRIVE = [
    "................",
    "................",
    "................",
    "...kkkkkkkkkkkk.",
    "..kHTTTTTTTTTkk.",
    ".kHTTTTTTTTTkSk.",
    "kkkkkkkkkkkkSSk.",
    "kHHHHHHHHHHkSSk.",
    "kHFFFFFFFFSkSSk.",
    "kHFFFFFFLLSkSk..",
    "kSSSSSSSSSSkk...",
    "kkkkkkkkkkkk....",
    "................",
    "................",
    "................",
]

GREY = {"T": "W", "F": "s", "H": "W", "S": "d", "L": "G"}
YELLOW = {"T": "Y", "F": "Y", "H": "W", "S": "o", "L": "g"}

# A clock face overlapping the drive's lower right: hands at twelve and
# three, which reads as a clock even at this size.
CLOCK = [
    "..kkkkk..",
    ".kWWWWWk.",
    "kWWWkWWWk",
    "kWWWkWWWk",
    "kWWWkkkWk",
    "kWWWWWWWk",
    "kWWWWWWWk",
    ".kWWWWWk.",
    "..kkkkk..",
]
CLOCK_AT = (7, 6)  # column, row of the clock's top-left corner in a cell

CELL_W, CELL_H = 16, 15


def colour_drive(roles):
    return [
        "".join(roles.get(ch, ch) for ch in row) for row in DRIVE
    ]


def overlay(base, top, at):
    x0, y0 = at
    rows = [list(r) for r in base]
    for dy, line in enumerate(top):
        for dx, ch in enumerate(line):
            if ch != TRANSPARENT:
                rows[y0 + dy][x0 + dx] = ch
    return ["".join(r) for r in rows]


def volume_strip():
    grey = colour_drive(GREY)
    yellow = colour_drive(YELLOW)
    cells = [
        grey,
        overlay(grey, CLOCK, CLOCK_AT),
        yellow,
        overlay(yellow, CLOCK, CLOCK_AT),
    ]
    for cell in cells:
        assert len(cell) == CELL_H and all(len(r) == CELL_W for r in cell)
    return ["".join(cell[y] for cell in cells) for y in range(CELL_H)]


def bmp_4bit(rows):
    """A BITMAPFILEHEADER + BITMAPINFOHEADER 4-bit bitmap, bottom-up."""
    width, height = len(rows[0]), len(rows)
    stride = ((width * 4 + 31) // 32) * 4
    pixels = bytearray()
    for row in reversed(rows):
        line = bytearray()
        for x in range(0, width, 2):
            hi = INDEX[row[x]]
            lo = INDEX[row[x + 1]] if x + 1 < width else 0
            line.append(hi << 4 | lo)
        line.extend(b"\0" * (stride - len(line)))
        pixels += line
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for _, (r, g, b) in PALETTE)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 4, 0,
                       len(pixels), 2835, 2835, 16, 16)
    offset = 14 + len(info) + len(palette)
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    return header + info + palette + bytes(pixels)


# ---------------------------------------------------------------- the icon

ICON_GREY = {"T": "W", "F": "s", "H": "W", "S": "d", "L": "G"}
ICON_COPY = {"T": "C", "F": "C", "H": "W", "S": "t", "L": "t"}

# At 16 pixels every pixel is placed by hand: the volume list's drive made
# two columns narrower, once in cyan behind and once in grey in front. The
# copy is cyan so it reads as "another one of the same" rather than as a
# second disk.
SMALL_DRIVE = [
    "...kkkkkkkkkk",
    "..kHTTTTTTTkk",
    ".kHTTTTTTTkSk",
    "kkkkkkkkkkSSk",
    "kHHHHHHHHkSSk",
    "kHFFFFFFSkSSk",
    "kHFFFFLLSkSk.",
    "kSSSSSSSSkk..",
    "kkkkkkkkkk...",
]


def icon16():
    blank = [TRANSPARENT * 16] * 16
    def drive(roles):
        return ["".join(roles.get(ch, ch) for ch in row) for row in SMALL_DRIVE]
    behind = overlay(blank, drive(ICON_COPY), (3, 0))
    return overlay(behind, drive(ICON_GREY), (0, 7))


def drive_shape(size, x, y, w, front_h, depth, roles, canvas):
    """Rasterises the slanted drive box into a box whose top-left is x, y.

    The top face leans one pixel per row, like the hand-drawn small drive,
    so the larger icons keep its silhouette.
    """
    def put(px, py, ch):
        if 0 <= px < size and 0 <= py < size:
            canvas[py][px] = ch

    top, front, lit, shade, light = (
        roles["T"], roles["F"], roles["H"], roles["S"], roles["L"])
    front_top = y + depth
    right = x + depth + w
    bottom = front_top + front_h
    for row in range(y, front_top + 1):
        left = x + front_top - row
        for px in range(left, left + w + 1):
            edge = row in (y, front_top) or px in (left, left + w)
            put(px, row, "k" if edge else (lit if px == left + 1 or row == y + 1 else top))
    # The side face is bounded by two edges that climb one row per column,
    # matching the lean of the top face so the box stays a true prism.
    for px in range(x + w + 1, right + 1):
        climb = px - (x + w)
        hi, lo = front_top - climb, bottom - climb
        for row in range(hi, lo + 1):
            edge = row in (hi, lo) or px == right
            put(px, row, "k" if edge else shade)
    for row in range(front_top, bottom + 1):
        for px in range(x, x + w + 1):
            if row in (front_top, bottom) or px in (x, x + w):
                ch = "k"
            elif row == front_top + 1 or px == x + 1:
                ch = lit
            elif row >= bottom - max(1, front_h // 6) or px >= x + w - max(1, w // 16):
                ch = shade
            else:
                ch = front
            put(px, row, ch)
    # The light and the slot keep their proportions so the larger icons do
    # not turn into a big empty grey slab.
    lw = max(2, w // 8)
    lh = max(1, front_h // 5)
    ly = bottom - max(1, front_h // 6) - lh - max(1, front_h // 8)
    lx = x + w - max(1, w // 16) - lw - max(1, w // 12)
    for row in range(ly, ly + lh):
        for px in range(lx, lx + lw):
            put(px, row, light)
    slot_y = front_top + front_h // 2
    for px in range(x + 1 + max(2, w // 10), lx - max(2, w // 10)):
        put(px, slot_y, shade)
        put(px, slot_y + 1, lit)


def icon_grid(size):
    if size == 16:
        return icon16()
    canvas = [[TRANSPARENT] * size for _ in range(size)]
    unit = size / 32.0
    w = round(21 * unit)
    front_h = round(10 * unit)
    depth = round(4 * unit)
    # The copy behind sits up and to the right, so its top and side show.
    back_x, back_y = round(6 * unit), round(1 * unit)
    drive_shape(size, back_x, back_y, w, front_h, depth, ICON_COPY, canvas)
    front_x, front_y = 0, round(15 * unit)
    drive_shape(size, front_x, front_y, w, front_h, depth, ICON_GREY, canvas)
    return ["".join(r) for r in canvas]


def ico(sizes):
    """An .ico of 32-bit BGRA images, each with its AND mask."""
    images = []
    for size in sizes:
        rows = icon_grid(size)
        assert len(rows) == size and all(len(r) == size for r in rows)
        xor = bytearray()
        mask = bytearray()
        mask_stride = ((size + 31) // 32) * 4
        for row in reversed(rows):
            bits = bytearray(mask_stride)
            for x, ch in enumerate(row):
                if ch == TRANSPARENT:
                    xor += b"\0\0\0\0"
                    bits[x // 8] |= 0x80 >> (x % 8)
                else:
                    r, g, b = RGB[ch]
                    xor += bytes((b, g, r, 255))
            mask += bits
        info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0,
                           len(xor) + len(mask), 0, 0, 0, 0)
        images.append((size, info + bytes(xor) + bytes(mask)))
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32,
                           len(data), offset)
        offset += len(data)
    return out + b"".join(data for _, data in images)


def main():
    with open(os.path.join(HERE, "volumes.bmp"), "wb") as f:
        f.write(bmp_4bit(volume_strip()))
    with open(os.path.join(HERE, "vvssclient.ico"), "wb") as f:
        f.write(ico([16, 32, 48]))


if __name__ == "__main__":
    main()
