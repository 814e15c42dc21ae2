#!/usr/bin/python3
# Reads a shapefile triple with pyshp and its table with dbfread and prints
# JSON: the header's box, each shape (type, part starts, points), the dBASE
# fields (name, type, length, decimals) and the records (values as text).
#   shpprobe.py read <base>            the above
#   shpprobe.py write <base> <case>    writes a triple for the reader's tests
import json
import sys

import dbfread
import shapefile


def read(base):
    out = {}
    with shapefile.Reader(base, encoding="cp1251") as r:
        out["bbox"] = list(r.bbox)
        out["shapes"] = [{"type": s.shapeType, "parts": list(s.parts), "points": [list(p) for p in s.points]}
                         for s in r.shapes()]
    table = dbfread.DBF(base + ".dbf", encoding="cp1251", char_decode_errors="strict")
    out["fields"] = [[f.name, f.type, f.length, f.decimal_count] for f in table.fields]
    out["records"] = [{k: (None if v is None else str(v)) for k, v in rec.items()} for rec in table]
    out["language_driver"] = table.header.language_driver
    return out


def write(base, case):
    if case == "multipart":
        with shapefile.Writer(base, shapeType=shapefile.POLYLINE, encoding="cp1251") as w:
            w.field("NAME", "C", 20)
            w.field("VALUE", "N", 10, 2)
            w.line([[[1, 2], [3, 4]], [[5, 6], [7, 8], [9, 10]]])
            w.record("Линия", 12.5)
    elif case == "points":
        with shapefile.Writer(base, shapeType=shapefile.POINT, encoding="cp1251") as w:
            w.field("N", "N", 5, 0)
            w.point(10.5, -20.25)
            w.record(7)
            w.point(1, 2)
            w.record(None)


if sys.argv[1] == "read":
    print(json.dumps(read(sys.argv[2]), ensure_ascii=False))
else:
    write(sys.argv[2], sys.argv[3])
