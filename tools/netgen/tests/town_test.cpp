// The town around a generated network: its climate, its streets, its map,
// its plans and its registry, and the check that refuses data that do not
// fit the network, naming the row.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "exchange/dxfreader.h"
#include "gis/raster/rasterfile.h"
#include "gis/raster/rasterindex.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "testsupport/processrun.h"
#include "tools/netgen/netgen.h"
#include "tools/netgen/tests/generatedfixture.h"

namespace fs = std::filesystem;
using namespace pelta;

namespace {

using netgen::testing::reference;
using netgen::testing::templatePath;
using TownTest = netgen::testing::GeneratedNetworkTest;

netgen::Options town(std::uint64_t seed = 11) {
    netgen::Options o;
    o.consumers = 60;
    o.seed = seed;
    o.sources = 2;
    o.boosterDistance = 300;
    o.regulatedShare = 0.5;
    return o;
}

double cell(dao::Database& db, const std::string& sql) {
    dao::Recordset rs(db);
    rs.open(sql, dao::RecordsetType::Snapshot);
    return rs.isEOF() || rs.value(0).isNullish() ? -1e300 : rs.value(0).toDouble();
}

bool mentions(const std::vector<netgen::Problem>& problems, const std::string& table, long nomer,
              const std::string& text) {
    for (const auto& p : problems)
        if (p.table == table && p.nomer == nomer && p.message.find(text) != std::string::npos)
            return true;
    return false;
}

std::string describe(const std::vector<netgen::Problem>& problems) {
    std::string text;
    for (const auto& p : problems)
        text += netgen::formatProblem(p) + "\n";
    return text;
}

} // namespace

// The expanded graph 150/70/95 of a system designed for -32 °C, worked by
// hand from quality control (ti 18, dt = (95 + 70)/2 - 18 = 64.5, half the
// mixing 12.5): at -32 the design temperatures; at +8 Q = 10/50 = 0.2,
// 0.2^0.8 = 0.27595, t2 = 18 + 17.80 - 2.5 = 33.3, t3 = 38.3, t1 70 (hot
// water); at -7 Q = 25/50 = 0.5, 0.5^0.8 = 0.57435, t1 = 18 + 37.05 + 33.75 =
// 88.8, t2 = 48.8, t3 = 61.3. At -25 the graph is the template's own.
TEST(NetgenClimate, GraphsAndLoadsFollowTheDesignOutdoorTemperature) {
    netgen::ReferenceData cold = reference();
    netgen::useDesignOutdoor(cold, -32);
    EXPECT_EQ(cold.designOutdoor, -32);
    std::map<std::pair<std::string, double>, std::vector<double>> graph;
    for (std::size_t i = 0; i < cold.expandedGraphs.size(); ++i) {
        std::map<std::string, double> row;
        std::string code;
        for (const auto& c : cold.expandedGraphs.row(i)) {
            const std::string name(
                cold.expandedGraphs.model().columns[static_cast<std::size_t>(c.column)].name);
            if (name == "kod_tg")
                code = c.kind == netgen::TableRows::Kind::Integer ? std::to_string(c.integer)
                                                                  : std::string(c.text);
            else
                row[name] =
                    c.kind == netgen::TableRows::Kind::Integer ? static_cast<double>(c.integer) : c.number;
        }
        graph[{code, row["tn"]}] = {row["Q_otn"], row["t1"], row["t2"], row["t3"]};
    }
    const struct {
        double tn;
        std::vector<double> values;
    } rows[] = {{-32, {1.0, 150.0, 70.0, 95.0}}, {8, {0.2, 70.0, 33.3, 38.3}}, {-7, {0.5, 88.8, 48.8, 61.3}}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.tn);
        ASSERT_TRUE(graph.count({"1", r.tn}));
        const std::vector<double>& got = graph.at({"1", r.tn});
        for (std::size_t k = 0; k < 4; ++k)
            EXPECT_NEAR(got[k], r.values[k], 1e-9) << k;
    }
    EXPECT_FALSE(graph.count({"1", -33}));
    for (std::size_t i = 0; i < cold.normativeGraphs.size(); ++i)
        for (const auto& c : cold.normativeGraphs.row(i)) {
            const std::string_view name =
                cold.normativeGraphs.model().columns[static_cast<std::size_t>(c.column)].name;
            if (name == "tn_5")
                EXPECT_EQ(c.number, -32);
            if (name == "tip")
                EXPECT_EQ(c.text, "О");
        }

    // At the template's own temperature the graph is the template's.
    netgen::ReferenceData same = reference();
    const std::size_t shipped = same.expandedGraphs.size();
    netgen::useDesignOutdoor(same, same.designOutdoor);
    ASSERT_EQ(same.expandedGraphs.size(), shipped);
    auto numbers = [](const netgen::TableRows& rows, std::size_t i) {
        std::map<std::string, double> values;
        for (const auto& c : rows.row(i)) {
            const std::string name(rows.model().columns[static_cast<std::size_t>(c.column)].name);
            if (c.kind == netgen::TableRows::Kind::Double)
                values[name] = c.number;
            else if (c.kind == netgen::TableRows::Kind::Integer)
                values[name] = static_cast<double>(c.integer);
        }
        return values;
    };
    for (std::size_t i = 0; i < shipped; ++i) {
        const std::map<std::string, double> computed = numbers(same.expandedGraphs, i);
        const std::map<std::string, double> shippedRow = numbers(reference().expandedGraphs, i);
        for (const char* column : {"tn", "Q_otn", "t1", "t2", "t3", "tv"}) {
            ASSERT_TRUE(computed.count(column) && shippedRow.count(column)) << "row " << i << " " << column;
            // Both rounded, to 4 decimals (Q) or to 1 (temperatures): they
            // may part by one unit of the last digit at a half.
            const double unit = std::string(column) == "Q_otn" ? 1e-4 : 0.1;
            EXPECT_NEAR(computed.at(column), shippedRow.at(column), unit + 1e-9)
                << "row " << i << " " << column;
        }
    }

    // The system of a network made for -32 °C says so, and its buildings ask
    // for the heat of a colder design: at the same volume 50/43 of the load.
    netgen::Options o = town();
    o.designOutdoor = -32;
    const netgen::Network net = netgen::generateNetwork(o, reference());
    ASSERT_TRUE(net.designOutdoor);
    EXPECT_EQ(*net.designOutdoor, -32);
}

// Every branch runs along its own quarter's streets: the chambers of a
// quarter, its entry and its turn lie inside the quarter (or on its edge
// street), never in a neighbour's; and the town's map, plans and registry
// come out whole and pass the check.
TEST_F(TownTest, TheTownFitsItsNetworkAndPassesTheCheck) {
    netgen::Network net = netgen::generateNetwork(town(), reference());
    net.map = true;
    const std::string scheme = (fs::path(dir_) / "town.mdb").string();
    netgen::writeSchemeDatabase(templatePath(), scheme, net);
    const netgen::Town& t = net.town;
    ASSERT_FALSE(t.quarters.empty());
    std::map<int, const netgen::TownQuarter*> quarters;
    for (const netgen::TownQuarter& q : t.quarters)
        quarters[q.number] = &q;
    int chambers = 0;
    for (const netgen::TownNode& node : t.nodes) {
        if (node.kind != netgen::TownNode::Kind::Chamber)
            continue;
        ++chambers;
        const netgen::TownQuarter& q = *quarters.at(node.distribution);
        EXPECT_GE(node.at.x, q.corner.x - 0.01) << node.node;
        EXPECT_LE(node.at.x, q.opposite.x + 0.01) << node.node;
        EXPECT_GE(node.at.y, q.corner.y - 0.01) << node.node;
        EXPECT_LE(node.at.y, q.opposite.y + 0.01) << node.node;
    }
    EXPECT_GT(chambers, static_cast<int>(t.quarters.size()) * 2);
    for (const netgen::TownBuilding& b : t.buildings)
        EXPECT_FALSE(b.street.empty() || b.house.empty() || b.district.empty()) << b.name;
    EXPECT_FALSE(t.trunkLines.empty());
    for (const netgen::TrunkLine& line : t.trunkLines) {
        EXPECT_GE(line.nodes.size(), 3u) << line.description;
        EXPECT_FALSE(line.sections.empty()) << line.description;
    }

    // The files: a classifier, the plans and a registry, in a program folder
    // of the test's own with the shipped auxiliary data beside them.
    const fs::path program = fs::path(dir_) / "program";
    fs::create_directories(program / "demo-plan");
    fs::create_directory_symlink(fs::path(PELTA_PROGRAM_DIR) / "Схемы", program / "Схемы");
    fs::create_symlink(fs::path(PELTA_PROGRAM_DIR) / "Вспомогат.mdb", program / "Вспомогат.mdb");
    netgen::writeGeobaseClassifier((program / "geo.kls").string());
    netgen::writeTownDxf((program / "town.dxf").string(), t);
    netgen::writeTownRasterFolder((program / "demo-plan" / "town.grf").string(), t);
    const std::string ps = (fs::path(dir_) / "PS.mdb").string();
    netgen::writeRegistry(PELTA_EMPTY_PS_DATABASE, ps, t, "1");
    netgen::CheckSources sources{ps, program.string()};
    const std::vector<netgen::Problem> problems = netgen::checkSchemeDatabase(scheme, sources);
    EXPECT_TRUE(problems.empty()) << describe(problems);

    dao::Database db;
    db.open(scheme, dao::OpenOptions{.readOnly = true});
    EXPECT_EQ(cell(db, "SELECT t_or FROM [Система теплоснабжения]"), reference().designOutdoor);
    EXPECT_EQ(cell(db, "SELECT COUNT(*) FROM [Здания]"), static_cast<double>(t.buildings.size()));
    EXPECT_EQ(cell(db, "SELECT COUNT(*) FROM [Кварталы_работы_мастеров]"),
              static_cast<double>(t.quarters.size()));
    // Each quarter a master's district, its number the label the masters' commands read.
    EXPECT_EQ(cell(db, "SELECT COUNT(*) FROM [Кварталы_работы_мастеров] WHERE ID_МАСТЕРА BETWEEN 1 AND 6 AND "
                       "НОМЕР_КВАРТАЛА = CAST(ID AS TEXT)"),
              static_cast<double>(t.quarters.size()));
    EXPECT_GT(cell(db, "SELECT COUNT(*) FROM [Тепловые_камеры__павильоны]"), chambers);
    EXPECT_EQ(cell(db, "SELECT COUNT(*) FROM [Источники_теплоснабжения]"), 2.0);
    EXPECT_EQ(cell(db, "SELECT COUNT(*) FROM [Насосный агрегат] WHERE tip_nas IS NULL OR tip_nas = ''"), 0);
    db.close();

    // The classifier names the six layers; ANSI lines after "WIN32".
    std::ifstream kls(program / "geo.kls", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(kls)), {});
    EXPECT_EQ(text.rfind("WIN32\n", 0), 0u);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 7);

    // The DXF plan reads, in metres, over the town's extent.
    exchange::DxfDrawing drawing;
    std::string error;
    ASSERT_TRUE(exchange::dxfReadFile((program / "town.dxf").string(), drawing, error)) << error;
    EXPECT_GT(drawing.entities.size(), t.buildings.size() + t.quarters.size());
    EXPECT_EQ(drawing.insertionUnits, 6);

    // The raster plan lies where the town lies (scheme units, y up), a pixel a metre.
    std::unique_ptr<raster::RasterPlan> plan =
        raster::RasterPlan::open((program / "demo-plan" / "town.grf").string(), error);
    ASSERT_TRUE(plan) << error;
    EXPECT_DOUBLE_EQ(plan->placement().x0, t.corner.x * 100);
    EXPECT_DOUBLE_EQ(plan->placement().y0 + plan->placement().height, -t.corner.y * 100);
    EXPECT_EQ(plan->placement().pixelWidth, static_cast<int>(std::ceil(t.opposite.x - t.corner.x)));
    raster::RasterIndex index;
    EXPECT_TRUE(index.load((program / "demo-plan").string()).empty());
    EXPECT_EQ(index.entries().size(), 1u);

    // The registry: every trunk line, section and distribution network of the town.
    dao::Database registry;
    registry.open(ps, dao::OpenOptions{.readOnly = true});
    EXPECT_EQ(cell(registry, "SELECT COUNT(*) FROM [Магистрали]"), static_cast<double>(t.trunkLines.size()));
    EXPECT_EQ(cell(registry, "SELECT COUNT(*) FROM [Участки РС]"),
              static_cast<double>(t.distributionNetworks.size()));
    EXPECT_GT(cell(registry, "SELECT COUNT(*) FROM [Участки МС]"),
              cell(registry, "SELECT COUNT(*) FROM [Магистрали]") - 1);
    EXPECT_GT(cell(registry, "SELECT COUNT(*) FROM [Трубопровод] WHERE [Признак трубопровода] = 'обратка'"),
              0);
    EXPECT_GT(cell(registry, "SELECT COUNT(*) FROM [Ввод в здание]"), 0);
    EXPECT_GT(cell(registry, "SELECT COUNT(*) FROM [Мастера тепловых сетей]"), 0);
}

// Registry, map and substation data that do not fit the network: each
// problem names the table and the row.
TEST_F(TownTest, DataThatDoNotFitTheNetworkFailTheCheckNamingTheRow) {
    netgen::Network net = netgen::generateNetwork(town(5), reference());
    net.map = true;
    const std::string good = (fs::path(dir_) / "good.mdb").string();
    netgen::writeSchemeDatabase(templatePath(), good, net);
    const fs::path program = fs::path(dir_) / "program";
    fs::create_directories(program);
    fs::create_directory_symlink(fs::path(PELTA_PROGRAM_DIR) / "Схемы", program / "Схемы");
    fs::create_symlink(fs::path(PELTA_PROGRAM_DIR) / "Вспомогат.mdb", program / "Вспомогат.mdb");
    netgen::writeGeobaseClassifier((program / "geo.kls").string());
    const std::string goodPs = (fs::path(dir_) / "good-ps.mdb").string();
    netgen::writeRegistry(PELTA_EMPTY_PS_DATABASE, goodPs, net.town, "1");
    ASSERT_TRUE(netgen::checkSchemeDatabase(good, {goodPs, program.string()}).empty());

    struct Case {
        const char* name;
        bool inRegistry; // the statement runs on the PS database, else on the scheme
        const char* sql;
        const char* table;
        long nomer;
        const char* message;
    };
    const Case cases[] = {
        {"trunk line", true, "UPDATE [Магистрали] SET uzel2 = 'НЕТ' WHERE ID = 1", "Магистрали", 1,
         "defining node 2 1/НЕТ is no node of the network"},
        {"trunk section", true, "UPDATE [Участки МС] SET [Магистраль] = 77 WHERE nomer = 2", "Участки МС", 2,
         "trunk line 77 is not in Магистрали"},
        {"distribution network", true,
         "UPDATE [Участки РС] SET [Узел подключения] = 'УТ-99(9)' WHERE [Код] = 3", "Участки РС", 3,
         "connection node УТ-99(9) is the name of no registered node"},
        {"registered node", true,
         "UPDATE [Тепловая камера] SET uzel = 'ТК999' WHERE nomer_geo = (SELECT MIN(nomer_geo) FROM "
         "[Тепловая камера])",
         "Тепловая камера", 1, "registered node 1/ТК999 is no node of the network"},
        {"pipeline", true, "UPDATE [Трубопровод] SET uzel2 = 'Х' WHERE ID = 4", "Трубопровод", 4,
         "second chamber 1/Х is no node of the network"},
        {"building", false, "UPDATE [Здания] SET NUMBER_1 = '999а' WHERE ID = 2", "Здания", 2, "address"},
        {"chamber", false, "UPDATE [Тепловые_камеры__павильоны] SET UZEL = 'НЕТ' WHERE ID = 3",
         "Тепловые_камеры__павильоны", 3, "object on node НЕТ, which the network lacks"},
        {"source", false,
         "UPDATE [Источники_теплоснабжения] SET UZEL = (SELECT c.UZEL FROM [Тепловые_камеры__павильоны] c, "
         "[Источники_теплоснабжения] s WHERE s.ID = 1 ORDER BY ABS(c.EMinX - s.EMinX) + ABS(c.EMinY - "
         "s.EMinY) "
         "DESC LIMIT 1) WHERE ID = 1",
         "Источники_теплоснабжения", 1, "site away from its node"},
        {"extent", false, "UPDATE [Кварталы_работы_мастеров] SET EMaxX = EMaxX + 500 WHERE ID = 1",
         "Кварталы_работы_мастеров", 1, "extent does not fit the object's geometry"},
        {"layer", false, "DROP TABLE [Улицы]", "Улицы", 0, "geobase layer of geo.kls without its table"},
        {"substation", false, "UPDATE [Потребитель реальный] SET cxema = '77' WHERE nomer = 2",
         "Потребитель реальный", 2, "substation scheme 77 has no rows in B5_Структура оборудования схемы"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string scheme = (fs::path(dir_) / (std::string(c.name) + ".mdb")).string();
        const std::string ps = (fs::path(dir_) / (std::string(c.name) + "-ps.mdb")).string();
        fs::copy_file(good, scheme);
        fs::copy_file(goodPs, ps);
        {
            dao::Database db;
            db.open(c.inRegistry ? ps : scheme);
            db.execute(c.sql);
        }
        const auto problems = netgen::checkSchemeDatabase(scheme, {ps, program.string()});
        EXPECT_TRUE(mentions(problems, c.table, c.nomer, c.message)) << describe(problems);
    }

    // The program says so and fails.
    const std::string scheme = (fs::path(dir_) / "trunk line.mdb").string();
    const std::string ps = (fs::path(dir_) / "trunk line-ps.mdb").string();
    const pelta::testing::ProcessResult run = pelta::testing::runProcess(
        NETGEN_PROGRAM, {"--check", scheme, "--registry", ps, "--program-dir", program.string()});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.output.find("Магистрали: nomer 1: defining node 2 1/НЕТ is no node of the network"),
              std::string::npos)
        << run.output;
}

// The raster font: the symbols of the source, each row a word with its
// leftmost dot in bit 15; the others empty.
TEST_F(TownTest, TheSymbolFontHoldsTheSymbolsOfItsSource) {
    const fs::path source = fs::path(dir_) / "font.txt";
    {
        std::ofstream out(source);
        out << "% a test font\nsymbol 3 1 2\n";
        out << "#..............#\n";
        for (int row = 1; row < 16; ++row)
            out << (row == 15 ? "################\n" : "................\n");
    }
    const fs::path font = fs::path(dir_) / "flibrt.ras";
    netgen::writeSymbolFont(source.string(), font.string());
    std::ifstream in(font, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(bytes.size(), 8704u);
    const std::size_t glyph = 3 * 34;
    EXPECT_EQ(bytes[glyph], 1);
    EXPECT_EQ(bytes[glyph + 1], 2);
    EXPECT_EQ(static_cast<unsigned char>(bytes[glyph + 2]), 0x01); // 0x8001, little-endian
    EXPECT_EQ(static_cast<unsigned char>(bytes[glyph + 3]), 0x80);
    EXPECT_EQ(static_cast<unsigned char>(bytes[glyph + 32]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(bytes[glyph + 33]), 0xFF);
    EXPECT_EQ(std::count(bytes.begin(), bytes.begin() + glyph, '\0'), static_cast<long>(glyph));

    std::ofstream(source) << "symbol 300 0 0\n";
    EXPECT_THROW(netgen::writeSymbolFont(source.string(), font.string()), std::runtime_error);
}
