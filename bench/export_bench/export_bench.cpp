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
//   - the geodatabase export of as many pipe fittings as consumers, in the
//     seven fitting layers of a geodatabase map, each placed on the network
//     (whose hit-test index is built first, as the view's hit tests have it),
//     against a bare copy of the same rows and bytes (read and inserted
//     through the SQLite C API), in elapsed and in processor time;
//   - the DXF export with a map of as many line objects as consumers, the
//     map's share against a bare copy of the map's rows;
//   - the peak resident size after the load and after the exports.
//
//   export_bench [--program-dir DIR] [--keep-geodatabase FILE] [CONSUMERS ...]
//
// --keep-geodatabase copies the exported geodatabase of the last size to FILE.

#include <cstdint>
#include <cstdio>
#include <cstring>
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
#include "gis/map/digitalmap.h"
#include "gis/map/mapdxf.h"
#include "model/schememodel.h"
#include "model/sectionlink.h"
#include "operation/geobasefittings.h"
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
    long fittings = 0, mapObjects = 0;
    double fittingCopy = 0, fittingExport = 0, fittingFirst = 0, fittingCopyFirst = 0, mapCopy = 0,
           dxfWithMap = 0, dxfPlain = 0;
    double fittingCopyCpu = 0, fittingExportCpu = 0; // processor seconds, best of 3 each
    double networkIndex = 0;
    long mapBytes = 0;
    double mapAlone = 0;
};

void putBytes(std::vector<std::uint8_t>& b, const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    b.insert(b.end(), p, p + size);
}

// A point shape record in metres.
std::vector<std::uint8_t> pointRecord(double x, double y) {
    std::vector<std::uint8_t> b;
    const std::int32_t type = 1;
    putBytes(b, &type, 4);
    putBytes(b, &x, 8);
    putBytes(b, &y, 8);
    return b;
}

// The middle of every link once (scheme units), repeated up to `count` points.
std::vector<dbaccess::MapPoint> linkMiddles(const model::CNetworkGraph& graph, long count) {
    std::vector<dbaccess::MapPoint> middles;
    for (const auto& [key, node] : graph.nodes())
        for (model::LinkRef ref : model::linksOf(&node))
            if (ref.end == 0 && ref.link->end[0]->position.x != 0 && ref.link->end[1]->position.x != 0)
                middles.push_back({(ref.link->end[0]->position.x + ref.link->end[1]->position.x) / 2,
                                   (ref.link->end[0]->position.y + ref.link->end[1]->position.y) / 2, 0});
    std::vector<dbaccess::MapPoint> points;
    for (long i = 0; i < count && !middles.empty(); ++i)
        points.push_back(middles[static_cast<std::size_t>(i) % middles.size()]);
    return points;
}

// A geodatabase map with the seven fitting layers and a chamber layer; the
// fittings at `points`, one chamber around every hundredth.
void writeFittingMap(const std::string& path, const std::vector<dbaccess::MapPoint>& points) {
    dao::Database::createDatabase(path);
    dao::Database db;
    db.open(path);
    dao::TableDef geom("GDB_GeomColumns");
    geom.addField(dao::FieldDef::text("TableName", 160));
    geom.addField(dao::FieldDef::text("FieldName", 160));
    geom.addField("ShapeType", dao::DataType::Long);
    for (const char* c : {"ExtentLeft", "ExtentBottom", "ExtentRight", "ExtentTop", "IdxOriginX",
                          "IdxOriginY", "IdxGridSize"})
        geom.addField(c, dao::DataType::Double);
    geom.addField("SRID", dao::DataType::Long);
    db.createTable(geom);
    dao::TableDef classes("GDB_ObjectClasses");
    classes.addField(dao::FieldDef::counter("ID"));
    classes.addField(dao::FieldDef::text("Name", 160));
    classes.addField(dao::FieldDef::text("AliasName", 160));
    classes.addIndex(dao::IndexDef::primaryKey("ID"));
    db.createTable(classes);
    dao::TableDef info("GDB_FieldInfo");
    info.addField("ClassID", dao::DataType::Long);
    info.addField(dao::FieldDef::text("FieldName", 160));
    info.addField(dao::FieldDef::text("AliasName", 160));
    db.createTable(info);
    std::vector<std::string> layers;
    for (const operation::FittingKind& kind : operation::fittingKinds())
        layers.push_back(kind.layer);
    layers.push_back(operation::kChamberLayer);
    dao::DatabaseTransaction transaction(db);
    for (const std::string& name : layers) {
        dao::TableDef t(name);
        t.addField(dao::FieldDef::counter("ID"));
        t.addField("SHAPE", dao::DataType::LongBinary);
        t.addField("diametr_usl", dao::DataType::Double);
        t.addField(dao::FieldDef::text("memo", 50));
        t.addIndex(dao::IndexDef::primaryKey("ID"));
        db.createTable(t);
        const int type = name == operation::kChamberLayer ? 4 : 1;
        db.execute("INSERT INTO [GDB_GeomColumns] VALUES (?, 'SHAPE', ?, 0, 0, 0, 0, 0, 0, 100, 1)",
                   {dao::Variant(name), dao::Variant(type)});
        db.execute("INSERT INTO [GDB_ObjectClasses] ([Name], [AliasName]) VALUES (?, ?)",
                   {dao::Variant(name), dao::Variant(name)});
    }
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double x = points[i].x / 100, y = -points[i].y / 100;
        db.execute("INSERT INTO [" + layers[i % 7] + "] ([SHAPE], [diametr_usl], [memo]) VALUES (?, ?, ?)",
                   {dao::Variant::binary(pointRecord(x, y)), dao::Variant(100.0), dao::Variant("арматура")});
        if (i % 100 == 0) {
            std::vector<std::uint8_t> b;
            const std::int32_t type = 5, parts = 1, count = 5, start = 0;
            putBytes(b, &type, 4);
            const double box[] = {x - 1, y - 1, x + 1, y + 1};
            putBytes(b, box, sizeof box);
            putBytes(b, &parts, 4);
            putBytes(b, &count, 4);
            putBytes(b, &start, 4);
            const double ring[] = {x - 1, y - 1, x - 1, y + 1, x + 1, y + 1, x + 1, y - 1, x - 1, y - 1};
            putBytes(b, ring, sizeof ring);
            db.execute("INSERT INTO [" + std::string(operation::kChamberLayer) + "] ([SHAPE]) VALUES (?)",
                       {dao::Variant::binary(b)});
        }
    }
    transaction.commit();
}

// A plain map of one line layer ("Сеть"): a line along every link, up to `count`.
void writeLineMap(const std::string& path, const model::CNetworkGraph& graph, long count) {
    dao::Database::createDatabase(path);
    dao::Database db;
    db.open(path);
    dao::TableDef t("Сеть");
    t.addField(dao::FieldDef::counter("ID"));
    t.addField(dao::FieldDef::memo("COORD"));
    for (const char* c : {"EMinX", "EMinY", "EMaxX", "EMaxY"})
        t.addField(c, dao::DataType::Long);
    t.addIndex(dao::IndexDef::primaryKey("ID"));
    db.createTable(t);
    dao::DatabaseTransaction transaction(db);
    long written = 0;
    while (written < count) {
        const long before = written;
        for (const auto& [key, node] : graph.nodes()) {
            for (model::LinkRef ref : model::linksOf(&node)) {
                const model::SectionLink& l = *ref.link;
                if (ref.end != 0 || l.end[0]->position.x == 0 || l.end[1]->position.x == 0 ||
                    written >= count)
                    continue;
                // Map orientation: y up.
                const double x0 = l.end[0]->position.x, y0 = -l.end[0]->position.y;
                const double x1 = l.end[1]->position.x, y1 = -l.end[1]->position.y;
                db.execute(
                    "INSERT INTO [Сеть] ([COORD], [EMinX], [EMinY], [EMaxX], [EMaxY]) VALUES (?, ?, ?, ?, ?)",
                    {dao::Variant(std::to_string(x0) + " " + std::to_string(y0) + " " + std::to_string(x1) +
                                  " " + std::to_string(y1) + " "),
                     static_cast<int>(std::min(x0, x1)), static_cast<int>(std::min(y0, y1)),
                     static_cast<int>(std::max(x0, x1)), static_cast<int>(std::max(y0, y1))});
                ++written;
            }
        }
        if (written == before)
            break;
    }
    transaction.commit();
    db.close();
    std::ofstream(stdfs::path(path).replace_extension(".ki2"), std::ios::binary)
        << "WIN32\n*,2,0,255,16777215,0,0,0,\"\xd1\xe5\xf2\xfc\",\"\",\"\",0\n";
}

// Reads the tables' rows and writes them into a new plain file through the SQLite C API.
double bareCopy(const std::string& from, const std::string& to, const std::vector<std::string>& tables,
                const std::vector<std::string>& columns) {
    const auto t0 = Clock::now();
    std::vector<TableRows> rows;
    for (const std::string& table : tables)
        rows.push_back(readTableRows(from, table, columns));
    insertTableRowsBatched(to, rows);
    return secondsSince(t0);
}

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

Figures measure(const std::string& dir, int consumers, const std::string& keepGeodatabase) {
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
    // No template named: a new workbook.
    std::ofstream(excel / "bench.lst") << "\nbench.que\n3\n";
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

    // The geodatabase export of the pipe fittings.
    const std::vector<dbaccess::MapPoint> points = linkMiddles(*scheme.graph, consumers);
    const std::string fittingMap = dir + "/fittings.mdb";
    writeFittingMap(fittingMap, points);
    std::vector<std::string> fittingLayers;
    for (const operation::FittingKind& kind : operation::fittingKinds())
        fittingLayers.push_back(kind.layer);
    {
        gismap::CDigitalMap map;
        if (!map.LoadMap(fittingMap)) {
            std::fprintf(stderr, "export_bench: %s\n", map.lastError().c_str());
            return f;
        }
        operation::GeobaseExportSource source;
        source.map = &map;
        model::CNetworkGraph& graph = *scheme.graph;
        source.linkAt = [&graph](double x, double y) { return graph.LinkNearPoint(x, y, 200).link; };
        // As the view's command: the marks an export left are cleared alone by the next.
        model::MarkTrail marks;
        source.clearMarks = [&graph, &marks] { graph.ClearMarksAll(marks); };
        source.marks = &marks;
        source.sealMarks = [&graph, &marks] { graph.SealMarks(marks); };
        source.psDatabase = stdfs::path(PELTA_PROGRAM_DIR) / "PS.mdb";
        source.templatePath = stdfs::path(PELTA_PROGRAM_DIR) / "USA.mdb";
        // The hit tests' index of the network is built once per load (by the
        // view's first hit test): built and timed on its own before the export.
        t0 = Clock::now();
        graph.LinkNearPoint(0, 0, 0);
        f.networkIndex = secondsSince(t0);
        // Best of three each, the bare copy and the export, in turn; the
        // first of each is printed too.
        f.fittingCopy = f.fittingExport = f.fittingCopyCpu = f.fittingExportCpu = 1e30;
        for (int run = 0; run < 3; ++run) {
            double cpu0 = processorSeconds();
            const double copy = bareCopy(fittingMap, dir + "/fittings-bare" + std::to_string(run) + ".db",
                                         fittingLayers, {"ID", "SHAPE", "diametr_usl", "memo"});
            f.fittingCopyCpu = std::min(f.fittingCopyCpu, processorSeconds() - cpu0);
            cpu0 = processorSeconds();
            t0 = Clock::now();
            const operation::GeobaseExportResult result =
                operation::exportGeobaseFittings(source, dir + "/fittings-export.mdb");
            const double exported = secondsSince(t0);
            f.fittingExportCpu = std::min(f.fittingExportCpu, processorSeconds() - cpu0);
            if (!result.written) {
                std::fprintf(stderr, "export_bench: %s\n", result.error.c_str());
                return f;
            }
            if (run == 0) {
                f.fittingCopyFirst = copy;
                f.fittingFirst = exported;
                for (const operation::KindOutcome& k : result.kinds)
                    f.fittings += k.rows;
            }
            f.fittingCopy = std::min(f.fittingCopy, copy);
            f.fittingExport = std::min(f.fittingExport, exported);
        }
        if (!keepGeodatabase.empty())
            stdfs::copy_file(dir + "/fittings-export.mdb", keepGeodatabase,
                             stdfs::copy_options::overwrite_existing);
    }

    // The DXF export with a map of line objects.
    const std::string lineMap = dir + "/lines.mdb";
    writeLineMap(lineMap, *scheme.graph, consumers);
    f.mapCopy = bareCopy(lineMap, dir + "/lines-bare.db", {"Сеть"},
                         {"ID", "COORD", "EMinX", "EMinY", "EMaxX", "EMaxY"});
    {
        gismap::CDigitalMap map;
        if (!map.LoadMap(lineMap)) {
            std::fprintf(stderr, "export_bench: %s\n", map.lastError().c_str());
            return f;
        }
        for (const auto& layer : map.classifier()->layers())
            f.mapObjects += static_cast<long>(layer->objects.size());
        // Best of three each, the plain drawing and the one with the map, in turn.
        gismap::MapDxfLayers layers(map);
        f.dxfPlain = f.dxfWithMap = 1e30;
        for (int run = 0; run < 3; ++run) {
            t0 = Clock::now();
            if (!exchange::exportSchemeDxf(scheme, dir + "/bench-plain.dxf", labels, error)) {
                std::fprintf(stderr, "export_bench: %s\n", error.c_str());
                return f;
            }
            f.dxfPlain = std::min(f.dxfPlain, secondsSince(t0));
            t0 = Clock::now();
            if (!exchange::exportSchemeDxf(scheme, dir + "/bench-map.dxf", labels, error, &layers)) {
                std::fprintf(stderr, "export_bench: %s\n", error.c_str());
                return f;
            }
            f.dxfWithMap = std::min(f.dxfWithMap, secondsSince(t0));
        }
        f.mapBytes = static_cast<long>(stdfs::file_size(dir + "/bench-map.dxf") -
                                       stdfs::file_size(dir + "/bench-plain.dxf"));
        // The map's part alone (its table entries and objects into memory), over the scheme's extent.
        const model::DRect bounds = scheme.graph->Bounds();
        f.mapAlone = 1e30;
        for (int run = 0; run < 3; ++run) {
            exchange::DxfOutput out;
            std::vector<exchange::DxfLayerEntry> entries;
            t0 = Clock::now();
            map.WriteDxfLayers(entries);
            map.WriteDxfEntities(out, {bounds.left, bounds.top, bounds.right, bounds.bottom});
            f.mapAlone = std::min(f.mapAlone, secondsSince(t0));
        }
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

// What --help prints.
constexpr const char* kUsage =
    "usage: export_bench [--program-dir DIR] [--keep-geodatabase FILE] [CONSUMERS ...]\n"
    "  the file exports of generated networks (10000 100000 consumers unless given)\n"
    "  --program-dir DIR          the program folder with the shipped databases\n"
    "  --keep-geodatabase FILE    copies the exported geodatabase of the last size to FILE\n";

int main(int argc, char** argv) {
    const BenchArguments arguments(argc, argv, kUsage, {"--program-dir", "--keep-geodatabase"});
    const std::string programDir = arguments.text("--program-dir", PELTA_PROGRAM_DIR);
    const std::string keepGeodatabase = arguments.text("--keep-geodatabase", "");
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
        // Each size in its own folder: the exports refuse to overwrite a database.
        const std::string sizeDir = dir + "/" + std::to_string(consumers);
        std::error_code made;
        stdfs::create_directories(sizeDir, made);
        const Figures generated =
            runInChild<Figures>("export_bench", [&] { return generate(programDir, sizeDir, consumers); });
        Figures f;
        if (generated.ok)
            f = runInChild<Figures>("export_bench",
                                    [&] { return measure(sizeDir, consumers, keepGeodatabase); });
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
        std::printf("  bare copy of %ld fitting rows     %8.3f s   (best of 3; the first %.3f s)\n",
                    f.fittings, f.fittingCopy, f.fittingCopyFirst);
        std::printf("  network hit-test index, once     %8.3f s\n", f.networkIndex);
        std::printf("  geodatabase export of fittings   %8.3f s   %.2f x the copy (%.2f x with the index)\n",
                    f.fittingExport, f.fittingExport / f.fittingCopy,
                    (f.fittingExport + f.networkIndex) / f.fittingCopy);
        std::printf("  the first export against the first copy %8.3f s   %.2f x\n", f.fittingFirst,
                    f.fittingFirst / f.fittingCopyFirst);
        std::printf("  processor time, export and copy  %8.3f s   %.3f s   %.2f x (best of 3 each)\n",
                    f.fittingExportCpu, f.fittingCopyCpu, f.fittingExportCpu / f.fittingCopyCpu);
        std::printf("  bare copy of %ld map objects      %8.3f s\n", f.mapObjects, f.mapCopy);
        std::printf("  DXF with the map                 %8.3f s   the map's share %.3f s (%ld bytes), %.2f x "
                    "the copy\n",
                    f.dxfWithMap, f.dxfWithMap - f.dxfPlain, f.mapBytes,
                    (f.dxfWithMap - f.dxfPlain) / f.mapCopy);
        std::printf("  the map's part alone, in memory  %8.3f s   %.2f x the copy\n", f.mapAlone,
                    f.mapAlone / f.mapCopy);
        std::printf("  peak resident size: loaded %.1f MB, after the exports %.1f MB (%.2f x)\n",
                    f.loadKb / 1024.0, f.exportKb / 1024.0,
                    static_cast<double>(f.exportKb) / static_cast<double>(f.loadKb));
    }
    return failures == 0 ? 0 : 1;
}
