// The piezometric profile of long straight paths: for 10^3 and 10^4 pipe
// sections (unless given) a scheme is written through the column binder
// (nodes, sections, and their US_OUT and UT_OUT rows set by formula) and
// loaded into the network model; then measured:
//   - building the profile along the whole path, every database read included;
//   - drawing it into a 1920 × 1080 image at zoom 1 and at zoom 10;
//   - drawing the same curve points as bare polylines with the graph's pen,
//     side by side;
//   - opening the piezometric table over the profile, and every row's texts
//     of it (its copy as text);
//   - the workbook export of the table (rows filled, the copy of the program
//     folder's template "PZ2.xlsx" written);
// and printed with the ratios between the sizes and against the bare drawing.
// Each timing is the best of at least three runs (more for short ones).
//
//   piezo_bench [--program-dir DIR] [SECTIONS ...]

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/benchsupport.h"
#include "data/columnbinder.h"
#include "dbaccess/dbfile.h"
#include "exchange/excelsink.h"
#include "model/schememodel.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "view/piezo/gui/piezopainter.h"
#include "view/piezo/gui/piezotablewindow.h"
#include "view/piezo/piezolayout.h"
#include "view/piezo/piezoprofile.h"
#include "view/piezo/piezotable.h"

namespace stdfs = std::filesystem;
using namespace pelta;
using namespace pelta::benchsupport;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

std::string nodeName(int i) {
    return "N" + std::to_string(i);
}

// Rows of one table through a recordset, columns bound by name once.
class TableWriter {
public:
    TableWriter(dao::Database& db, data::ColumnBinder& binder, const std::string& table,
                const std::vector<std::string>& columns)
        : rows_(db), table_(table) {
        rows_.open(table, dao::RecordsetType::Dynaset, dao::AppendOnly);
        numbers_ = binder.fieldNumbers(rows_, table, columns);
    }
    void add(const std::vector<dao::Variant>& values) {
        rows_.addNew();
        for (std::size_t i = 0; i < values.size(); ++i)
            if (numbers_[i] >= 0)
                rows_.setValue(numbers_[i], values[i]);
        rows_.update();
    }

private:
    dao::Recordset rows_;
    std::string table_;
    std::vector<int> numbers_;
};

void writeScheme(const std::string& path, int sections) {
    dao::Database db;
    db.open(path, dao::OpenOptions{});
    db.execute("CREATE TABLE [UT_OUT] ([nomer] COUNTER, [kod1] TEXT(6), [uzel1] TEXT(26), [pr1] TEXT(1), "
               "[kod2] TEXT(6), [uzel2] TEXT(26), [pr2] TEXT(1), [a7] DOUBLE, [a8] DOUBLE, [a9] DOUBLE, "
               "[a10] DOUBLE, [a13] DOUBLE, [a14] DOUBLE, [a15] DOUBLE, [a16] DOUBLE, [a17] DOUBLE, "
               "[kod_p] TEXT(6), [uzel_p] TEXT(26))");
    db.execute("CREATE TABLE [US_OUT] ([nomer] COUNTER, [kod] TEXT(6), [uzel] TEXT(26), [pr] TEXT(1), "
               "[pih] DOUBLE, [kod_p] TEXT(6), [uzel_p] TEXT(26))");
    data::ColumnBinder model(data::BindMode::Model, &db);
    data::ColumnBinder probe(data::BindMode::Probe, &db);
    dao::DatabaseTransaction transaction(db);
    TableWriter nodes(db, model, "Узел", {"kod", "uzel", "pr", "x", "y", "geodz", "h"});
    TableWriter pipes(db, model, "Участок теплопровода",
                      {"kod1", "uzel1", "pr1", "kod2", "uzel2", "pr2", "dlina", "diametr"});
    TableWriter heads(db, probe, "US_OUT", {"kod", "uzel", "pr", "pih"});
    TableWriter results(db, probe, "UT_OUT",
                        {"kod1", "uzel1", "pr1", "kod2", "uzel2", "pr2", "a7", "a8", "a9", "a10", "a13",
                         "a14", "a15", "a16", "a17"});
    for (int i = 0; i <= sections; ++i) {
        const double ground = 100.0 + 10.0 * std::sin(i * 0.01);
        nodes.add({"1", nodeName(i), " ", 100.0 + i * 50.0, 100.0, ground - 1.5, ground});
        heads.add({"1", nodeName(i), "П", 60.0 - 30.0 * i / sections});
        heads.add({"1", nodeName(i), "О", 20.0 + 10.0 * i / sections});
        if (i == 0)
            continue;
        const double length = 40.0 + (i % 7) * 10.0;
        const double flow = 500.0 * (sections - i + 1) / sections;
        pipes.add({"1", nodeName(i - 1), " ", "1", nodeName(i), " ", length, 300.0});
        results.add({"1", nodeName(i - 1), " ", "1", nodeName(i), " ", length, 300.0, length * 0.07,
                     flow / 250.0, flow, flow / 100.0, length * flow / 1e5, 0.1, length * flow / 9e4});
    }
    transaction.commit();
}

struct Figures {
    int ok = 0;
    std::size_t points = 0;
    double build = 0, draw1 = 0, draw10 = 0, bare1 = 0, bare10 = 0;
    double tableOpen = 0, tableText = 0, workbook = 0, workbookRows = 0;
};

// The best of at least three runs, and of as many more as fit in 0.25 s: a
// run of a few milliseconds varies with the load of the machine by as much
// as the sizes' ratio is allowed to, and only its best shows its cost.
template <class Work> double best(Work&& work) {
    double result = 1e30;
    const auto begin = Clock::now();
    for (int run = 0; run < 3 || (run < 200 && secondsSince(begin) < 0.25); ++run) {
        const auto start = Clock::now();
        work();
        result = std::min(result, secondsSince(start));
    }
    return result;
}

// The curve points the graph draws, as bare polylines.
void drawBare(QPainter& painter, const piezo::PiezoProfile& p, int zoom) {
    piezo::LayoutInput input;
    input.zoom = zoom;
    input.clientWidth = kWidth;
    input.clientHeight = kHeight;
    const piezo::PiezoLayout layout = piezo::computeLayout(input);
    for (int curve : {piezo::Pipeline, piezo::Ground, piezo::SupplyHead, piezo::ReturnHead}) {
        QPolygonF line;
        line.reserve(static_cast<int>(p.points.size() * 2));
        for (std::size_t i = 0; i < p.points.size(); ++i) {
            const double x = piezo::pointX(layout, p, i, 0);
            line << QPointF(x, piezo::valueY(layout, p, piezo::profileValue(p, i, curve, true), 0))
                 << QPointF(x, piezo::valueY(layout, p, piezo::profileValue(p, i, curve, false), 0));
        }
        // The graph's pen: 3 pixels, round caps and joins.
        QPen pen(Qt::black, 3);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        painter.drawPolyline(line);
    }
}

Figures measure(const std::string& path, int sections, const std::string& programDir) {
    Figures f;
    writeScheme(path, sections);
    dao::Database db;
    db.open(path, dao::OpenOptions{});
    dbaccess::CDbFile cursor(db, dbaccess::BuildPolicy{});
    model::CSchemeModel network;
    network.schemeDb = &cursor;
    network.LoadNetwork(nullptr);
    std::vector<model::NodeKey> path_;
    for (int i = 0; i <= sections; ++i)
        path_.push_back(model::makeNodeKey("1", nodeName(i), model::kCommonPipe));
    piezo::PiezoProfile profile;
    f.build = best([&] { profile = piezo::buildProfile(*network.graph, &db, path_); });
    f.points = profile.points.size();
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    auto draw = [&](int zoom) {
        image.fill(Qt::white);
        QPainter painter(&image);
        piezo::PiezoSwitches switches;
        switches.zoom = zoom;
        piezo::PaintTarget target;
        target.client = QSizeF(kWidth, kHeight);
        target.font = piezo::piezoFont();
        piezo::paintProfile(painter, profile, switches, target);
    };
    auto bare = [&](int zoom) {
        image.fill(Qt::white);
        QPainter painter(&image);
        drawBare(painter, profile, zoom);
    };
    f.draw1 = best([&] { draw(1); });
    f.bare1 = best([&] { bare(1); });
    f.draw10 = best([&] { draw(10); });
    f.bare10 = best([&] { bare(10); });
    {
        piezo::PiezoTableWindow table;
        f.tableOpen = best([&] { table.ShowProfile(profile, true); });
        std::size_t length = 0;
        f.tableText = best([&] { length = table.tableText().size(); });
        if (length == 0)
            return f;
    }
    const std::string workbookPath = path + ".xlsx";
    f.workbookRows = best([&] {
        exchange::CExcelAutomation link;
        link.Open(workbookPath + ".unused");
        piezo::writePiezoRows(link, profile, true, piezo::kTableExportRow);
    });
    f.workbook = best([&] {
        exchange::CExcelAutomation link;
        link.Open(workbookPath,
                  (stdfs::path(programDir) / "excel/xls" / piezo::piezoWorkbookName(true)).string());
        piezo::writePiezoRows(link, profile, true, piezo::kTableExportRow);
        link.Release();
    });
    f.ok = f.points == static_cast<std::size_t>(sections + 1) && stdfs::file_size(workbookPath) > 0 ? 1 : 0;
    return f;
}

} // namespace

// What --help prints.
constexpr const char* kUsage =
    "usage: piezo_bench [--program-dir DIR] [SECTIONS ...]\n"
    "  the piezometric profile of paths of SECTIONS pipe sections (1000 10000 unless given)\n"
    "  --program-dir DIR    the program folder with the shipped databases\n";

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    BenchArguments args(argc, argv, kUsage, {"--program-dir"});
    const std::string programDir = args.text("--program-dir", PELTA_PROGRAM_DIR);
    const std::vector<int> sizes = args.sizes({1000, 10000});
    TemporaryFolder folder("piezo_bench");
    std::vector<Figures> all;
    for (int sections : sizes) {
        const std::string path = folder.path() + "/piezo_" + std::to_string(sections) + ".mdb";
        stdfs::copy_file(stdfs::path(programDir) / "Основная.mdb", path);
        const Figures f =
            runInChild<Figures>("piezo_bench", [&] { return measure(path, sections, programDir); });
        if (!f.ok) {
            std::printf("%d sections: the profile was not built\n", sections);
            return 1;
        }
        std::printf("%6d sections: build %.4f s; draw zoom 1 %.4f s (bare %.4f s, x%.2f); "
                    "draw zoom 10 %.4f s (bare %.4f s, x%.2f)\n",
                    sections, f.build, f.draw1, f.bare1, f.draw1 / f.bare1, f.draw10, f.bare10,
                    f.draw10 / f.bare10);
        std::printf("%6d sections: table open %.4f s, table as text %.4f s, workbook export %.4f s (target < "
                    "0.5 s; rows into the sheet %.4f s of it)\n",
                    sections, f.tableOpen, f.tableText, f.workbook, f.workbookRows);
        all.push_back(f);
    }
    if (all.size() >= 2) {
        const Figures& a = all.front();
        const Figures& b = all.back();
        std::printf("ratio %d/%d sections: build x%.2f, draw zoom 1 x%.2f, draw zoom 10 x%.2f\n",
                    sizes.back(), sizes.front(), b.build / a.build, b.draw1 / a.draw1, b.draw10 / a.draw10);
    }
    return 0;
}
