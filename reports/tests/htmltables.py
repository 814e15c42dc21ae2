"""Prints the headings and table rows of an HTML page, one line each.

"H <text>" for a heading; "T" where a table begins; "R cell|cell|..." for a
row, a non-breaking space shown as "_". Reads the file named by argv[1].
"""
import html.parser
import sys


class Tables(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.lines = []
        self.row = None
        self.cell = None
        self.heading = None

    def end_row(self):
        if self.row is not None:
            self.end_cell()
            self.lines.append("R " + "|".join(self.row))
        self.row = None

    def end_cell(self):
        if self.cell is not None and self.row is not None:
            self.row.append("".join(self.cell).replace("\xa0", "_").strip())
        self.cell = None

    def handle_starttag(self, tag, attrs):
        if tag == "table":
            self.end_row()
            self.lines.append("T")
        elif tag == "tr":
            self.end_row()
            self.row = []
        elif tag in ("td", "th"):
            self.end_cell()
            self.cell = []
        elif tag in ("h1", "h2"):
            self.heading = []

    def handle_endtag(self, tag):
        if tag in ("td", "th"):
            self.end_cell()
        elif tag in ("tr", "table"):
            self.end_row()
        elif tag in ("h1", "h2") and self.heading is not None:
            self.lines.append("H " + "".join(self.heading))
            self.heading = None

    def handle_data(self, data):
        if self.heading is not None:
            self.heading.append(data)
        elif self.cell is not None:
            self.cell.append(data)


parser = Tables()
with open(sys.argv[1], encoding="utf-8") as page:
    parser.feed(page.read())
parser.close()
parser.end_row()
sys.stdout.write("\n".join(parser.lines) + "\n")
