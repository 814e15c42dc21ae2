// Writes the piezometric workbook templates "PZ1.xlsx" (single graph) and
// "PZ2.xlsx" (double graph) into a folder: the layout the exports fill.
//   piezotemplates <folder>
#include <cstdio>
#include <filesystem>

#include "exchange/excelsink.h"
#include "view/piezo/piezotable.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "piezotemplates: usage: piezotemplates <folder>\n");
        return 1;
    }
    const std::filesystem::path folder(argv[1]);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    for (bool doubleGraph : {false, true}) {
        pelta::exchange::CExcelAutomation link;
        link.Open((folder / pelta::piezo::piezoWorkbookName(doubleGraph)).string());
        pelta::piezo::writePiezoWorkbookHeading(link, doubleGraph);
        // Sheet 2 takes the graph's picture.
        link.CreateValueArray(1, 1);
        link.SetCell(1, 1, "");
        link.WriteArray(0, 0, 2);
        if (!link.Release()) {
            std::fprintf(stderr, "piezotemplates: %s\n", link.lastError.c_str());
            return 1;
        }
    }
    return 0;
}
