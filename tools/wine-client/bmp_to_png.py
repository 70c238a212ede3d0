#!/usr/bin/env python3
"""Converts the driver's pictures, uncompressed 24-bit BMP files, to PNG.

bmp_to_png.py FILE.bmp... writes FILE.png beside each and removes the BMP.
Only the form the driver writes is read; any other BMP is refused.
"""
import struct
import sys
import zlib
from pathlib import Path


def read_bmp(data):
    if data[:2] != b"BM":
        raise ValueError("not a BMP file")
    offset = struct.unpack_from("<I", data, 10)[0]
    _, width, height, _, bits, compression = struct.unpack_from("<IiiHHI", data, 14)
    if bits != 24 or compression != 0 or width <= 0 or height <= 0:
        raise ValueError("not an uncompressed bottom-up 24-bit BMP")
    stride = (width * 3 + 3) & ~3
    if len(data) < offset + stride * height:
        raise ValueError("pixel rows cut short")
    rows = []
    for y in range(height - 1, -1, -1):
        start = offset + y * stride
        bgr = data[start:start + width * 3]
        rgb = bytearray(len(bgr))
        rgb[0::3], rgb[1::3], rgb[2::3] = bgr[2::3], bgr[1::3], bgr[0::3]
        rows.append(b"\0" + bytes(rgb))
    return width, height, b"".join(rows)


def png_chunk(kind, body):
    return (struct.pack(">I", len(body)) + kind + body +
            struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))


def write_png(path, width, height, rows):
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    path.write_bytes(b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) +
                     png_chunk(b"IDAT", zlib.compress(rows, 9)) + png_chunk(b"IEND", b""))


def main(paths):
    for name in paths:
        bmp = Path(name)
        png = bmp.with_suffix(".png")
        write_png(png, *read_bmp(bmp.read_bytes()))
        bmp.unlink()
        print(png)


if __name__ == "__main__":
    main(sys.argv[1:])
