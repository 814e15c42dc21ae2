#!/usr/bin/python3
# Writes the map fixtures into the folder given: classifier files encoded by
# Python's codecs and shapefile triples packed with struct.
import os
import struct
import sys

out = sys.argv[1]
os.makedirs(out, exist_ok=True)

# One 12-field classifier line: an area layer "Дома" with line width 12.
LINE = '*,3,4,255,16777215,12,0,0,"Дома","","",1\n'
with open(os.path.join(out, "oem.ki2"), "wb") as f:
    f.write(LINE.encode("cp866"))
with open(os.path.join(out, "win.ki2"), "wb") as f:
    f.write(b"WIN32\n" + LINE.encode("cp1251"))


def shapefile(base, shape_type, shapes, names):
    """Polylines (lists of (x, y) in metres) or points ((x, y)) with a NAME field."""
    records = []
    for s in shapes:
        if shape_type == 1:
            records.append(struct.pack("<idd", 1, s[0], s[1]))
        else:
            xs = [p[0] for p in s]
            ys = [p[1] for p in s]
            body = struct.pack("<i4dii", shape_type, min(xs), min(ys), max(xs), max(ys), 1, len(s))
            body += struct.pack("<i", 0)
            for x, y in s:
                body += struct.pack("<dd", x, y)
            records.append(body)
    pts = [p for s in shapes for p in (s if shape_type != 1 else [s])]
    box = (min(p[0] for p in pts), min(p[1] for p in pts), max(p[0] for p in pts),
           max(p[1] for p in pts)) if pts else (0, 0, 0, 0)

    def header(length_words):
        return struct.pack(">7i", 9994, 0, 0, 0, 0, 0, length_words) + struct.pack("<2i8d", 1000, shape_type,
                                                                                    *box, 0, 0, 0, 0)
    shp = b""
    shx = b""
    offset = 50
    for n, r in enumerate(records, 1):
        shx += struct.pack(">2i", offset, len(r) // 2)
        shp += struct.pack(">2i", n, len(r) // 2) + r
        offset += 4 + len(r) // 2
    with open(base + ".SHP", "wb") as f:
        f.write(header(50 + len(shp) // 2) + shp)
    with open(base + ".SHX", "wb") as f:
        f.write(header(50 + len(shx) // 2) + shx)
    field = b"NAME".ljust(11, b"\0") + b"C" + b"\0" * 4 + bytes([20, 0]) + b"\0" * 14
    dbf = struct.pack("<BBBBIHH20x", 3, 126, 12, 14, len(names), 32 + 32 + 1, 21) + field + b"\r"
    for name in names:
        dbf += b" " + name.encode("cp1251").ljust(20, b" ")
    dbf += b"\x1a"
    with open(base + ".DBF", "wb") as f:
        f.write(dbf)


shapefile(os.path.join(out, "CITY"), 3, [[(10, 20), (30, 50)], [(-5, 5), (15, 60), (40, 0)]], ["Улица", "Проезд"])
shapefile(os.path.join(out, "EMPTY"), 3, [], [])
