// The file exports of generated networks, and reading a large DXF back.
//
// For each size (10^4 and 10^5 consumers unless given) a child process
// generates the network with netgen's library; another loads it into the
// network model and measures, each against a bare SQLite scan of the rows
// it writes (every column of the tables the exports read):
//   - the shapefile triples of "Участок теплопровода", "Узел" and
//     "Потребитель реальный";
//   - the DXF export with every label switch on;
//   - the text scheme file;
//   - reading the written DXF back, against a plain line-by-line read of the
//     same file;
//   - the list-driven workbook export of the pipe sections (every row, the
//     node columns looked up in the network), into a new workbook and into a
//     copy of a template, each against a bare scan of that table;
//   - the peak resident size after the load and after the exports.
//
//   export_bench [--program-dir DIR] [CONSUMERS ...]

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/support/benchsupport.h"
#include "dbaccess/dbfile.h"
#include "exchange/dxfexport.h"
#include "exchange/dxfreader.h"
#include "exchange/excelexport.h"
#include "exchange/excelsink.h"
#include "exchange/shapefile.h"
#include "exchange/textscheme.h"
#include "model/schememodel.h"
#include "platform/dao/database.h"
#include "tools/netgen/netgen.h"

namespace stdfs = std::filesystem;
using namespace pelta;
using namespace pelta::benchsupport;

namespace {

struct Figures {
    int ok = 0;
    double generate = 0;
    long rows = 0;
    std::size_t nodes = 0, links = 0, entities = 0;
    double scan = 0, shape = 0, dxf = 0, text = 0, dxfRead = 0, lineRead = 0;
    double sectionScan = 0, workbook = 0, templateWorkbook = 0;
    long workbookRows = 0;
    long loadKb = 0, exportKb = 0;
};

std::string networkPath(const std::string& dir, int consumers) {
    return dir + "/bench_" + std::to_string(consumers) + ".mdb";
}

Figures generate(const std::string& programDir, const std::string& dir, int consumers) {
    Figures f;
    const netgen::ReferenceData reference = netgen::loadReferenceData(programDir);
    netgen::Options options;
    options.consumers = consumers;
    options.seed = 42;
    options.sources = 0;
    const auto t0 = Clock::now();
    const netgen::Network network = netgen::generateNetwork(options, reference);
    netgen::writeSchemeDatabase((stdfs::path(programDir) / "Основная.mdb").string(),
                                networkPath(dir, consumers), network);
    f.generate = secondsSince(t0);
    f.ok = 1;
    return f;
}

Figures measure(const std::string& dir, int consumers) {
    Figures f;
    const std::string path = networkPath(dir, consumers);
    dao::Database database;
    database.open(path, dao::OpenOptions{});
    dbaccess::CDbFile cursor(database, dbaccess::BuildPolicy{});
    model::CSchemeModel scheme;
    scheme.schemeDb = &cursor;
    if (!scheme.LoadNetwork(nullptr) || !scheme.graph)
        return f;
    f.nodes = scheme.graph->nodes().size();
    f.links = scheme.graph->linkTotal();
    f.loadKb = peakMemoryKb();

    auto t0 = Clock::now();
    f.rows = bareScan(path, {"Участок теплопровода", "Узел", "Потребитель реальный"});
    f.scan = secondsSince(t0);

    std::string error;
    t0 = Clock::now();
    if (!exchange::exportSchemeToShape(scheme, dir, "bench", error)) {
        std::fprintf(stderr, "export_bench: %s\n", error.c_str());
        return f;
    }
    f.shape = secondsSince(t0);

    exchange::DxfLabelSwitches labels;
    labels.nodeValues = true;
    labels.info.fill(true);
    const std::string dxfPath = dir + "/bench.dxf";
    t0 = Clock::now();
    if (!exchange::exportSchemeDxf(scheme, dxfPath, labels, error)) {
        std::fprintf(stderr, "export_bench: %s\n", error.c_str());
        return f;
    }
    f.dxf = secondsSince(t0);

    t0 = Clock::now();
    if (!exchange::writeSchemeText(scheme, dir + "/bench.txt", error)) {
        std::fprintf(stderr, "export_bench: %s\n", error.c_str());
        return f;
    }
    f.text = secondsSince(t0);

    const stdfs::path excel = stdfs::path(dir) / "Excel";
    stdfs::create_directories(excel);
    std::ofstream(excel / "bench.que")
        << "SELECT kod1, uzel1, pr1, kod2, uzel2, pr2, diametr, diametr_usl, dlina, tol, name_typ, kod_p, "
           "uzel_p, pr_p FROM [Участок теплопровода]\n";
    std::ofstream(excel / "bench.lst") << "Участки.xlsx\nbench.que\n3\n";
    t0 = Clock::now();
    bareScan(path, {"Участок теплопровода"});
    f.sectionScan = secondsSince(t0);
    exchange::ExcelExportOptions options;
    options.outputFolder = dir;
    options.stamp = "bench";
    t0 = Clock::now();
    const exchange::ExcelExportResult workbook =
        exchange::runExcelExport(scheme, excel, "bench.lst", options);
    f.workbook = secondsSince(t0);
    if (!workbook.written) {
        std::fprintf(stderr, "export_bench: %s\n", workbook.message.c_str());
        return f;
    }
    f.workbookRows = workbook.rowsWritten;
    {
        // A template with a title and a header row over the block.
        exchange::CExcelAutomation link;
        link.Open((excel / "Шаблон.xlsx").string());
        link.CreateValueArray(3, 11);
        link.SetCell(1, 1, "Участки трубопроводов");
        for (int column = 1; column <= 11; ++column)
            link.SetCell(3, column, "Столбец " + std::to_string(column));
        link.WriteArray(0, 0, 1, true);
        link.Release();
    }
    std::ofstream(excel / "bench_template.lst") << "Шаблон.xlsx\nbench.que\n3\n";
    t0 = Clock::now();
    const exchange::ExcelExportResult filled =
        exchange::runExcelExport(scheme, excel, "bench_template.lst", options);
    f.templateWorkbook = secondsSince(t0);
    if (!filled.written || filled.rowsWritten != workbook.rowsWritten) {
        std::fprintf(stderr, "export_bench: template: %s\n", filled.message.c_str());
        return f;
    }
    f.exportKb = peakMemoryKb();

    f.dxfRead = f.lineRead = 1e30;
    for (int run = 0; run < 3; ++run) {
        t0 = Clock::now();
        std::FILE* file = std::fopen(dxfPath.c_str(), "rb");
        char line[1024];
        long lines = 0;
        while (std::fgets(line, sizeof line, file))
            ++lines;
        std::fclose(file);
        f.lineRead = std::min(f.lineRead, secondsSince(t0));
        exchange::DxfDrawing drawing;
        t0 = Clock::now();
        exchange::dxfReadFile(dxfPath, drawing, error);
        f.dxfRead = std::min(f.dxfRead, secondsSince(t0));
        f.entities = drawing.entities.size();
        (void)lines;
    }
    f.ok = 1;
    return f;
}

} // namespace

int main(int argc, char** argv) {
    const BenchArguments arguments(argc, argv, {"--program-dir"});
    const std::string programDir = arguments.text("--program-dir", PELTA_PROGRAM_DIR);
    const std::vector<int> sizes = arguments.sizes({10000, 100000});
    const TemporaryFolder temporary("export_bench_");
    const std::string& dir = temporary.path();
    if (dir.empty()) {
        std::perror("export_bench");
        return 1;
    }
    std::printf("file exports of the loaded network (one core)\n");
    int failures = 0;
    for (int consumers : sizes) {
        const Figures generated =
            runInChild<Figures>("export_bench", [&] { return generate(programDir, dir, consumers); });
        Figures f;
        if (generated.ok)
            f = runInChild<Figures>("export_bench", [&] { return measure(dir, consumers); });
        if (!f.ok) {
            std::printf("%d consumers: failed\n", consumers);
            ++failures;
            continue;
        }
        std::printf("%d consumers: %zu nodes, %zu links, %ld rows of the exported tables\n", consumers,
                    f.nodes, f.links, f.rows);
        std::printf("  bare SQLite scan of the rows     %8.3f s\n", f.scan);
        std::printf("  shapefile triples (3 tables)     %8.3f s   %.2f x the scan\n", f.shape,
                    f.shape / f.scan);
        std::printf("  DXF, every label on              %8.3f s   %.2f x the scan\n", f.dxf, f.dxf / f.scan);
        std::printf("  text scheme file                 %8.3f s   %.2f x the scan\n", f.text,
                    f.text / f.scan);
        std::printf("  scan of the section rows         %8.3f s\n", f.sectionScan);
        std::printf("  workbook of %ld section rows  %8.3f s   %.2f x their scan\n", f.workbookRows,
                    f.workbook, f.workbook / f.sectionScan);
        std::printf("  the same into a template's copy  %8.3f s   %.2f x their scan\n", f.templateWorkbook,
                    f.templateWorkbook / f.sectionScan);
        std::printf("  DXF read back (%zu entities) %8.3f s   %.2f x a plain line read (%.3f s)\n",
                    f.entities, f.dxfRead, f.dxfRead / f.lineRead, f.lineRead);
        std::printf("  peak resident size: loaded %.1f MB, after the exports %.1f MB (%.2f x)\n",
                    f.loadKb / 1024.0, f.exportKb / 1024.0,
                    static_cast<double>(f.exportKb) / static_cast<double>(f.loadKb));
    }
    return failures == 0 ? 0 : 1;
}
