#!/usr/bin/env python3
"""Writes raster plan fixtures with struct.pack straight from the byte tables:
block raster files (bottom-up and top-down, stored and run-length blocks),
plane raster files of one and two planes, and index files. Nothing here is
shared with the C++ reader.

    make_fixtures.py <output folder>
"""
import os
import struct
import sys


def pixel(x, y):
    """Value of picture pixel (x, y), y counted from the top."""
    return (x * 7 + y * 3) % 251


def rle(data):
    """Run-length items: a literal for a single byte below 0xC0, else a pair."""
    out = bytearray()
    i = 0
    while i < len(data):
        n = 1
        while i + n < len(data) and data[i + n] == data[i] and n < 63:
            n += 1
        if n == 1 and data[i] < 0xC0:
            out.append(data[i])
        else:
            out += bytes((0xC0 + n, data[i]))
        i += n
    return bytes(out)


def block_file(path, magic, coding, width, height, x0, y0):
    """An 8-bit block raster file of `pixel`, 128-pixel blocks, 0xFF fill."""
    size, bpr = 128, 128
    across, down = (width + 127) // 128, (height + 127) // 128
    fill_rows = down * 128 - height if magic == 47317 else 0
    # strips[s] is the strip s as stored: 128 rows, row 0 the lowest.
    strips = []
    for s in range(down):
        rows = []
        for r in range(128):
            if magic == 47316:  # strip 0 at the bottom, rows from the bottom up
                y = height - 1 - (s * 128 + r)
            else:  # strip 0 at the top, its row 127 the topmost
                y = s * 128 + (127 - r)
            if 0 <= y < height:
                row = bytes(pixel(x, y) if x < width else 0xFF for x in range(across * 128))
            else:
                row = b"\xff" * (across * 128)
            rows.append(row)
        strips.append(rows)
    blocks = []
    for s in range(down):
        for c in range(across):
            raw = b"".join(strips[s][r][c * bpr:(c + 1) * bpr] for r in range(128))
            blocks.append(raw if coding == 0 else rle(raw))
    table, offset = [], (across * down + 1) * 4
    for b in blocks:
        table.append(offset)
        offset += len(b)
    table.append(offset)
    header = struct.pack("<HHHHHHiiiiHHdddd", magic, coding, size, bpr, across, down,
                         width, height, 0, fill_rows, 8, 256, x0, y0, float(width), float(height))
    assert len(header) == 64
    palette = b"".join(struct.pack("<BBBB", i, i, i, 0) for i in range(256))
    with open(path, "wb") as f:
        f.write(header + struct.pack("<%di" % len(table), *table) + b"".join(blocks) + palette)


def plane_bit(plane, x, y):
    if plane == 0:
        return 1 if (x + 2 * y) % 5 == 0 else 0
    return 1 if (x // 3 + y) % 4 == 1 else 0


def plane_file(path, planes, width, height, x0, y0):
    """A plane raster file: B = 2 (16-pixel tiles), run-length tiles."""
    b = 2
    side = 8 * b
    bytes_per_line = (width + 7) // 8
    across = (bytes_per_line + b - 1) // b
    down = (height - 1) // side + 1
    tiles = []
    for ty in range(down):
        for tx in range(across):
            raw = bytearray()
            for r in range(side):
                for p in range(planes):
                    for k in range(b):
                        v = 0
                        for bit in range(8):
                            x = tx * side + k * 8 + bit
                            y = ty * side + r
                            if x < width and y < height and plane_bit(p, x, y):
                                v |= 0x80 >> bit
                        raw.append(v)
            tiles.append(rle(bytes(raw)))
    table, offset = [], (across * down + 1) * 4
    for t in tiles:
        table.append(offset)
        offset += len(t)
    table.append(offset)
    header = bytearray(128)
    struct.pack_into("<bxHHHHH", header, 0, b, 0, 0, 0, width - 1, height - 1)
    struct.pack_into("<bH", header, 65, planes, bytes_per_line)
    struct.pack_into("<dddd", header, 74, x0, y0, float(width), float(height))
    with open(path, "wb") as f:
        f.write(bytes(header) + struct.pack("<%di" % len(table), *table) + b"".join(tiles))


def index_record(x0, y0, w, h, pw, ph, kind):
    return struct.pack("<ddddiii", x0, y0, w, h, pw, ph, kind)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    block_file(os.path.join(out, "up300x200.grf"), 47316, 0, 300, 200, 100.0, 50.0)
    block_file(os.path.join(out, "down300x200.grf"), 47317, 0, 300, 200, 100.0, 50.0)
    block_file(os.path.join(out, "rle130.grf"), 47317, 1, 130, 130, 0.0, 0.0)
    plane_file(os.path.join(out, "one.ggg"), 1, 40, 20, 10.0, 20.0)
    plane_file(os.path.join(out, "two.ggg"), 2, 40, 20, 10.0, 20.0)

    # An index whose empty line ends the list, with two plans of one file name.
    idx = os.path.join(out, "index")
    os.makedirs(idx, exist_ok=True)
    long_name = "p" * 300 + ".grf"
    with open(os.path.join(idx, "filelist.lst"), "wb") as f:
        f.write(index_record(1000.0, 2000.0, 400.0, 300.0, 400, 300, 2) + b"z/plan.grf\n")
        f.write(index_record(10.0, 20.0, 40.0, 60.0, 40, 60, 2) + b"a/plan.grf\n")
        f.write(index_record(5.0, 6.0, 7.0, 8.0, 7, 8, 1) + long_name.encode() + b"\n")
        f.write(index_record(1.0, 1.0, 1.0, 1.0, 1, 1, 0) + b"\n")
        f.write(index_record(9.0, 9.0, 9.0, 9.0, 9, 9, 2) + b"after.grf\n")


if __name__ == "__main__":
    main()
