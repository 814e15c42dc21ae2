#!/usr/bin/python3
# Writes a template workbook with openpyxl for the tests of the template fill:
# sheet "Данные" (A1 text, A2 number), and the active sheet "Итоги" with a
# bold merged title A1:C1, a bordered header B3, a formula C5 = SUM(C6:C8),
# C6 with the number format "0.00", and row 8 styled as a whole (bold).
# With --calc-chain the file also gets a calculation chain naming C5 and C6
# and no recalculation flag, as a spreadsheet program leaves it.
#   xlsxmake.py <file.xlsx> [--calc-chain]
import re
import sys
import zipfile

import openpyxl
from openpyxl.styles import Border, Font, Side


def main(path):
    book = openpyxl.Workbook()
    data = book.active
    data.title = "Данные"
    data["A1"] = "не трогать"
    data["A2"] = 7
    sums = book.create_sheet("Итоги")
    sums["A1"] = "Заголовок"
    sums["A1"].font = Font(bold=True)
    sums.merge_cells("A1:C1")
    thin = Side(style="thin")
    sums["B3"] = "Расход"
    sums["B3"].border = Border(left=thin, right=thin, top=thin, bottom=thin)
    sums["C5"] = "=SUM(C6:C8)"
    sums["C6"] = 1
    sums["C6"].number_format = "0.00"
    sums.row_dimensions[8].font = Font(bold=True)
    sums.row_dimensions[8].height = 30
    book.active = 1
    book.save(path)


def add_calc_chain(path):
    with zipfile.ZipFile(path) as z:
        parts = {name: z.read(name) for name in z.namelist()}
    main_ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
    parts["xl/calcChain.xml"] = ('<calcChain xmlns="%s"><c r="C5" i="2"/><c r="C6" i="2"/></calcChain>' % main_ns).encode()
    rels = parts["xl/_rels/workbook.xml.rels"].decode()
    rels = rels.replace("</Relationships>", '<Relationship Id="rIdChain" Type="http://schemas.openxmlformats.org/'
                        'officeDocument/2006/relationships/calcChain" Target="calcChain.xml"/></Relationships>')
    parts["xl/_rels/workbook.xml.rels"] = rels.encode()
    types = parts["[Content_Types].xml"].decode()
    types = types.replace("</Types>", '<Override PartName="/xl/calcChain.xml" ContentType="application/'
                          'vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml"/></Types>')
    parts["[Content_Types].xml"] = types.encode()
    workbook = parts["xl/workbook.xml"].decode()
    parts["xl/workbook.xml"] = re.sub(r' fullCalcOnLoad="1"', "", workbook).encode()
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in parts.items():
            z.writestr(name, data)


if __name__ == "__main__":
    main(sys.argv[1])
    if "--calc-chain" in sys.argv[2:]:
        add_calc_chain(sys.argv[1])
