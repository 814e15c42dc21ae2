#!/usr/bin/python3
# Writes the DXF drawings of the reader's tests with ezdxf.
#   dxfmake.py <path> <R12|R2000> <case>
import sys
import ezdxf

path, version, case = sys.argv[1], sys.argv[2], sys.argv[3]
doc = ezdxf.new(version)
if case == "plain":
    if version != "R12":
        doc.header["$INSUNITS"] = 6  # metres
    doc.layers.add("L1", color=3)
    hidden = doc.layers.add("HIDDEN", color=1)
    if version != "R12":
        hidden.dxf.plot = 0
    msp = doc.modelspace()
    msp.add_line((10, 20), (30, 20), dxfattribs={"layer": "L1", "color": 5})
    msp.add_circle((50, 60), 5, dxfattribs={"layer": "L1", "color": 1})
    msp.add_arc((0, 0), 3, 0, 90, dxfattribs={"layer": "L1"})
    msp.add_line((1000, 1000), (2000, 2000), dxfattribs={"layer": "HIDDEN"})
    msp.add_line((3, 3), (4, 4), dxfattribs={"layer": "NOWHERE"})
    msp.add_text("Узел", dxfattribs={"layer": "L1", "height": 2}).set_placement((5, 5))
    msp.add_text("Узел", dxfattribs={"layer": "L1", "height": 2}).set_placement((7, 7))
    if version != "R12":
        msp.add_lwpolyline([(0, 0), (10, 0), (10, 10)], dxfattribs={"layer": "L1"})
    else:
        msp.add_polyline2d([(0, 0), (10, 0), (10, 10)], dxfattribs={"layer": "L1"})
    if version == "R12":
        doc.encoding = "cp1251"
        doc.header["$DWGCODEPAGE"] = "ANSI_1251"
        doc.saveas(path, encoding="cp1251")
    else:
        doc.saveas(path)
elif case == "plan":
    # A survey plan in metres for the scheme view: a square and a cross.
    doc.header["$INSUNITS"] = 6
    doc.layers.add("PLAN", color=1)
    msp = doc.modelspace()
    msp.add_lwpolyline([(0, 0), (100, 0), (100, -100), (0, -100), (0, 0)], dxfattribs={"layer": "PLAN"})
    msp.add_line((0, 0), (100, -100), dxfattribs={"layer": "PLAN"})
    msp.add_circle((50, -50), 20, dxfattribs={"layer": "PLAN", "color": 5})
    doc.saveas(path)
