#!/usr/bin/python3
# Reads a DXF file with ezdxf and prints what a test compares, one line each:
#   AUDIT <errors> <fixes>
#   CIRCLE <layer> <x> <y> <r> | LINE <layer> <x1> <y1> <x2> <y2>
#   TEXT <layer> <x> <y> <height> <text> | POLYLINE <layer> <x,y> ...
#   ROTATION <text> <degrees> after a turned TEXT; LAYER <name> <colour> per layer entry
import sys
import ezdxf

doc = ezdxf.readfile(sys.argv[1])
auditor = doc.audit()
print("AUDIT", len(auditor.errors), len(auditor.fixes))
print("ENCODING", doc.encoding)
for layer in doc.layers:
    print("LAYER", layer.dxf.name, layer.dxf.color)
for e in doc.modelspace():
    t = e.dxftype()
    layer = e.dxf.layer
    if t == "CIRCLE":
        c = e.dxf.center
        print("CIRCLE", layer, "%.4f %.4f %.4f" % (c.x, c.y, e.dxf.radius))
    elif t == "LINE":
        print("LINE", layer, "%.4f %.4f %.4f %.4f" % (e.dxf.start.x, e.dxf.start.y, e.dxf.end.x, e.dxf.end.y))
    elif t == "TEXT":
        p = e.dxf.insert
        print("TEXT", layer, "%.4f %.4f %.4f" % (p.x, p.y, e.dxf.height), e.dxf.text)
        if e.dxf.rotation:
            print("ROTATION", e.dxf.text, "%.4f" % e.dxf.rotation)
    elif t == "POLYLINE":
        print("POLYLINE", layer, " ".join("%.4f,%.4f" % (v.dxf.location.x, v.dxf.location.y) for v in e.vertices))
    else:
        print(t, layer)
