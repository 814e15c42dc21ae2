// The scheme view's element windows through a stand-in dialog library that
// records every call: the call order for nodes, lines, read-only schemes and
// map cards, what each end code leads to, the result dialog, the selection
// marks, the object switches and the special rows, on a copy of the demo network.

#include <gtest/gtest.h>

#include <QLibrary>
#include <QTest>
#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "app/gui/schemeview/elementwindowhost.h"
#include "app/gui/schemeview/peltaview.h"
#include "app/gui/schemeview/schemedocument.h"
#include "app/gui/tests/guifixture.h"
#include "app/program/dialoglibrary.h"
#include "app/program/recordeditor.h"
#include "app/shell/commandtable.h"
#include "dbaccess/dbfile.h"
#include "model/networkgraph.h"
#include "model/networktables.h"
#include "model/schememodel.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "results/tablewindowrequest.h"

namespace pelta::app {
namespace {

using testing::GuiFixture;

// The stand-in library loaded as pelta loads the real one, and its host installed.
class StandInLibrary {
public:
    StandInLibrary() {
        loaded = library_.load(STANDIN_STROVA);
        own_.setFileName(QStringLiteral(STANDIN_STROVA));
        calls_ = reinterpret_cast<const char* (*)()>(own_.resolve("StandInCalls"));
        script_ = reinterpret_cast<void (*)(const int*, int)>(own_.resolve("StandInScript"));
        installElementWindowHost(makeElementWindowHost(library_, PELTA_PROGRAM_DIR));
    }
    ~StandInLibrary() { installElementWindowHost(nullptr); }
    // The next windows end with these codes (the key stays); the calls are forgotten.
    void answer(std::vector<int> codes, int key = -9) {
        std::vector<int> pairs;
        for (const int code : codes) {
            pairs.push_back(code);
            pairs.push_back(key);
        }
        script_(pairs.data(), static_cast<int>(codes.size()));
    }
    std::string calls() const { return calls_(); }
    bool loaded = false;

private:
    DialogLibrary library_;
    QLibrary own_;
    const char* (*calls_)() = nullptr;
    void (*script_)(const int*, int) = nullptr;
};

// The record editor's dialog: records the table and answers Cancel.
class RecordingRecordDialog : public RecordDialog {
public:
    explicit RecordingRecordDialog(std::vector<std::string>& tables) : tables_(tables) {}
    int run(dbaccess::CDbFile&, const std::string& table, int, QWidget*) override {
        tables_.push_back(table);
        return 2;
    }

private:
    std::vector<std::string>& tables_;
};

class RecordingResultDialog : public ObjectResultDialog {
public:
    explicit RecordingResultDialog(std::vector<std::string>& shown) : shown_(shown) {}
    void show(QWidget*, const std::string&, const std::string& caption, const std::string& table,
              int supplyRow, int returnRow) override {
        shown_.push_back(caption + "|" + table + "|" + std::to_string(supplyRow) + "|" +
                         std::to_string(returnRow));
    }

private:
    std::vector<std::string>& shown_;
};

class ViewWindows : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(standIn.loaded);
        path = fixture.copyOfBuilt("demo.mdb").string();
        frame = fixture.makeFrame();
        ASSERT_TRUE(frame->openDocument(QString::fromStdString(path)));
        view = qobject_cast<CPeltaView*>(frame->activeSchemeView());
        ASSERT_NE(view, nullptr);
        frame->resize(900, 700);
        view->setTableWindowOpener([this](const results::TableWindowRequest& request) {
            tableRequests.push_back(request.m_strTable + "|" + std::to_string(request.m_nRecord) + "|" +
                                    request.m_strSQL + "|" + (request.m_bReadOnly ? "ro" : "rw"));
            requests.push_back(request);
        });
        exportWindows().recordDialog = std::make_unique<RecordingRecordDialog>(editedTables);
    }
    void TearDown() override {
        exportWindows().recordDialog.reset();
        EXPECT_TRUE(fixture.prompter().problems().empty());
    }

    model::CSchemeModel& model() { return *view->model(); }
    bool modified() { return view->document().document().isModified(); }
    void clearModified() { view->document().document().setModified(false); }

    // A node of `nodeClass` that the hit test finds at its own place.
    model::ElementRecord* nodeOfClass(int nodeClass) {
        for (auto& [key, node] : view->graph()->nodes())
            if (node.nodeClass == nodeClass && node.supplyRow > 0 && node.position.x != 0.0 &&
                view->tools().FindObjectAt(node.position).node == &node)
                return &node;
        return nullptr;
    }
    // A line of `elementIndex` found at the middle of its first segment, with the point.
    std::pair<model::SectionLink*, dbaccess::MapPoint> lineOf(int elementIndex) {
        for (auto& [key, node] : view->graph()->nodes())
            for (model::LinkRef ref = node.links; ref; ref = ref.next()) {
                model::SectionLink* link = ref.link;

                if (link->elementIndex != elementIndex || ref.end != 0)
                    continue;
                // The middle of the first segment.
                const dbaccess::MapPoint from = link->end[0]->position;
                dbaccess::MapPoint to = link->end[1]->position;
                for (std::uint32_t i = 0; i < link->shape.GetPointCount(); ++i)
                    if (link->shape.GetPointAt(i).x != from.x || link->shape.GetPointAt(i).y != from.y) {
                        to = link->shape.GetPointAt(i);
                        break;
                    }
                const dbaccess::MapPoint middle{(from.x + to.x) / 2, (from.y + to.y) / 2, 0.0};
                // Close enough that the ends lie outside the reach of a click.
                const double length = std::hypot(to.x - from.x, to.y - from.y);
                if (length <= 0.0)
                    continue;
                view->SetScale(length / 64.0, 0, 0);
                view->centreOn(middle.x, middle.y);
                const view::ObjectHit hit = view->tools().FindObjectAt(middle);
                // Lines drawn over each other: the one the click finds.
                if (!hit.node && hit.link && hit.link.link->elementIndex == elementIndex)
                    return {hit.link.link, middle};
            }
        return {nullptr, {}};
    }

    GuiFixture fixture;
    StandInLibrary standIn;
    std::string path;
    std::unique_ptr<MainFrame> frame;
    CPeltaView* view = nullptr;
    std::vector<std::string> tableRequests;
    std::vector<results::TableWindowRequest> requests;
    std::vector<std::string> editedTables;
};

TEST_F(ViewWindows, ANodeOpensInTheHostOrderAndTheEndCodeDecidesWhatFollows) {
    model::ElementRecord* node = nodeOfClass(0);
    ASSERT_NE(node, nullptr);
    const dbaccess::MapPoint at = node->position;
    const int row = node->supplyRow;
    const std::string opened =
        "ShowOut(US_OUT," + std::to_string(node->headRowSupply) + "," + std::to_string(node->headRowReturn) +
        ");ShowCXEMA(0,0);setIsEdit(1);ShowObjectFromName(Узел," + std::to_string(row) + ",1,view)";
    const std::string subnet = "SELECT * FROM [Узел] WHERE ([kod_p] IS NULL AND [uzel_p] IS NULL OR [kod_p] "
                               "= \"\" AND [uzel_p] = \"\")";
    struct Case {
        int end;
        std::vector<std::string> requests;
        std::vector<std::string> edited;
    };
    const Case cases[] = {
        {1, {}, {}},
        {2, {}, {}},
        {0, {}, {}},
        {2005, {"Узел|" + std::to_string(row) + "|" + subnet + "|rw"}, {}},
        {2006,
         {"US_OUT|0|SELECT * FROM [US_OUT] WHERE ([kod_p] IS NULL AND [uzel_p] IS NULL OR [kod_p] = \"\" "
          "AND [uzel_p] = \"\")|rw"},
         {}},
        {3, {}, {"Узел"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.end);
        tableRequests.clear();
        editedTables.clear();
        clearModified();
        standIn.answer({c.end});
        view->openElementWindowAt(at);
        EXPECT_EQ(standIn.calls(), opened);
        EXPECT_EQ(tableRequests, c.requests);
        EXPECT_EQ(editedTables, c.edited);
        // A node's window leaves the document's mark alone: its rows are written already.
        EXPECT_FALSE(modified());
        // The network may have been read again: the node is found at its place.
        ASSERT_NE(view->tools().FindObjectAt(at).node, nullptr);
    }
}

// A node placed with the frame's "Узел" tool and a click on an empty place opens
// its window at once, though no window was opened by hand before, and again
// after the network was read anew.
TEST_F(ViewWindows, ANodePlacedWithTheToolOpensItsWindow) {
    frame->show();
    view->showAll();
    const int width = view->viewport()->width(), height = view->viewport()->height();
    auto emptyPixel = [&](int skip) -> std::optional<QPoint> {
        for (int y = height / 4; y < height * 3 / 4; y += 17)
            for (int x = width / 4; x < width * 3 / 4; x += 17) {
                const view::WorldPoint w = view->transform().ClientToWorld(x, y);
                if (!view->tools().FindObjectAt({w.x, w.y, 0}, 30).any() && skip-- == 0)
                    return QPoint(x, y);
            }
        return std::nullopt;
    };
    for (int time = 0; time < 2; ++time) {
        SCOPED_TRACE(time);
        const std::optional<QPoint> at = emptyPixel(time * 7);
        ASSERT_TRUE(at);
        frame->action(command::addNode)->trigger();
        ASSERT_EQ(view->tools().currentTool(), command::addNode);
        fixture.prompter().expectChoice(0, "Установка узла и его типа");
        standIn.answer({1});
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, *at);
        const std::string calls = standIn.calls();
        EXPECT_NE(calls.find("ShowObjectFromName(Узел,"), std::string::npos) << calls;
        // The network read anew, as after a run.
        ASSERT_TRUE(view->document().reload());
    }
}

TEST_F(ViewWindows, ALineAsksItsPipeAndAnyEndButCancelMarksTheDocument) {
    auto [link, middle] = lineOf(0);
    ASSERT_NE(link, nullptr);
    // Two rows: the supply and the return row, so the pipe is asked first.
    const int supply = link->supplyRow;
    link->returnRow = supply + 100000;
    for (const int end : {2, 1}) {
        SCOPED_TRACE(end);
        clearModified();
        fixture.prompter().expectChoice(0);
        standIn.answer({end});
        view->openElementWindowAt(middle);
        EXPECT_EQ(standIn.calls(),
                  "ShowOut(UT_OUT," + std::to_string(link->resultRowSupply) + "," +
                      std::to_string(link->resultRowReturn) +
                      ");ShowCXEMA(0,0);setIsEdit(1);ShowObjectFromName(Участок теплопровода," +
                      std::to_string(supply) + ",1,view)");
        EXPECT_EQ(modified(), end != 2);
    }
}

TEST_F(ViewWindows, ReadOnlyWindowsRestoreThePermissionOnEveryExitAndMapCardsAskHelp4) {
    ElementWindowHost& host = *elementWindowHost();
    model::ElementWindowRequest request;
    request.table = "Узел";
    request.databasePath = path;
    request.row = 5;
    standIn.answer({1});
    {
        ElementWindowScope scope(host, nullptr, false);
        host.showElementWindow(request);
    }
    EXPECT_EQ(standIn.calls(),
              "ShowOut(,-1,-1);ShowCXEMA(0,0);setIsEdit(0);ShowObjectFromName(Узел,5,1,none);"
              "setIsEdit(1)");
    standIn.answer({});
    try {
        ElementWindowScope scope(host, nullptr, false);
        throw std::runtime_error("window failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(standIn.calls(), "setIsEdit(1)");
    EXPECT_TRUE(host.editAllowed());

    standIn.answer({1});
    request.resultTable = "US_OUT";
    request.firstResultKey = 3;
    EXPECT_EQ(host.showGeobaseObjectCard(request), 1);
    EXPECT_EQ(standIn.calls(),
              "ShowOut(,-1,-1);ShowCXEMA(0,0);setIsEdit(1);setHelp(4);ShowObjectFromName(Узел,5,1,none)");
    // The model of the object-card working mode opens cards.
    model().menuMode = model::MenuMode::ObjectCards;
    model().elementWindows = &host;
    standIn.answer({2});
    model().ShowElementWindow(request);
    EXPECT_NE(standIn.calls().find("setHelp(4)"), std::string::npos);
    // With pelta's own card installed the library is not asked.
    standIn.answer({});
    std::vector<std::string> cards;
    host.setGeobaseCard([&cards](QWidget*, const model::ElementWindowRequest& card, bool editable) {
        cards.push_back(card.table + ":" + std::to_string(card.row) + (editable ? ":edit" : ":read"));
        return 1;
    });
    EXPECT_EQ(model().ShowElementWindow(request), 1);
    {
        ElementWindowScope scope(host, nullptr, true);
        EXPECT_EQ(model().ShowElementWindow(request), 1);
    }
    EXPECT_EQ(standIn.calls(), "");
    {
        ElementWindowScope scope(host, nullptr, false);
        EXPECT_EQ(model().ShowElementWindow(request), 1);
    }
    // Outside a scope that allows editing the card is read-only; inside one it follows the scope.
    EXPECT_EQ(cards, (std::vector<std::string>{"Узел:5:read", "Узел:5:edit", "Узел:5:read"}));
    host.setGeobaseCard({});
}

TEST_F(ViewWindows, WithoutTheLibraryThePropertiesSayItOnceAndDoNothing) {
    installElementWindowHost(nullptr);
    model::ElementRecord* node = nodeOfClass(0);
    ASSERT_NE(node, nullptr);
    fixture.prompter().expectMessageBox(prompt::Answer::Ok, "Strova");
    view->openElementWindowAt(node->position);
    view->ShowObjectProperties(node->position);
    EXPECT_FALSE(modified());
}

TEST_F(ViewWindows, TheResultOfANodeFollowsItsClassAndItsResultRows) {
    std::vector<std::string> shown;
    view->setResultDialog(std::make_unique<RecordingResultDialog>(shown));
    model::ElementRecord* node = nodeOfClass(0);
    ASSERT_NE(node, nullptr);
    node->headRowSupply = node->headRowReturn = -1;
    fixture.prompter().expectMessageBox(prompt::Answer::Ok, "Отсоединенный фрагмент");
    view->ShowObjectResult(node->position);
    EXPECT_TRUE(shown.empty());
    node->headRowSupply = 3;
    node->headRowReturn = 4;
    view->ShowObjectResult(node->position);
    struct Case {
        int nodeClass;
        std::string shown;
    };
    for (const Case& c : {Case{1, "Потребитель|PT_OUT|7|-1"}, Case{4, "Насосная станция|NST_OUT|7|-1"}}) {
        model::ElementRecord* other = nodeOfClass(c.nodeClass);
        if (!other)
            continue;
        other->headRowSupply = 1;
        other->resultRow = 7;
        view->ShowObjectResult(other->position);
        EXPECT_EQ(shown.back(), c.shown);
    }
    EXPECT_EQ(shown.front(), "Узел|US_OUT|3|4");
}

// The whole file as it lies on disk.
std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The rows of `table` marked in pr_videlen, by nomer.
std::vector<std::int32_t> markedRows(const std::string& path, const std::string& table) {
    dao::Database database;
    database.open(path, {});
    dao::Recordset rs(database);
    rs.open(dao::SqlText("SELECT ")
                .field("nomer")
                .sql(" FROM ")
                .table(table)
                .sql(" WHERE ")
                .field("pr_videlen")
                .sql(" ORDER BY ")
                .field("nomer"),
            dao::RecordsetType::Snapshot);
    std::vector<std::int32_t> rows;
    for (; !rs.isEOF(); rs.moveNext())
        rows.push_back(rs.value(0).toLong());
    return rows;
}

// The selected nodes and lines give the keys of their rows, read without a
// write: the file keeps its bytes and its marks.
TEST_F(ViewWindows, SelectedRowKeysFollowTheSelectedNodesAndLinesWithoutAWrite) {
    model::ElementRecord* node = nodeOfClass(0);
    auto [link, middle] = lineOf(0);
    ASSERT_NE(node, nullptr);
    ASSERT_NE(link, nullptr);
    const std::string before = fileBytes(path);
    EXPECT_EQ(view->SelectedRowKeys("Узел"), std::vector<std::int32_t>{});
    node->selected = 1;
    link->selected = 1;
    EXPECT_EQ(view->SelectedRowKeys("Узел"), std::vector<std::int32_t>{node->supplyRow});
    EXPECT_EQ(view->SelectedRowKeys("Участок теплопровода"), std::vector<std::int32_t>{link->supplyRow});
    node->selected = 0;
    EXPECT_EQ(view->SelectedRowKeys("Узел"), std::vector<std::int32_t>{});
    // A table without the key columns has no selection to show.
    EXPECT_EQ(view->SelectedRowKeys("Расчетная схема"), std::nullopt);
    // The table window opened on the table gets the keys for its tab of selected rows.
    link->selected = 1;
    view->OpenObjectTableAt(middle);
    ASSERT_EQ(tableRequests.size(), 1u);
    EXPECT_EQ(tableRequests[0].substr(0, tableRequests[0].find('|')), "Участок теплопровода");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].m_bSelectedTab);
    EXPECT_EQ(requests[0].m_selectedKeys, std::vector<std::int32_t>{link->supplyRow});
    EXPECT_TRUE(markedRows(path, "Узел").empty());
    EXPECT_TRUE(markedRows(path, "Участок теплопровода").empty());
    EXPECT_TRUE(fileBytes(path) == before);
}

// The texts of column `column` of every row of `table`.
std::vector<std::string> columnTexts(const std::string& path, const std::string& table,
                                     const std::string& column) {
    dao::Database database;
    database.open(path, {});
    dao::Recordset rs(database);
    rs.open(dao::SqlText("SELECT ").field(column).sql(" FROM ").table(table), dao::RecordsetType::Snapshot);
    std::vector<std::string> texts;
    for (; !rs.isEOF(); rs.moveNext())
        texts.push_back(rs.value(0).isNullish() ? std::string() : rs.value(0).toText());
    return texts;
}

TEST_F(ViewWindows, StateAndLabelSwitchesWriteFirstAndFollowWhatWasWritten) {
    // A node without a supply row is never closed.
    model::ElementRecord* node = nodeOfClass(1);
    ASSERT_NE(node, nullptr);
    const std::int32_t row = node->supplyRow;
    node->supplyRow = -1;
    view->ToggleObjectState(node);
    EXPECT_EQ(node->switchedOff, 0);
    node->supplyRow = row;
    view->ToggleObjectState(node);
    EXPECT_EQ(node->switchedOff, 1);

    // Supply closed and return open counts as closed: the first toggle opens both.
    auto [link, middle] = lineOf(0);
    ASSERT_NE(link, nullptr);
    link->supplyData.stateMark = 1;
    link->returnData.stateMark = 0;
    view->ToggleLinkState(link);
    EXPECT_EQ(link->supplyData.stateMark, 0);
    EXPECT_EQ(link->returnData.stateMark, 0);
    view->ToggleLinkState(link);
    EXPECT_EQ(link->supplyData.stateMark, 1);
    EXPECT_EQ(link->returnData.stateMark, 1);

    // A label switch that the database refuses leaves the flag as it was.
    const std::uint8_t before = node->labelShown;
    model().beforeStatement = [](int, const dao::SqlText&) { throw dao::DaoException(3027, "refused"); };
    fixture.prompter().expectMessageBox(prompt::Answer::Ok, "Надпись объекта не записана");
    view->ToggleObjectLabel(node, nullptr);
    EXPECT_EQ(node->labelShown, before);
    model().beforeStatement = nullptr;
    view->ToggleObjectLabel(node, link);
    EXPECT_NE(node->labelShown, before);

    // Hiding all: "-" in every row of the tables that have the label column,
    // inner schemes included; the connection nodes, which have none, are left out.
    // "Отображать информацию" comes on; the names' switch stays as it was.
    view->switches().isPeltaInf = 0;
    view->switches().isPodp = 0;
    view->SetAllLabels(false);
    EXPECT_EQ(view->switches().isPeltaInf, 1);
    EXPECT_EQ(view->switches().isPodp, 0);
    for (const auto& entry : model::nodeTableList()) {
        if (entry.table == "Узел присоединения")
            continue;
        for (const std::string& text : columnTexts(path, std::string(entry.table), "podp"))
            EXPECT_EQ(text, "-") << entry.table;
    }
    for (const std::string& text : columnTexts(path, "Участок теплопровода", "podp"))
        EXPECT_EQ(text, "-");
    EXPECT_EQ(node->labelShown, 0);
    EXPECT_EQ(link->labelShown, 0);
}

// The number of rows of every element table.
std::vector<std::size_t> rowCounts(const std::string& path) {
    std::vector<std::size_t> counts;
    for (const auto& entry : model::nodeTableList())
        counts.push_back(columnTexts(path, std::string(entry.table), "nomer").size());
    for (const auto& entry : model::elementTableList())
        counts.push_back(columnTexts(path, std::string(entry.table), "nomer").size());
    return counts;
}

TEST_F(ViewWindows, SpecialRowsAskWhenMissingAndOpenTheirWindow) {
    model::ElementRecord* node = nodeOfClass(0);
    ASSERT_NE(node, nullptr);
    ASSERT_LT(node->fixedHeadRow, 0);
    fixture.prompter().expectMessageBox(prompt::Answer::Yes, "Создать узел с заданным напором?");
    standIn.answer({2});
    view->OpenSpecialRow(command::givenHeadRow, node);
    ASSERT_GE(node->fixedHeadRow, 0);
    EXPECT_NE(standIn.calls().find("ShowObjectFromName(Узел с заданным напором," +
                                   std::to_string(node->fixedHeadRow) + ",1,view)"),
              std::string::npos);
    // The row is there now: the window opens without a question.
    standIn.answer({2});
    view->OpenSpecialRow(command::givenHeadRow, node);
    EXPECT_NE(standIn.calls().find("Узел с заданным напором"), std::string::npos);

    // A generalised consumer has no inner scheme to open.
    if (model::ElementRecord* general = nodeOfClass(2)) {
        view->OpenOrCreateInnerScheme(general);
        EXPECT_EQ(view->shownComposite(), nullptr);
    }
    // "No" deletes no inner scheme.
    const std::vector<std::size_t> rows = rowCounts(path);
    fixture.prompter().expectMessageBox(prompt::Answer::No, "Удалить внутренние схемы у всех узлов смешения");
    view->DeleteMixingNodeSchemes();
    EXPECT_EQ(rowCounts(path), rows);
}

} // namespace
} // namespace pelta::app
