// Writes a template workbook of the list exports from its layout text:
//   sheet <n>                        the sheet of the lines below (1 at the start)
//   heading <row> <height><TAB>cells  a heading row (centred, wrapped, bordered)
//   text <row><TAB>cells             a row of plain texts
// Blank lines and lines starting with "#" are skipped; cells are tab-separated.
//   exceltemplates <file.layout> <workbook.xlsx>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "exchange/excelsink.h"

namespace {

std::vector<std::string> splitTabs(const std::string& line) {
    std::vector<std::string> cells;
    std::string cell;
    std::istringstream in(line);
    while (std::getline(in, cell, '\t'))
        cells.push_back(cell);
    return cells;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "exceltemplates: usage: exceltemplates <text file> <workbook.xlsx>\n");
        return 1;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::fprintf(stderr, "exceltemplates: %s does not open\n", argv[1]);
        return 1;
    }
    pelta::exchange::CExcelAutomation link;
    link.Open(argv[2]);
    int sheet = 1;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> cells = splitTabs(line);
        std::istringstream head(cells.front());
        std::string command;
        int row = 0;
        double height = 0;
        head >> command >> row;
        if (command == "heading")
            head >> height;
        cells.erase(cells.begin());
        if (command == "sheet" && row >= 1) {
            sheet = row;
            continue;
        }
        if ((command != "heading" && command != "text") || row < 1 || cells.empty()) {
            std::fprintf(stderr, "exceltemplates: %s:%d: not understood\n", argv[1], number);
            return 1;
        }
        link.CreateValueArray(1, static_cast<int>(cells.size()));
        for (std::size_t c = 0; c < cells.size(); ++c)
            link.SetCell(1, static_cast<int>(c) + 1, cells[c]);
        if (command == "heading") {
            link.WriteArrayStyled(row - 1, 0, sheet, pelta::exchange::HeadingCell);
            if (height > 0)
                link.SetRowHeight(sheet, row, height);
        } else {
            link.WriteArray(row - 1, 0, sheet);
        }
    }
    if (!link.Release()) {
        std::fprintf(stderr, "exceltemplates: %s\n", link.lastError.c_str());
        return 1;
    }
    return 0;
}
