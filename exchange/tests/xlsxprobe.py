#!/usr/bin/python3
# Reads a workbook with openpyxl and prints JSON: the sheet names, the active
# sheet's index, and per sheet the cells that hold a value or a style, each
# with its value, openpyxl's data type ("s" text, "n" number), the row height
# and whether the cell is bordered, centred and wrapped; the pictures per sheet.
#   xlsxprobe.py <file.xlsx>
import json
import sys

import openpyxl


def main(path):
    book = openpyxl.load_workbook(path)
    out = {"sheets": book.sheetnames, "active": book.sheetnames.index(book.active.title), "cells": {},
           "images": {sheet.title: len(sheet._images) for sheet in book.worksheets}}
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
                }
        out["cells"][sheet.title] = cells
    json.dump(out, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main(sys.argv[1])
