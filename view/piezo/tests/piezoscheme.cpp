/*
 * Builds a small network with round figures in a test database: node rows with marks, section
 * elements, and the two result tables a calculation would leave. Node names and pipe signs tie the
 * rows together, so a name in the sections or heads has to match a node row. The building goes in
 * before the consumer that refers to it, and the result tables are created before their rows are
 * written.
 */
#include "view/piezo/tests/piezoscheme.h"

#include <string>

#include "view/piezo/piezoprofile.h"

namespace pelta::piezo::testing {

namespace {

using model::testing::SchemeFixture;
using Variant = dao::Variant;

// The marks are set by a second statement that finds the row by name and pipe; without the pipe,
// the two rows of ТК would overwrite each other. For rows of Узел h serves as the ground mark, for
// consumers as the building height.
void nodeRow(SchemeFixture& f, const std::string& table, const std::string& uzel, const std::string& pr,
             double x, double geodz, double h) {
    f.addNode(table, "1", uzel, pr, x, 100);
    dao::SqlText update("UPDATE ");
    update.table(table).sql(" SET [geodz] = ").value(geodz).sql(", [h] = ").value(h);
    update.sql(" WHERE [uzel] = ").value(uzel).sql(" AND [pr] = ").value(pr);
    f.db().execute(update);
}

// A blank pipe sign stands for a section common to both pipes; П and О name one pipe each.
struct Section {
    const char* u1;
    const char* p1;
    const char* u2;
    const char* p2;
    double length;
    double diameter;
    double flow;
};

// Length, diameter, flow; the rest follows from them.
const Section kSections[] = {
    {"ИСТ", " ", "У1", " ", 100, 500, 120}, {"У1", " ", "У2", " ", 200, 400, 90},
    {"У2", "П", "У3", "П", 150, 300, 60},   {"У3", "П", "ТК", "П", 50, 300, 60},
    {"У3", "О", "ТК", "О", 50, 250, 55},    {"ТК", "П", "У4", "П", 120, 250, 40},
    {"ТК", "О", "У4", "О", 120, 250, 38},   {"У4", " ", "П1", " ", 80, 200, 0},
    {"Х", " ", "Y", " ", 40, 100, 5},       {"П2", " ", "У1", " ", 10, 100, 8},
    {"О1", " ", "У2", " ", 10, 100, 7},     {"П4", " ", "У3", " ", 10, 100, 6},
    {"П3", " ", "У4", " ", 10, 100, 4},
};

} // namespace

// Clears the table first, so repeated calls don't add up: after shifts of 5 and then 7, ИСТ has
// 67, not 72. US_OUT must already exist.
void writeHeads(SchemeFixture& f, double headShift) {
    f.exec("DELETE FROM [US_OUT]");
    struct Head {
        const char* uzel;
        const char* pr;
        double pih;
    };
    // У3 has no О row, which leaves its return head missing.
    const Head heads[] = {
        {"ИСТ", "П", 60}, {"ИСТ", "О", 20}, {"У1", "П", 58}, {"У1", "О", 21}, {"У2", "П", 55},
        {"У2", "О", 23},  {"У3", "П", 52},  {"ТК", "П", 50}, {"ТК", "О", 25}, {"У4", "П", 48},
        {"У4", "О", 26},  {"П1", "П", 45},  {"П1", "О", 28}, {"Y", "П", 44},  {"Y", "О", 29},
    };
    // The pipe sign is made a std::string because == on two char pointers would compare addresses.
    for (const Head& h : heads)
        f.exec(
            "INSERT INTO [US_OUT] ([kod], [uzel], [pr], [pih]) VALUES ('1', ?, ?, ?)",
            {Variant(h.uzel), Variant(h.pr), Variant(h.pih + (std::string(h.pr) == "П" ? headShift : 0.0))});
}

void fillPiezoScheme(SchemeFixture& f) {
    f.exec("INSERT INTO [Здание] ([name_building], [h], [geodz]) VALUES ('Дом', 12, 94.5)");
    // Read at once, since a later insert would change the last row id.
    const auto building = f.db().lastInsertRowId();
    f.exec("INSERT INTO [Источник тепла] ([kod_ist], [kod], [uzel], [pr], [x], [y], [geodz], [geod_z]) "
           "VALUES ('И1', '1', 'ИСТ', ' ', 0, 100, 100, 101)");
    nodeRow(f, "Узел", "У1", " ", 100, 100, 103);
    nodeRow(f, "Узел", "У2", " ", 300, 98, 0);
    nodeRow(f, "Узел", "У3", " ", 450, 97, 99);
    nodeRow(f, "Узел", "ТК", "П", 500, 96, 98);
    nodeRow(f, "Узел", "ТК", "О", 500, 95.5, 97.5);
    nodeRow(f, "Узел", "У4", " ", 620, 95, 96);
    nodeRow(f, "Узел", "Х", " ", 800, 93, 94);
    nodeRow(f, "Узел", "Y", " ", 840, 92, 93);
    nodeRow(f, "Потребитель реальный", "П1", " ", 700, 94, 12);
    f.exec("UPDATE [Потребитель реальный] SET [nomer_building] = ? WHERE [uzel] = 'П1'", {Variant(building)});
    nodeRow(f, "Потребитель реальный", "П2", " ", 100, 100, 15);
    nodeRow(f, "Потребитель реальный", "П3", " ", 620, 95, 6);
    nodeRow(f, "Потребитель реальный", "П4", " ", 450, 97, 20);
    nodeRow(f, "Потребитель обобщенный", "О1", " ", 300, 98, 9);

    std::vector<std::pair<std::string, std::string>> columns{{"nomer", "COUNTER"}};
    for (const char* end : {"1", "2"}) {
        columns.emplace_back(std::string("kod") + end, "TEXT(6)");
        columns.emplace_back(std::string("uzel") + end, "TEXT(26)");
        columns.emplace_back(std::string("pr") + end, "TEXT(1)");
    }
    for (const char* number : {"a7", "a8", "a9", "a10", "a13", "a14", "a15", "a16", "a17"})
        columns.emplace_back(number, "DOUBLE");
    columns.emplace_back("kod_p", "TEXT(6)");
    columns.emplace_back("uzel_p", "TEXT(26)");
    f.addTable("UT_OUT", columns);
    // The inserts leave kod_p and uzel_p out, so they stay null, which readSavedHeads accepts as
    // the top-level network.
    f.addTable("US_OUT", {{"nomer", "COUNTER"},
                          {"kod", "TEXT(6)"},
                          {"uzel", "TEXT(26)"},
                          {"pr", "TEXT(1)"},
                          {"pih", "DOUBLE"},
                          {"kod_p", "TEXT(6)"},
                          {"uzel_p", "TEXT(26)"}});

    // For ИСТ–У1, with length 100 and flow 120, this gives volume 10, velocity 1.2, specific loss
    // 6 and a15 = 0.6, which is 6 × 100 / 1000. The last two figures are the same for each
    // section.
    for (const Section& s : kSections) {
        f.addElement("Участок теплопровода", "1", s.u1, s.p1, s.u2, s.p2, "", s.length, s.diameter);
        // Volume, velocity and losses by simple rules a test can repeat.
        f.exec(
            "INSERT INTO [UT_OUT] ([kod1], [uzel1], [pr1], [kod2], [uzel2], [pr2], [a7], [a8], [a9], [a10], "
            "[a13], [a14], [a15], [a16], [a17]) VALUES ('1', ?, ?, '1', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {Variant(s.u1), Variant(s.p1), Variant(s.u2), Variant(s.p2), Variant(s.length),
             Variant(s.diameter), Variant(s.length / 10.0), Variant(s.flow / 100.0), Variant(s.flow),
             Variant(s.flow / 20.0), Variant(s.length * s.flow / 20000.0), Variant(0.5), Variant(-3.0)});
    }
    writeHeads(f, 0.0);
}

std::vector<model::NodeKey> piezoPath() {
    std::vector<model::NodeKey> path;
    for (const char* uzel : {"ИСТ", "У1", "У2", "У3"})
        path.push_back(model::makeNodeKey("1", uzel, model::kCommonPipe));
    // ТК exists as two rows, П and О, so the path has to name one of them.
    path.push_back(model::makeNodeKey("1", "ТК", model::kSupplyPipe));
    for (const char* uzel : {"У4", "П1", "Х", "Y"})
        path.push_back(model::makeNodeKey("1", uzel, model::kCommonPipe));
    return path;
}

// Needs a fixture already filled by fillPiezoScheme. The model keeps a pointer to the fixture's
// cursor, which must be set before LoadNetwork and outlive the model's use of it. The path ends at
// П1, so Х and Y stay outside it.
bool loadPiezoDirection(SchemeFixture& f, model::CSchemeModel& model) {
    model.schemeDb = &f.cursor();
    model.LoadNetwork(nullptr);
    if (!model.graph)
        return false;
    return selectDirection(*model.graph, piezoPath().front(),
                           model::makeNodeKey("1", "П1", model::kCommonPipe));
}

} // namespace pelta::piezo::testing
