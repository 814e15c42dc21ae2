#!/usr/bin/python3
# Reads an exported geodatabase file with sqlite3 and struct and prints what a
# test compares, one line each:
#   CLASS <id> <name> <alias> <clsid>
#   GEOM <table> <field> <shape type> <left> <bottom> <right> <top> <srid>
#   FEATURE <class id> <feature type> <geometry type> <shape field>
#   FIELDS <class id> <name>|<name>|...
#   ROW <table> <key> <SHAPE hex> <x,y of each point, %.4f> (or "-" when not a shape record)
#   VALUE <table> <key> <column> <value>   for the text columns asked for
import sqlite3
import struct
import sys

con = sqlite3.connect(sys.argv[1])
# The text columns are declared with the system's case-blind collation; a plain one reads them here.
con.create_collation("JETNOCASE", lambda a, b: (a.lower() > b.lower()) - (a.lower() < b.lower()))
asked = sys.argv[2:]


def points(blob):
    if blob is None or len(blob) < 4:
        return None
    kind = struct.unpack_from("<i", blob, 0)[0]
    if kind == 1 and len(blob) >= 20:
        return [struct.unpack_from("<dd", blob, 4)]
    if kind in (3, 5) and len(blob) >= 44:
        parts, count = struct.unpack_from("<ii", blob, 36)
        start = 44 + 4 * parts
        if len(blob) < start + 16 * count:
            return None
        return [struct.unpack_from("<dd", blob, start + 16 * i) for i in range(count)]
    return None


for row in con.execute("SELECT ID, Name, AliasName, CLSID FROM GDB_ObjectClasses ORDER BY ID"):
    print("CLASS", *row)
for row in con.execute("SELECT TableName, FieldName, ShapeType, ExtentLeft, ExtentBottom, ExtentRight, "
                       "ExtentTop, SRID FROM GDB_GeomColumns ORDER BY TableName"):
    print("GEOM", row[0], row[1], row[2], *("%.4f" % v for v in row[3:7]), row[7])
for row in con.execute("SELECT ObjectClassID, FeatureType, GeometryType, ShapeField FROM GDB_FeatureClasses "
                       "ORDER BY ObjectClassID"):
    print("FEATURE", *row)
for (cid,) in con.execute("SELECT DISTINCT ClassID FROM GDB_FieldInfo ORDER BY ClassID").fetchall():
    names = [r[0] for r in con.execute("SELECT FieldName FROM GDB_FieldInfo WHERE ClassID = ? ORDER BY rowid",
                                       (cid,))]
    print("FIELDS", cid, "|".join(names))
for (table,) in con.execute("SELECT TableName FROM GDB_GeomColumns ORDER BY TableName").fetchall():
    columns = [r[1] for r in con.execute('PRAGMA table_info("%s")' % table.replace('"', '""'))]
    key = columns[0]
    for row in con.execute('SELECT * FROM "%s" ORDER BY 1' % table.replace('"', '""')):
        values = dict(zip(columns, row))
        blob = values.get("SHAPE")
        pts = points(blob)
        text = " ".join("%.4f,%.4f" % p for p in pts) if pts else "-"
        print("ROW", table, values[key], blob.hex() if blob else "-", text)
        for column in asked:
            if column in values:
                print("VALUE", table, values[key], column, values[column])
