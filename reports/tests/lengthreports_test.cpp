#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "operation/networkregistry.h"
#include "platform/dao/database.h"
#include "reportfixture.h"
#include "reports/lengthreports.h"
#include "testsupport/processrun.h"

namespace pelta::reports {
namespace {

using testing::addLink;
using testing::addNode;
using testing::ReportNetwork;

// The page's headings and rows as Python's html.parser reads them.
std::vector<std::string> parsedPage(const QTemporaryDir& folder, const std::string& page) {
    const std::string path = folder.filePath("page.html").toStdString();
    std::ofstream(path, std::ios::binary) << page;
    const auto result = pelta::testing::runProcess(
        "/usr/bin/python3", {std::string(PELTA_SOURCE_DIR) + "/reports/tests/htmltables.py", path}, {}, true);
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = result.output.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(result.output.substr(start, end - start));
    return lines;
}

class LengthReports : public ::testing::Test {
protected:
    void SetUp() override {
        extra = std::make_unique<model::CSchemeModel>();
        extraGraph = std::make_unique<model::CNetworkGraph>(extra.get());
        extra->graph = extraGraph.get();
        model::ElementRecord* x = addNode(*extraGraph, "X", 110, 0);
        model::ElementRecord* z = addNode(*extraGraph, "Z", 205, 0);
        model::ElementRecord* w = addNode(*extraGraph, "W", 300, 0);
        addLink(*extraGraph, z, w, 150, 0, 20, 5);
        x->supplyRow = 1; // a lone node of the additional scheme
        net.owner.additionalSchemes["доп"] = std::move(extra);
    }
    void TearDown() override { net.owner.additionalSchemes.clear(); }

    ReportNetwork net;
    std::unique_ptr<model::CSchemeModel> extra;
    std::unique_ptr<model::CNetworkGraph> extraGraph;
};

TEST_F(LengthReports, SizeListOfAllPipesWhenNothingIsSelected) {
    // Both L5 pipes have no length: left out. Z-W of the additional scheme adds 20/0 at d150 t5.
    EXPECT_EQ(
        pipeSizeLines(pipeLengthsOfModel(net.graph)),
        (std::vector<std::string>{"  80\t   4\t       30\t        0", " 100\t   4\t       50\t       30",
                                  " 150\t   5\t       20\t        0", " 200\t   6\t      100\t      100",
                                  "1000\t   0\t        1\t        1", "Всего\t    \t      201\t      131"}));
}

TEST_F(LengthReports, SizeListOfSelectedLinksFromASelectedFirstEnd) {
    net.select({net.a, net.b});
    // L3 is selected but its first end C is not: it does not count.
    net.l3->selected = 1;
    net.d->selected = 1;
    EXPECT_EQ(
        pipeSizeLines(pipeLengthsOfModel(net.graph)),
        (std::vector<std::string>{" 200\t   6\t      100\t      100", "Всего\t    \t      100\t      100"}));
}

// A PS database with exploitation sections of the kinds "м", "М", "т" and
// "р" ("Вид сети" holds one character, so "м " cannot be stored) and the trunk and distribution sections over
// the fixture network.
class RegistryReports : public LengthReports {
protected:
    void SetUp() override {
        LengthReports::SetUp();
        psPath = net.folder.filePath("PS.mdb").toStdString();
        std::filesystem::copy_file(PELTA_EMPTY_PS_DATABASE, psPath);
        dao::Database ps;
        ps.open(psPath, dao::OpenOptions{});
        ps.execute("INSERT INTO [Район эксплуатации] (Код, Наименование) VALUES (1, 'Центральный')");
        ps.execute("INSERT INTO [Начальники участков] (Код, [Начальник участка]) VALUES (1, 'Иванов <b>&'), "
                   "(2, 'Петров'), (3, 'Сидоров'), (4, 'Орлов')");
        ps.execute("INSERT INTO [Участки эксплуатации] (Код, [Район эксплуатации], [Начальник участка], "
                   "[Номер участка], [Вид сети]) VALUES (1, 1, 1, '1', 'м'), (2, 1, 2, '2', 'М'), "
                   "(3, 1, 3, '3', 'т'), (4, 1, 4, '4', 'р')");
        ps.execute("INSERT INTO [Магистрали] (ID, [Магистраль ОРТАН], [Описание], kod1, uzel1, kod2, uzel2) "
                   "VALUES (1, '1', 'Южная', '1', 'A', '1', 'B')");
        auto section = [&](int key, const char* text, int head, const char* from, const char* to) {
            ps.execute("INSERT INTO [Участки МС] (nomer, [Описание участка МС], Магистраль, [Номер участка], "
                       "kod1, uzel1, kod2, uzel2) VALUES (?, ?, 1, ?, '1', ?, '1', ?)",
                       {key, text, head, from, to});
        };
        section(10, "Участок 1", 1, "A", "C");
        section(11, "Участок 1", 1, "C", "D");
        section(12, "<b>&", 1, "D", "E");
        section(13, "Другой вид", 2, "A", "B");
        section(14, "Тепловая", 3, "A", "B");
        section(15, "Пусто", 1, "НЕТ", "НЕТ"); // measured along its trunk line A-B
        ps.execute(
            "INSERT INTO [Участки РС] (Код, [Наименование участка РС], [Узел подключения], kod2, uzel2, "
            "[Номер участка]) VALUES (1, 'РС у Z', 'УТ-6', '1', 'W', 4), (2, 'РС у X', 'УТ-5', '1', "
            "'Z', 4)");
        registry.setDatabasePath(psPath);
    }
    std::string psPath;
    operation::NetworkRegistry registry;
};

TEST_F(RegistryReports, TrunkSectionPageOneRowPerSection) {
    const std::string page = trunkSectionLengthPage(registry, net.graph);
    EXPECT_NE(page.find("charset=utf-8"), std::string::npos);
    // The escaped texts, never the raw ones.
    EXPECT_NE(page.find("<h2>Иванов &lt;b&gt;&amp;</h2>"), std::string::npos);
    EXPECT_EQ(page.find("<b>&"), std::string::npos);
    // Diameters 80, 100, 200 and 1000; rows by text, two "Участок 1" rows by key.
    // Column sums by hand: supply 80: 30, 100: 50, 200: 100 + 100, 1000: 1 (281);
    // return 80: 0, 100: 30, 200: 100 + 100, 1000: 1 (231).
    const std::vector<std::string> expected = {
        "H Иванов <b>&",
        "T",
        "R _|подача|обратка|_",
        "R _|80|100|200|1000|Итого|80|100|200|1000|Итого|Всего",
        "R <b>&|_|_|_|1|1|_|_|_|1|1|2",
        "R Пусто|_|_|100|_|100|_|_|100|_|100|200",
        "R Участок 1|_|50|100|_|150|_|0|100|_|100|250",
        "R Участок 1|30|0|_|_|30|0|30|_|_|30|60",
        "R Всего:|30|50|200|1|281|0|30|200|1|231|512",
        "H Всего по системе",
        "T",
        "R _|подача|обратка|_",
        "R _|80|100|200|1000|Итого|80|100|200|1000|Итого|Всего",
        "R Всего:|30|50|200|1|281|0|30|200|1|231|512",
    };
    EXPECT_EQ(parsedPage(net.folder, page), expected);
    // The marks are cleared afterwards.
    EXPECT_FALSE(net.graph.AnySelectedAll());
}

// Each section clears only what the one before it marked: marks set on any
// scheme before the page are cleared first and change nothing.
TEST_F(RegistryReports, TrunkSectionPageIgnoresEarlierMarks) {
    const std::string clean = trunkSectionLengthPage(registry, net.graph);
    for (auto& [key, node] : net.graph.nodes()) {
        node.selected = 1;
        for (model::LinkRef ref : model::linksOf(&node))
            ref.link->selected = 1;
    }
    for (auto& [key, node] : extraGraph->nodes())
        node.selected = 1;
    EXPECT_EQ(trunkSectionLengthPage(registry, net.graph), clean);
    EXPECT_FALSE(net.graph.AnySelectedAll());
}

TEST_F(RegistryReports, DistributionPageSkipsAConnectionTenMetresAway) {
    // Coordinates in centimetres: УТ-6 lies 5 m from Z, УТ-5 exactly 10 m from X.
    net.f->name = "УТ-6";
    net.f->position = {205, 500, 0};
    net.g->name = "УТ-5";
    net.g->position = {110, -1000, 0};
    const std::string page = distributionLengthPage(registry, net.graph);
    // The scheme of the nearest node must carry its flag.
    EXPECT_EQ(parsedPage(net.folder, page).size(), 5u);
    extraGraph->SetFlag();
    const std::vector<std::string> expected = {
        "H Орлов",
        "T",
        "R _|подача|обратка|_",
        "R _|150|Итого|150|Итого|Всего",
        "R РС у Z|20|20|0|0|20",
        "R Всего:|20|20|0|0|20",
        "H Всего по системе",
        "T",
        "R _|подача|обратка|_",
        "R _|150|Итого|150|Итого|Всего",
        "R Всего:|20|20|0|0|20",
    };
    EXPECT_EQ(parsedPage(net.folder, distributionLengthPage(registry, net.graph)), expected);
}

TEST_F(RegistryReports, UnreadableRegistryGivesTheSystemTableOnly) {
    registry.setDatabasePath(net.folder.filePath("нет.mdb").toStdString());
    const std::vector<std::string> expected = {"H Всего по системе", "T", "R _|подача|обратка|_",
                                               "R _|Итого|Итого|Всего", "R Всего:|0|0|0"};
    EXPECT_EQ(parsedPage(net.folder, trunkSectionLengthPage(registry, net.graph)), expected);
    EXPECT_FALSE(registry.problems().empty());
}

TEST(HtmlText, EscapesMarkupCharacters) {
    EXPECT_EQ(htmlEscape("<b>&\"'x"), "&lt;b&gt;&amp;&quot;&#39;x");
    EXPECT_EQ(htmlHeader("a<b").substr(0, 33), "<html>\n<head>\n<title>a&lt;b</titl");
}

} // namespace
} // namespace pelta::reports
