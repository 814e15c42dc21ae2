#!/usr/bin/python3
# Reads a workbook with openpyxl and prints JSON: the sheet names, the active
# sheet's index, and per sheet the cells that hold a value or a style, each
# with its value, openpyxl's data type ("s" text, "n" number, "f" formula), the
# row height, its number format, whether it is bold, bordered, centred and
# wrapped; the pictures and merged ranges per sheet; the recalculation flag.
#   xlsxprobe.py <file.xlsx>
import json
import sys
import zipfile

import openpyxl


def main(path):
    book = openpyxl.load_workbook(path)
    out = {"sheets": book.sheetnames, "active": book.sheetnames.index(book.active.title), "cells": {},
           "images": {sheet.title: len(sheet._images) for sheet in book.worksheets},
           "merged": {sheet.title: sorted(str(r) for r in sheet.merged_cells.ranges) for sheet in book.worksheets},
           "fullCalcOnLoad": b'fullCalcOnLoad="1"' in zipfile.ZipFile(path).read("xl/workbook.xml"),
           "parts": sorted(zipfile.ZipFile(path).namelist())}
    for sheet in book.worksheets:
        cells = {}
        for row in sheet.iter_rows():
            for cell in row:
                bordered = cell.border is not None and cell.border.left is not None and cell.border.left.style is not None
                if cell.value is None and not bordered:
                    continue
                cells[cell.coordinate] = {
                    "value": cell.value if isinstance(cell.value, (int, float, str)) or cell.value is None else str(cell.value),
                    "type": cell.data_type,
                    "bordered": bordered,
                    "centred": cell.alignment.horizontal == "center",
                    "wrapped": bool(cell.alignment.wrap_text),
                    "height": sheet.row_dimensions[cell.row].height,
                    "format": cell.number_format,
                    "bold": bool(cell.font.b),
                }
        out["cells"][sheet.title] = cells
    json.dump(out, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main(sys.argv[1])
