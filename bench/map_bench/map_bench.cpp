// The digital map's load and index: plain map databases of 10^5 and 10^6
// objects in 30 layers (points, lines and areas as SHAPE blobs with their
// extent columns, described by a .ki2), loaded through CDigitalMap::LoadMap
// and against a bare SQLite scan of the same tables in the same run. Prints
// the load time and its ratio to the scan (aim ≤ 2), the memory per indexed
// object (aim ≤ 64 bytes; no shape is read at load), and the growth of the
// load time from the smallest to the largest size (aim ≤ 12× for 10×).
//
// Memory is the growth of the peak resident size over the load. "gross" divides
// all of it by the objects; "net" first takes off the growth of loading an
// empty map of the same 30 layers the same way (the page cache, the catalogue,
// the code first run), so that it counts what the objects themselves cost.
//
// Drawing: each map is drawn into a 1920 × 1080 image through the windows'
// painter canvas, at the full extent and zoomed to 1/100 of it (culling), and
// once more after a pan of a tenth of the view (shapes cached), against the
// same number of plain polylines drawn with QPainter in the same child. Aims:
// full extent ≤ 2× the polylines, zoomed ≤ 0.1× the full extent, the frame
// after the pan ≤ 0.5× the first zoomed frame.
//
// Hit tests: 10^5 random points over the largest map, each a FindObjectAt
// with a tolerance of 8 pixels at 100 units a pixel, through the layers'
// extent index, against the object-by-object scan of every extent on the first
// 1000 of the same points (shapes cached by then in both). Aims: the indexed
// mean ≤ 0.02× the scan's and under 50 µs.
//
//   map_bench [sizes...] [--repeat n]

#include "app/gui/map/mappainter.h"
#include "bench/support/benchsupport.h"
#include "gis/map/digitalmap.h"
#include "platform/dao/database.h"
#include "platform/text/codepage.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace pelta;
using benchsupport::Clock;

namespace {

constexpr int kLayers = 30;

std::string layerName(int n) {
    char name[32];
    std::snprintf(name, sizeof name, "Слой_%02d", n);
    return name;
}

void put(std::vector<unsigned char>& out, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    out.insert(out.end(), bytes, bytes + size);
}

// A shapefile record of kind 1 (point), 2 (line of 4 points) or 3 (area of 5).
std::vector<unsigned char> shapeRecord(int kind, double x, double y) {
    std::vector<unsigned char> out;
    if (kind == 1) {
        const int type = 1;
        put(out, &type, 4);
        put(out, &x, 8);
        put(out, &y, 8);
        return out;
    }
    const int type = kind == 2 ? 3 : 5, parts = 1, count = kind == 2 ? 4 : 5, start = 0;
    const double box[4] = {x, y, x + 30, y + 20};
    put(out, &type, 4);
    put(out, box, 32);
    put(out, &parts, 4);
    put(out, &count, 4);
    put(out, &start, 4);
    const double xs[5] = {x, x + 30, x + 30, x, x}, ys[5] = {y, y, y + 20, y + 20, y};
    for (int i = 0; i < count; ++i) {
        put(out, &xs[i], 8);
        put(out, &ys[i], 8);
    }
    return out;
}

void check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(sqlite3_errmsg(db));
}

std::vector<std::string> buildMap(const std::string& path, int objects) {
    std::vector<std::string> tables;
    {
        dao::Database::createDatabase(path);
        dao::Database db;
        db.open(path);
        for (int n = 0; n < kLayers; ++n) {
            dao::TableDef t(layerName(n));
            t.addField(dao::FieldDef::counter("ID"));
            t.addField("SHAPE", dao::DataType::LongBinary);
            for (const char* c : {"EMinX", "EMinY", "EMaxX", "EMaxY"})
                t.addField(c, dao::DataType::Long);
            t.addIndex(dao::IndexDef::primaryKey("ID"));
            db.createTable(t);
            tables.push_back(layerName(n));
        }
    }
    sqlite3* db = nullptr;
    check(sqlite3_open(path.c_str(), &db), db);
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    for (int n = 0; n < kLayers; ++n) {
        sqlite3_stmt* s = nullptr;
        const std::string sql = "INSERT INTO \"" + layerName(n) +
                                "\" (ID, SHAPE, EMinX, EMinY, EMaxX, EMaxY) VALUES (?, ?, ?, ?, ?, ?)";
        check(sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr), db);
        const int kind = n % 3 + 1;
        const int count = objects / kLayers + (n < objects % kLayers ? 1 : 0);
        for (int i = 1; i <= count; ++i) {
            const double x = (i * 37 % 100000) + n * 11, y = (i * 53 % 100000) + n * 7;
            const std::vector<unsigned char> blob = shapeRecord(kind, x, y);
            const int wide = kind == 1 ? 0 : 3000, high = kind == 1 ? 0 : 2000;
            sqlite3_bind_int(s, 1, i);
            sqlite3_bind_blob(s, 2, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int(s, 3, static_cast<int>(x * 100));
            sqlite3_bind_int(s, 4, static_cast<int>(y * 100));
            sqlite3_bind_int(s, 5, static_cast<int>(x * 100) + wide);
            sqlite3_bind_int(s, 6, static_cast<int>(y * 100) + high);
            check(sqlite3_step(s), db);
            sqlite3_reset(s);
        }
        sqlite3_finalize(s);
    }
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    sqlite3_close(db);
    std::string ki2 = "WIN32\n";
    for (int n = 0; n < kLayers; ++n)
        ki2 +=
            "*," + std::to_string(n % 3 + 1) + ",1,255,16777215,1,0,0,\"" + layerName(n) + "\",\"\",\"\",0\n";
    std::ofstream(path.substr(0, path.size() - 4) + ".ki2", std::ios::binary)
        << text::fromUtf8(text::CodePage::Cp1251, ki2);
    benchsupport::flushToDisk(path);
    return tables;
}

struct Measure {
    double seconds = 0;
    long baseKb = 0;
    long peakKb = 0;
    long objects = 0;
};

struct DrawMeasure {
    double baseline = 0;  // plain polylines, one per object
    double full = 0;      // full extent, first frame
    double fullAgain = 0; // full extent, second frame
    double zoomed = 0;    // 1/100 of the extent, first frame
    double panned = 0;    // the zoomed frame after a pan of a tenth of the view
    long objects = 0;
};

constexpr int kWidth = 1920, kHeight = 1080;

struct HitMeasure {
    double firstMean = 0; // indexed, shapes read on the way (µs a test)
    double indexMean = 0; // indexed, shapes cached
    double scanMean = 0;  // every extent tested
    long hits = 0;
    long differences = 0; // points where the two answers differ
};

HitMeasure hitTests(const std::string& path, int count, int scanned) {
    HitMeasure m;
    gismap::CDigitalMap map;
    if (!map.LoadMap(path))
        throw std::runtime_error(map.lastError());
    const dbaccess::MapBounds extent = *map.GetExtent();
    std::vector<std::pair<double, double>> points;
    std::uint64_t state = 96;
    const auto uniform = [&state](double from, double to) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return from + (to - from) * static_cast<double>(state >> 11) / 9007199254740992.0;
    };
    for (int i = 0; i < count; ++i)
        points.emplace_back(uniform(extent.left, extent.right), uniform(extent.top, extent.bottom));
    constexpr double tolerance = 800;
    std::vector<std::int32_t> answers(points.size());
    std::string layer;
    const auto run = [&](int n, bool keep) {
        const auto start = Clock::now();
        for (int i = 0; i < n; ++i) {
            const std::int32_t id =
                map.FindObjectAt(points[i].first, points[i].second, 0, tolerance, 2, layer);
            if (keep)
                answers[static_cast<std::size_t>(i)] = id;
            else
                m.differences += id != answers[static_cast<std::size_t>(i)];
        }
        return benchsupport::secondsSince(start) * 1e6 / n;
    };
    m.firstMean = run(count, true);
    m.indexMean = run(count, true);
    for (const std::int32_t id : answers)
        m.hits += id != 0;
    map.setUseObjectIndex(false);
    m.scanMean = run(scanned, false);
    return m;
}

DrawMeasure drawMap(const std::string& path) {
    int argc = 1;
    char name[] = "map_bench";
    char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    DrawMeasure m;
    gismap::CDigitalMap map;
    if (!map.LoadMap(path))
        throw std::runtime_error(map.lastError());
    const auto extent = map.GetExtent();
    if (!extent)
        return m;
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    const double spanX = extent->right - extent->left, spanY = extent->bottom - extent->top;
    const double fullScale = std::max(spanX / kWidth, spanY / kHeight);
    const auto frame = [&](double scale, double left, double top) {
        image.fill(Qt::white);
        QPainter painter(&image);
        app::PainterMapCanvas canvas(painter, nullptr);
        gismap::MapDrawView view;
        view.right = kWidth;
        view.bottom = kHeight;
        view.sx = view.sy = scale;
        view.originX = left / scale;
        view.originY = top / scale;
        view.ppc = gismap::pixelsPerCentimetre(image.logicalDpiX());
        const auto start = Clock::now();
        if (!map.Draw(canvas, view, -1, 0, true))
            throw std::runtime_error(map.drawError());
        return benchsupport::secondsSince(start);
    };
    // The baseline: as many 4-point polylines as objects, spread over the image.
    for (const auto& layer : map.classifier()->layers())
        m.objects += static_cast<long>(layer->objects.size());
    {
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setPen(QColor(255, 0, 0));
        const auto start = Clock::now();
        for (long i = 0; i < m.objects; ++i) {
            const double x = (i * 37 % kWidth), y = (i * 53 % kHeight);
            const QPointF points[4] = {{x, y}, {x + 3, y}, {x + 3, y + 2}, {x, y + 2}};
            painter.drawPolyline(points, 4);
        }
        m.baseline = benchsupport::secondsSince(start);
    }
    m.full = frame(fullScale, extent->left, extent->top);
    m.fullAgain = frame(fullScale, extent->left, extent->top);
    const double zoomScale = fullScale / 100;
    const double cx = extent->left + spanX / 2, cy = extent->top + spanY / 2;
    m.zoomed = frame(zoomScale, cx, cy);
    m.panned = frame(zoomScale, cx + kWidth * zoomScale / 10, cy);
    return m;
}

} // namespace

// What --help prints.
constexpr const char* kUsage =
    "usage: map_bench [--repeat N] [SIZES ...]\n"
    "  the digital map's load, drawing and hit tests (100000 1000000 objects unless given)\n"
    "  --repeat N    runs of each measurement, the best counts (3)\n";

int main(int argc, char** argv) {
    const benchsupport::BenchArguments args(argc, argv, kUsage, {"--repeat"});
    const std::vector<int> sizes = args.sizes({100000, 1000000});
    const int repeat = args.integer("--repeat", 3);
    benchsupport::TemporaryFolder folder("map_bench");
    if (folder.path().empty()) {
        std::fprintf(stderr, "map_bench: no temporary folder\n");
        return 1;
    }
    const auto loadInChild = [](const std::string& path) {
        return benchsupport::runInChild<Measure>("map_bench", [&] {
            Measure m;
            gismap::CDigitalMap map;
            m.baseKb = benchsupport::peakMemoryKb();
            const auto start = Clock::now();
            if (!map.LoadMap(path))
                throw std::runtime_error(map.lastError());
            m.seconds = benchsupport::secondsSince(start);
            m.peakKb = benchsupport::peakMemoryKb();
            for (const auto& layer : map.classifier()->layers())
                m.objects += static_cast<long>(layer->objects.size());
            return m;
        });
    };
    const std::string emptyPath = folder.path() + "/map0.mdb";
    buildMap(emptyPath, 0);
    long emptyKb = -1;
    for (int r = 0; r < repeat; ++r) {
        const Measure empty = loadInChild(emptyPath);
        if (emptyKb < 0 || empty.peakKb - empty.baseKb < emptyKb)
            emptyKb = empty.peakKb - empty.baseKb;
    }
    std::printf("empty map of %d layers: %ld KB\n", kLayers, emptyKb);
    std::printf("%10s %10s %10s %8s %12s %12s %12s\n", "objects", "scan s", "load s", "ratio", "gross B/obj",
                "net B/obj", "objects read");
    std::vector<double> loads;
    for (const int size : sizes) {
        const std::string path = folder.path() + "/map" + std::to_string(size) + ".mdb";
        const std::vector<std::string> tables = buildMap(path, size);
        double scan = 1e30, load = 1e30;
        Measure memory;
        for (int r = 0; r < repeat; ++r) {
            const Measure bare = benchsupport::runInChild<Measure>("map_bench", [&] {
                Measure m;
                const auto start = Clock::now();
                m.objects = benchsupport::bareScan(path, tables);
                m.seconds = benchsupport::secondsSince(start);
                return m;
            });
            const Measure mapped = loadInChild(path);
            scan = std::min(scan, bare.seconds);
            if (mapped.seconds > 0 && mapped.seconds < load) {
                load = mapped.seconds;
                memory = mapped;
            }
        }
        const long grown = memory.peakKb - memory.baseKb;
        const double gross = memory.objects ? grown * 1024.0 / memory.objects : 0;
        const double net = memory.objects ? (grown - emptyKb) * 1024.0 / memory.objects : 0;
        std::printf("%10d %10.3f %10.3f %8.2f %12.1f %12.1f %12ld\n", size, scan, load, load / scan, gross,
                    net, memory.objects);
        loads.push_back(load);
    }
    if (loads.size() >= 2)
        std::printf("growth %d -> %d objects: %.2fx (aim <= 12x)\n", sizes.front(), sizes.back(),
                    loads.back() / loads.front());
    std::printf("\ndrawing into %d x %d, best of %d\n", kWidth, kHeight, repeat);
    std::printf("%10s %10s %10s %8s %10s %10s %8s %10s %8s\n", "objects", "lines s", "full s", "ratio",
                "again s", "zoomed s", "ratio", "panned s", "ratio");
    for (const int size : sizes) {
        const std::string path = folder.path() + "/map" + std::to_string(size) + ".mdb";
        DrawMeasure best;
        for (int r = 0; r < repeat; ++r) {
            const DrawMeasure m =
                benchsupport::runInChild<DrawMeasure>("map_bench", [&] { return drawMap(path); });
            if (r == 0 || m.full < best.full)
                best = m;
        }
        std::printf("%10d %10.3f %10.3f %8.2f %10.3f %10.4f %8.3f %10.4f %8.2f\n", size, best.baseline,
                    best.full, best.full / best.baseline, best.fullAgain, best.zoomed,
                    best.zoomed / best.full, best.panned, best.panned / best.zoomed);
    }
    std::printf("aims: full <= 2x lines, zoomed <= 0.1x full, panned <= 0.5x zoomed\n");

    const int hitCount = 100000, scanCount = 1000;
    std::printf("\nhit tests on the %d-object map: %d indexed, %d scanned, best of %d\n", sizes.back(),
                hitCount, scanCount, repeat);
    std::printf("%12s %12s %12s %8s %8s %12s\n", "first us", "indexed us", "scan us", "ratio", "hits",
                "differences");
    HitMeasure bestHits;
    const std::string largest = folder.path() + "/map" + std::to_string(sizes.back()) + ".mdb";
    for (int r = 0; r < repeat; ++r) {
        const HitMeasure m = benchsupport::runInChild<HitMeasure>(
            "map_bench", [&] { return hitTests(largest, hitCount, scanCount); });
        if (r == 0 || m.indexMean < bestHits.indexMean)
            bestHits = m;
    }
    std::printf("%12.2f %12.2f %12.2f %8.4f %8ld %12ld\n", bestHits.firstMean, bestHits.indexMean,
                bestHits.scanMean, bestHits.indexMean / bestHits.scanMean, bestHits.hits,
                bestHits.differences);
    std::printf("aims: indexed <= 0.02x the scan and < 50 us a test\n");
    return 0;
}
