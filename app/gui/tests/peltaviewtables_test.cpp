// The scheme view's table and query commands on the demo scheme: the
// choosers of the input and result tables inside and outside an inner
// scheme, the node search, Esc, and the user's queries from a scripted
// composer and from query files, whose rows select nodes and sections.
#include <gtest/gtest.h>

#include "testsupport/olderschema.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>

#include <cmath>
#include <fstream>
#include <iterator>
#include <set>

#include "app/gui/dialogs/choicedialog.h"
#include "app/gui/frame/mainframe.h"
#include "app/gui/schemeview/peltaview.h"
#include "app/gui/schemeview/peltaviewtables.h"
#include "app/gui/schemeview/resultwindows.h"
#include "app/gui/schemeview/schemedocument.h"
#include "app/shell/commandtable.h"
#include "data/schemacatalogue.h"
#include "dbaccess/dbfile.h"
#include "gis/map/digitalmap.h"
#include "gis/map/tests/handmap.h"
#include "guifixture.h"
#include "model/networkgraph.h"
#include "model/schememodel.h"
#include "model/sectionlink.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "results/tablewindowrequest.h"

namespace pelta::app {
namespace {

// Answers the composer's calls from a script and keeps what it was given.
class ScriptedComposer : public QueryComposer {
public:
    std::optional<ComposedQuery> compose(QWidget*, dao::Database&, const std::string& table,
                                         const std::string& statement,
                                         const std::string& connection) override {
        calls.push_back({table, statement, connection});
        if (answers.empty())
            return std::nullopt;
        std::optional<ComposedQuery> answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }
    struct Call {
        std::string table, statement, connection;
    };
    std::vector<Call> calls;
    std::vector<std::optional<ComposedQuery>> answers;
};

class SchemeTableCommands : public ::testing::Test {
protected:
    void SetUp() override {
        scheme = fixture.demoWithoutItsMap();
        frame = fixture.makeFrame();
        ASSERT_TRUE(frame->openDocument(QString::fromStdString(scheme.string())));
        view = qobject_cast<CPeltaView*>(frame->activeSchemeView());
        ASSERT_NE(view, nullptr);
        view->setTableWindowOpener(
            [this](const results::TableWindowRequest& request) { opened.push_back(request); });
        TableCommandState& state = view->tableCommandState();
        state.chooser = [this](const TableChoice& choice) {
            choices.push_back(choice);
            if (answers.empty())
                return TableChoiceAnswer{0, {}};
            TableChoiceAnswer answer = answers.front();
            answers.erase(answers.begin());
            return answer;
        };
        auto composerOwned = std::make_unique<ScriptedComposer>();
        composer = composerOwned.get();
        state.composer = std::move(composerOwned);
    }
    dao::Database& db() { return *view->model()->schemeDb->GetDatabase(); }
    model::ElementRecord* node(const char* uzel, const char* pr = " ") {
        return view->graph()->FindNode(model::makeNodeKey("1", uzel, pr));
    }
    std::vector<std::string> itemsOf(const TableChoice& choice) {
        std::vector<std::string> items;
        for (const QString& item : choice.items)
            items.push_back(item.toStdString());
        return items;
    }
    int selectedCount() {
        int count = 0;
        for (auto& [key, record] : view->graph()->nodes()) {
            count += record.selected;
            for (model::LinkRef ref : model::linksOf(&record))
                if (ref.end == 0)
                    count += ref.link->selected;
        }
        return count;
    }
    std::string fileBytes() {
        std::ifstream in(scheme, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // The input tables with rows of the inner scheme of `uzel`, counted apart from the view.
    std::vector<std::string> tablesWithRowsOf(const std::string& uzel) {
        std::vector<std::string> tables;
        for (const std::string& table : inputTableNames()) {
            try {
                dao::Recordset rows(db());
                rows.open("SELECT COUNT(*) FROM [" + table + "] WHERE [kod_p] = '1' AND [uzel_p] = '" + uzel +
                              "'",
                          dao::RecordsetType::Snapshot);
                if (rows.value(0).toDouble() > 0)
                    tables.push_back(table);
            } catch (const dao::DaoException&) {
            }
        }
        return tables;
    }

    testing::GuiFixture fixture;
    std::filesystem::path scheme;
    std::unique_ptr<MainFrame> frame;
    CPeltaView* view = nullptr;
    ScriptedComposer* composer = nullptr;
    std::vector<TableChoice> choices;
    std::vector<TableChoiceAnswer> answers;
    std::vector<results::TableWindowRequest> opened;
};

// Inside an inner scheme only the tables with rows of it; the request is that
// inner scheme's also after moving on to another one.
TEST_F(SchemeTableCommands, InputTablesFollowTheShownInnerScheme) {
    answers = {{QDialog::Accepted, "Узел"}};
    view->runCommand(command::queryTables);
    ASSERT_EQ(choices.size(), 1u);
    EXPECT_EQ(choices[0].templateId, ChoiceDialog::AllObjects);
    const std::vector<std::string> whole = itemsOf(choices[0]);
    for (const char* table : {"Узел", "Участок теплопровода", "Потребитель реальный"})
        EXPECT_NE(std::find(whole.begin(), whole.end(), table), whole.end()) << table;
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].m_strTable, "Узел");

    for (const char* inner : {"П10", "П101"}) {
        view->ShowSchemeOfKey(model::makeNodeKey("1", inner, " "));
        ASSERT_NE(view->model()->currentSubnet, nullptr) << inner;
        choices.clear();
        opened.clear();
        answers = {{QDialog::Accepted, "Узел"}};
        view->runCommand(command::queryTables);
        ASSERT_EQ(choices.size(), 1u);
        const std::vector<std::string> expected = tablesWithRowsOf(inner);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(itemsOf(choices[0]), expected) << inner;
        ASSERT_EQ(opened.size(), 1u);
        // The request of this inner scheme, not the one of the scheme before.
        EXPECT_NE(opened[0].m_strSQL.find(std::string("\"") + inner + "\""), std::string::npos)
            << opened[0].m_strSQL;
    }
}

TEST_F(SchemeTableCommands, AllObjectsAndSchemeObjectsHandOverWithoutClosing) {
    answers = {{1270, {}}, {1270, {}}, {1270, {}}, {QDialog::Accepted, "Участок теплопровода"}};
    view->runCommand(command::queryTables);
    ASSERT_EQ(choices.size(), 4u);
    EXPECT_EQ(choices[0].templateId, ChoiceDialog::AllObjects);
    EXPECT_EQ(choices[1].templateId, ChoiceDialog::SchemeObjects);
    EXPECT_EQ(choices[1].caption, QStringLiteral("Список объектов схемы"));
    EXPECT_EQ(choices[2].templateId, ChoiceDialog::AllObjects);
    EXPECT_EQ(choices[3].templateId, ChoiceDialog::SchemeObjects);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].m_strSQL, "SELECT * FROM [Участок теплопровода] ");
    // Cancel opens nothing.
    answers = {{QDialog::Rejected, {}}};
    view->runCommand(command::queryTables);
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(SchemeTableCommands, ResultTablesInsideAnInnerSchemeNeverOfferTheTotals) {
    db().execute("CREATE TABLE [US_OUT] ([nomer] LONG, [kod] TEXT(5), [uzel] TEXT(25), [kod_p] TEXT(5), "
                 "[uzel_p] TEXT(25), [H] DOUBLE)");
    db().execute("CREATE TABLE [ITOG_OUT] ([nomer] LONG, [kod_p] TEXT(5), [uzel_p] TEXT(25), [Q] DOUBLE)");
    db().execute("INSERT INTO [US_OUT] VALUES (1, '1', 'У1', '1', 'П10', 50)");
    db().execute("INSERT INTO [ITOG_OUT] VALUES (1, '1', 'П10', 5)");
    view->runCommand(command::resultTables);
    ASSERT_EQ(choices.size(), 1u);
    // The whole network: tables that do not open are offered too; the two
    // whose rows all belong to the inner scheme are not.
    EXPECT_EQ(choices[0].items.size(), static_cast<qsizetype>(resultTableEntries().size()) - 2);
    EXPECT_FALSE(choices[0].items.contains(QStringLiteral("Узлы системы")));
    EXPECT_FALSE(choices[0].items.contains(QStringLiteral("Теплопотребление полученное")));
    view->ShowSchemeOfKey(model::makeNodeKey("1", "П10", " "));
    answers = {{QDialog::Accepted, "Узлы системы"}};
    view->runCommand(command::reportEditor);
    ASSERT_EQ(choices.size(), 2u);
    EXPECT_EQ(itemsOf(choices[1]), std::vector<std::string>{"Узлы системы"});
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].m_strTable, "US_OUT");
    EXPECT_NE(opened[0].m_strSQL.find("\"П10\""), std::string::npos) << opened[0].m_strSQL;
}

// "Теплопотребление общее" opens the shipped query of the totals: the loads
// of each fragment by kind and their sum, not the raw table.
TEST_F(SchemeTableCommands, TheTotalConsumptionOpensItsQuery) {
    db().execute(
        "CREATE TABLE [ITOG2_OUT] ([nomer] LONG, [kod] TEXT(5), [uzel] TEXT(25), [pr] TEXT(1), "
        "[kn] DOUBLE, [txz] DOUBLE, [txop] DOUBLE, [txoo] DOUBLE, [ventil_cv] DOUBLE, [otopl_zco] DOUBLE, "
        "[otopl_nco] DOUBLE, [otopl_pr] DOUBLE, [otopl_sm] DOUBLE, [otopl_ps] DOUBLE, [otopl_pw] DOUBLE, "
        "[gv_op] DOUBLE, [gv_oo] DOUBLE, [gv_sm] DOUBLE, [gv_pr] DOUBLE, [gv_ps] DOUBLE, [gv_pw] DOUBLE, "
        "[h] DOUBLE)");
    db().execute(
        "INSERT INTO [ITOG2_OUT] VALUES (1, '1', 'И', NULL, 0.05, 0, 0, 0, 0.1, 1, 0, 0.7, 0, 0, 0, 0, "
        "0, 0, 0.3, 0, 0, 27)");
    answers = {{QDialog::Accepted, "Теплопотребление общее"}};
    view->runCommand(command::resultTables);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].m_strTable, "ITOG2_OUT");
    ASSERT_NE(opened[0].m_strSQL.find("[Всего]"), std::string::npos) << opened[0].m_strSQL;
    dao::Recordset rows(db());
    rows.open(opened[0].m_strSQL, dao::RecordsetType::Snapshot);
    ASSERT_FALSE(rows.isEOF());
    // By hand: heating 1 + 0.7, hot water 0.3, ventilation 0.1, air conditioning 0.05.
    EXPECT_NEAR(rows.value("Отопление").toDouble(), 1.7, 1e-12);
    EXPECT_NEAR(rows.value("Всего").toDouble(), 2.15, 1e-12);
}

TEST_F(SchemeTableCommands, NodeSearchListsDrawnNodesAndSaysWhenThereAreNone) {
    answers = {{QDialog::Accepted, "1 П1"}};
    view->runCommand(command::findNodeByName);
    ASSERT_EQ(choices.size(), 1u);
    EXPECT_EQ(choices[0].caption, QStringLiteral("Укажите узел для поиска"));
    EXPECT_TRUE(choices[0].items.contains(QStringLiteral("1 П1")));
    for (auto& [key, record] : view->graph()->nodes())
        record.position = {0.0, 0.0};
    fixture.prompter().expectMessageBox(prompt::Answer::Ok, "Нет узлов");
    view->runCommand(command::findNodeByName);
    EXPECT_EQ(choices.size(), 1u);
    EXPECT_TRUE(fixture.prompter().finished()) << fixture.prompter().problems().front();
}

TEST_F(SchemeTableCommands, EscapeClearsMarksAndRedrawsOnlyWhenSomethingWasMarked) {
    auto services = std::make_unique<RecordingMapServices>();
    RecordingMapServices* map = services.get();
    view->setMapServices(std::move(services));
    const int before = map->refreshes;
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(view, &escape);
    EXPECT_EQ(map->refreshes, before);
    node("П1")->selected = 1;
    QApplication::sendEvent(view, &escape);
    EXPECT_GT(map->refreshes, before);
    EXPECT_EQ(selectedCount(), 0);
}

TEST_F(SchemeTableCommands, ComposedQueriesSelectWhatTheirRowsName) {
    const std::string path = scheme.string();
    // Cancelled: the text stays as built, nothing is listed or selected.
    answers = {{QDialog::Accepted, "Потребитель реальный"}};
    view->runCommand(command::createQuery);
    ASSERT_EQ(composer->calls.size(), 1u);
    const std::string built = "SELECT * FROM `" + path.substr(0, path.rfind('.')) +
                              "`.`Потребитель реальный` `Потребитель реальный`";
    EXPECT_EQ(composer->calls[0].statement, built);
    EXPECT_EQ(composer->calls[0].connection, "DSN=База данных MS Access;DBQ=" + path);
    EXPECT_EQ(view->tableCommandState().queryText, built);
    EXPECT_TRUE(opened.empty());
    // The same statement back: nothing.
    answers = {{QDialog::Accepted, "Потребитель реальный"}};
    composer->answers = {ComposedQuery{built, "DSN=first"}};
    view->runCommand(command::createQuery);
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(selectedCount(), 0);
    // A statement over two lines runs as one and selects the node its row names.
    answers = {{QDialog::Accepted, "Потребитель реальный"}};
    composer->answers = {
        ComposedQuery{"SELECT * FROM [Потребитель реальный]\r\nWHERE [uzel] = \"П1\"", "DSN=second"}};
    view->runCommand(command::createQuery);
    ASSERT_EQ(composer->calls.size(), 3u);
    EXPECT_EQ(composer->calls[2].connection, "DSN=first"); // the connection the query before returned
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].m_strSQL, "SELECT * FROM [Потребитель реальный]WHERE [uzel] = \"П1\"");
    EXPECT_TRUE(opened[0].m_bReadOnly);
    EXPECT_EQ(view->tableCommandState().queryText, opened[0].m_strSQL);
    EXPECT_TRUE(node("П1")->selected);
    EXPECT_EQ(selectedCount(), 1);
}

TEST_F(SchemeTableCommands, RowsWithTwoEndsSelectTheirLinkAlsoThroughCommonNodes) {
    // The first section whose two ends are drawn common nodes.
    long nomer = 0;
    model::ElementRecord* a = nullptr;
    model::ElementRecord* b = nullptr;
    model::LinkRef link;
    dao::Recordset first(db());
    first.open("SELECT [nomer], [uzel1], [uzel2] FROM [Участок теплопровода] ORDER BY [nomer]",
               dao::RecordsetType::Snapshot);
    for (; !first.isEOF(); first.moveNext()) {
        a = node(first.value(1).toText().c_str());
        b = node(first.value(2).toText().c_str());
        link = model::CNetworkGraph::findLink(a, b);
        if (link && a->position.x != 0.0 && b->position.x != 0.0) {
            nomer = static_cast<long>(first.value(0).toDouble());
            break;
        }
    }
    ASSERT_TRUE(link);
    // The scheme has the common nodes only.
    ASSERT_EQ(node(first.value(1).toText().c_str(), "П"), nullptr);
    ASSERT_EQ(node(first.value(2).toText().c_str(), "П"), nullptr);
    // The row names the supply ends; the scheme's nodes are common (blank kind).
    const std::string supplyEnds = "SELECT [kod1], [uzel1], \"П\" AS [pr1], [kod2], [uzel2], \"П\" AS [pr2] "
                                   "FROM [Участок теплопровода] WHERE [nomer] = " +
                                   std::to_string(nomer);
    view->SelectUserQueryResult("q", supplyEnds);
    EXPECT_TRUE(link.link->selected);
    EXPECT_FALSE(a->selected); // rows without kod/uzel select no node
    view->graph()->ClearMarks();
    // An end at x = 0 keeps the link unselected.
    const double x = a->position.x;
    a->position.x = 0.0;
    view->SelectUserQueryResult("q", supplyEnds);
    EXPECT_FALSE(link.link->selected);
    a->position.x = x;
    // A leading blank makes the text a table name: the window opens, nothing is selected.
    opened.clear();
    view->SelectUserQueryResult("q", " SELECT * FROM [Участок теплопровода]");
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_EQ(selectedCount(), 0);
}

TEST_F(SchemeTableCommands, StatementsThatWriteAreRefusedAndChangeNoByte) {
    const std::string before = fileBytes();
    for (const char* text : {"DELETE FROM [Узел]", "SELECT 1; DROP TABLE [Узел]",
                             "UPDATE [Узел] SET [geodz] = 1", "SELECT * INTO [Копия] FROM [Узел]"}) {
        fixture.prompter().expectMessageBox(prompt::Answer::Ok, "только один запрос на выборку");
        view->SelectUserQueryResult("q", text);
    }
    EXPECT_TRUE(fixture.prompter().finished()) << fixture.prompter().problems().front();
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(fileBytes(), before);
    EXPECT_TRUE(db().tableExists("Узел"));
}

TEST_F(SchemeTableCommands, QueryFilesAndListsRunTheirQueriesInOrder) {
    const std::filesystem::path folder = fixture.folder();
    auto write = [](const std::filesystem::path& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    };
    // Three consumers the view shows.
    std::vector<std::string> names;
    {
        dao::Recordset consumers(db());
        consumers.open("SELECT [uzel] FROM [Потребитель реальный] ORDER BY [nomer]",
                       dao::RecordsetType::Snapshot);
        for (; !consumers.isEOF() && names.size() < 3; consumers.moveNext())
            if (node(consumers.value(0).toText().c_str()))
                names.push_back(consumers.value(0).toText());
    }
    ASSERT_EQ(names.size(), 3u);
    // 2000 bytes: the node named last is still read.
    std::string statement = "SELECT * FROM [Потребитель реальный] WHERE [uzel] IN (";
    while (statement.size() < 1990)
        statement += "\"Н\", ";
    statement += "\"" + names[0] + "\")";
    while (statement.size() < 2000)
        statement += ' ';
    ASSERT_EQ(statement.size(), 2000u);
    write(folder / "two.que", statement);
    std::optional<QString> chosen = QString::fromStdString((folder / "two.que").string());
    view->tableCommandState().fileChooser = [&](bool) { return chosen; };
    view->runCommand(command::runQueryFile);
    EXPECT_EQ(view->tableCommandState().queryText, statement);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].m_strTable, "two.que");
    EXPECT_TRUE(node(names[0].c_str())->selected);

    // 2 MB: refused by name, nothing run.
    write(folder / "big.que", std::string(2 * 1024 * 1024, ' '));
    chosen = QString::fromStdString((folder / "big.que").string());
    fixture.prompter().expectMessageBox(prompt::Answer::Ok, "big.que");
    view->runCommand(command::runQueryFile);
    EXPECT_EQ(opened.size(), 1u);

    // A list: a missing file skipped and named, an empty line ending the list.
    write(folder / "p3.que", "SELECT * FROM [Потребитель реальный] WHERE [uzel] = \"" + names[1] + "\"");
    write(folder / "p4.que", "SELECT * FROM [Потребитель реальный] WHERE [uzel] = \"" + names[2] + "\"");
    write(folder / "list.lst", "missing.que\np3.que\n\np4.que\n");
    chosen = QString::fromStdString((folder / "list.lst").string());
    fixture.prompter().expectMessageBox(prompt::Answer::Ok, "missing.que");
    view->runCommand(command::runQueryFile);
    EXPECT_TRUE(fixture.prompter().finished()) << fixture.prompter().problems().front();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1].m_strTable, "list.lst");
    EXPECT_TRUE(node(names[0].c_str())->selected); // each query adds to the selection
    EXPECT_TRUE(node(names[1].c_str())->selected);
    EXPECT_FALSE(node(names[2].c_str())->selected);

    // "Сохранить запрос" writes the current text unchanged.
    chosen = QString::fromStdString((folder / "saved.que").string());
    view->runCommand(command::saveQuery);
    std::ifstream saved(folder / "saved.que", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(saved), std::istreambuf_iterator<char>()),
              "SELECT * FROM [Потребитель реальный] WHERE [uzel] = \"" + names[1] + "\"");
}

// "Анализ...": bounds are inclusive; the rows kept were worked out by hand
// from the four values 1, 2, 3, 4 of the fixture table.
TEST_F(SchemeTableCommands, ModeAnalysisKeepsTheRowsWithinInclusiveBounds) {
    db().execute("CREATE TABLE [UT_OUT] ([nomer] LONG, [kod1] TEXT(5), [uzel1] TEXT(25), [pr1] TEXT(1), "
                 "[kod2] TEXT(5), [uzel2] TEXT(25), [pr2] TEXT(1), [V] DOUBLE)");
    db().execute(
        "CREATE TABLE [US_OUT] ([nomer] LONG, [kod] TEXT(5), [uzel] TEXT(25), [pr] TEXT(1), [H] DOUBLE)");
    db().execute("INSERT INTO [US_OUT] VALUES (1, '1', 'П1', ' ', 40)");
    std::vector<model::SectionLink*> links;
    {
        dao::Recordset sections(db());
        sections.open("SELECT [uzel1], [uzel2] FROM [Участок теплопровода] ORDER BY [nomer]",
                      dao::RecordsetType::Snapshot);
        for (int row = 1; row <= 4 && !sections.isEOF(); sections.moveNext()) {
            const std::string uzel1 = sections.value(0).toText(), uzel2 = sections.value(1).toText();
            const model::LinkRef link =
                model::CNetworkGraph::findLink(node(uzel1.c_str()), node(uzel2.c_str()));
            if (!link || std::find(links.begin(), links.end(), link.link) != links.end())
                continue;
            links.push_back(link.link);
            db().execute(
                "INSERT INTO [UT_OUT] VALUES (?, '1', ?, ' ', '1', ?, ' ', ?)",
                {dao::Variant(row), dao::Variant(uzel1), dao::Variant(uzel2), dao::Variant(double(row))});
            ++row;
        }
    }
    ASSERT_EQ(links.size(), 4u);
    std::optional<std::vector<results::AnalysisCondition>> bounds;
    setModeAnalysisWindow(
        [&](QWidget*, dbaccess::CDbFile&, const std::string&, const std::string&) { return bounds; });
    std::size_t table = 0;
    view->setAnalysisTableChooser([&] { return std::optional<std::size_t>(table); });
    auto marked = [&] {
        std::vector<int> marks;
        for (model::SectionLink* link : links)
            marks.push_back(link->selected);
        return marks;
    };
    auto listed = [&] {
        dao::Recordset rows(db());
        rows.open(opened.back().m_strSQL, dao::RecordsetType::Snapshot);
        int count = 0;
        for (; !rows.isEOF(); rows.moveNext())
            ++count;
        return count;
    };
    bounds = std::vector<results::AnalysisCondition>{{"V", ">=", 2.0}, {"V", "<=", 3.0}};
    view->runCommand(command::modeAnalysis);
    EXPECT_EQ(marked(), (std::vector<int>{0, 1, 1, 0}));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(listed(), 2);
    bounds = std::vector<results::AnalysisCondition>{};
    view->runCommand(command::modeAnalysis);
    EXPECT_EQ(marked(), (std::vector<int>{1, 1, 1, 1}));
    EXPECT_EQ(listed(), 4);
    // Cancelled: the marks went when the table was chosen, no window opens.
    bounds.reset();
    view->runCommand(command::modeAnalysis);
    EXPECT_EQ(marked(), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(opened.size(), 2u);
    // A point table lists its rows and marks nothing.
    table = 7;
    bounds = std::vector<results::AnalysisCondition>{};
    view->runCommand(command::modeAnalysis);
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_EQ(opened.back().m_strTable, "US_OUT");
    EXPECT_EQ(listed(), 1);
    EXPECT_EQ(selectedCount(), 0);
    setModeAnalysisWindow({});
}

// The choosers' tables are tables of the schema model.
TEST(SchemeTableLists, EveryListedTableIsKnownToTheSchema) {
    EXPECT_EQ(inputTableNames().size(), 41u);
    for (const std::string& table : inputTableNames())
        EXPECT_NE(data::findTable("Основная.mdb", table), nullptr) << table;
    EXPECT_EQ(resultTableEntries().size(), 15u);
    for (const ResultTableEntry& entry : resultTableEntries())
        EXPECT_NE(data::findResultTable(entry.table), nullptr) << entry.table;
}

TEST_F(SchemeTableCommands, TheCommandsAreInTheMainWindowsMenus) {
    for (const int id :
         {command::findNodeByName, command::createQuery, command::saveQuery, command::runQueryFile,
          command::queryTables, command::resultTables, command::reportEditor}) {
        QAction* action = frame->action(id);
        ASSERT_NE(action, nullptr) << id;
        EXPECT_TRUE(action->isEnabled()) << id << " " << action->toolTip().toStdString();
    }
    EXPECT_EQ(frame->action(command::findNodeByName)->shortcut(), QKeySequence(QStringLiteral("Ctrl+F")));
}

// The five analysis reports over a RASPAR_OUT holding every column they name:
// each opens under its name, and the computed columns hold what the row gives
// by hand. A table lacking a column a report names opens whole.
TEST_F(SchemeTableCommands, AnalysisReportsOpenOnRasparOut) {
    std::set<std::string> columns;
    for (const AnalysisTable& table : analysisTables()) {
        const std::string sql = table.sql;
        for (std::size_t at = sql.find('['); at != std::string::npos; at = sql.find('[', at + 1))
            columns.insert(sql.substr(at + 1, sql.find(']', at) - at - 1));
    }
    columns.erase("RASPAR_OUT");
    std::string create = "CREATE TABLE [RASPAR_OUT] (";
    for (const std::string& column : columns)
        create += "[" + column + "]" + (column == "nomer" ? " LONG" : " DOUBLE") + ",";
    create.back() = ')';
    try {
        db().execute("DROP TABLE [RASPAR_OUT]");
    } catch (const dao::DaoException&) {
    }
    db().execute(create);
    db().execute("INSERT INTO [RASPAR_OUT] ([nomer], [G], [G_obr], [tP], [tO]) VALUES (1, 10, 9.5, 90, 60)");
    for (const AnalysisTable& table : analysisTables()) {
        answers = {{QDialog::Accepted, QString::fromUtf8(table.name)}};
        opened.clear();
        view->runCommand(command::analysisTables);
        ASSERT_EQ(opened.size(), 1u) << table.name;
        EXPECT_EQ(opened[0].m_strTable, table.name);
        EXPECT_EQ(opened[0].m_strSQL, table.sql);
        dao::Recordset rows(db());
        rows.open(opened[0].m_strSQL, dao::RecordsetType::Snapshot);
        ASSERT_FALSE(rows.isEOF()) << table.name;
        if (const int at = rows.fieldIndex("G_podpitki"); at >= 0)
            EXPECT_DOUBLE_EQ(rows.value(at).toDouble(), 0.5) << table.name; // 10 − 9.5
        if (std::string(table.name) == "Анализ работы системы теплоснабжения")
            EXPECT_DOUBLE_EQ(rows.value("Q_fact_rasch").toDouble(), 0.33); // (10·90 − 9.5·60)/1000
    }
    EXPECT_EQ(choices.back().caption, QStringLiteral("Выберите таблицу анализа работы системы"));
    EXPECT_EQ(choices.back().items.size(), 5);

    // A table with a few columns only: the first report names columns it lacks.
    db().execute("DROP TABLE [RASPAR_OUT]");
    db().execute("CREATE TABLE [RASPAR_OUT] ([nomer] LONG, [G] DOUBLE, [Qgvop_treb] DOUBLE)");
    answers = {{QDialog::Accepted, QStringLiteral("Расчетные параметры")}};
    opened.clear();
    fixture.prompter().expectMessageBox(prompt::Answer::Ok, "Открыта вся таблица RASPAR_OUT");
    view->runCommand(command::analysisTables);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].m_strSQL, "Select * from [RASPAR_OUT]");
    // No table at all: said, nothing opened.
    db().execute("DROP TABLE [RASPAR_OUT]");
    answers = {{QDialog::Accepted, QStringLiteral("Отклонения")}};
    opened.clear();
    fixture.prompter().expectMessageBox(prompt::Answer::Ok, "нет таблицы RASPAR_OUT");
    view->runCommand(command::analysisTables);
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(fixture.prompter().finished()) << fixture.prompter().problems().front();
}

// The temperatures of the heating year that begins in October of begin_year.
TEST_F(SchemeTableCommands, TemperaturesFollowTheSchemesHeatingYear) {
    db().execute("CREATE TABLE [Температуры воздуха и грунта] ([year] LONG, [month] LONG, [tn] DOUBLE)");
    for (const auto& [year, month] :
         {std::pair{2015, 9}, {2015, 10}, {2015, 12}, {2016, 9}, {2016, 10}, {2008, 10}})
        db().execute("INSERT INTO [Температуры воздуха и грунта] ([year], [month]) VALUES (" +
                     std::to_string(year) + ", " + std::to_string(month) + ")");
    // 1 October 2015 as a stored date: 42278 days after 30 December 1899.
    db().execute("UPDATE [Система теплоснабжения] SET [begin_year] = 42278");
    fixture.prompter().expectMessageBox(prompt::Answer::Ok, "с октября 2015 по сентябрь 2016");
    view->runCommand(command::airTemperatures);
    EXPECT_TRUE(fixture.prompter().finished()) << fixture.prompter().problems().front();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].m_strTable, "Температуры воздуха и грунта");
    dao::Recordset rows(db());
    rows.open(opened[0].m_strSQL, dao::RecordsetType::Snapshot);
    std::vector<std::pair<int, int>> months;
    for (; !rows.isEOF(); rows.moveNext())
        months.emplace_back(static_cast<int>(rows.value(0).toDouble()),
                            static_cast<int>(rows.value(1).toDouble()));
    EXPECT_EQ(months, (std::vector<std::pair<int, int>>{{2015, 10}, {2015, 12}, {2016, 9}}));
}

// The masters' commands are in the "Изменение" menu; "Магистрали и мастера"
// gives the sections of a scheme its master; on a scheme without the
// "nach_mag" column it is refused with that reason and no byte changes.
TEST_F(SchemeTableCommands, TheMastersCommandsAreReachedAndAMissingColumnChangesNothing) {
    for (int id : {command::gisSectionMasters, command::gisConsumerDistricts, command::gisMainsMasters,
                   command::gisConsumerList})
        ASSERT_NE(frame->action(id), nullptr) << id;
    ASSERT_TRUE(view->commandEnabled(command::gisMainsMasters));
    db().execute("UPDATE [Расчетная схема] SET [master] = 3 WHERE [kod_rs] = '1'");
    frame->action(command::gisMainsMasters)->trigger();
    {
        dao::Database second;
        second.open(scheme.string());
        dao::Recordset rows(second);
        rows.open("SELECT COUNT(*), MIN([nach_mag]), MAX([nach_mag]) FROM [Участок теплопровода] WHERE "
                  "[kod1] = '1'",
                  dao::RecordsetType::Snapshot);
        EXPECT_GT(rows.value(0).toDouble(), 0.0);
        EXPECT_EQ(rows.value(1).toDouble(), 3.0);
        EXPECT_EQ(rows.value(2).toDouble(), 3.0);
    }
    pelta::testing::dropColumns(db(), "Участок теплопровода", {"nach_mag"});
    const std::string before = fileBytes();
    fixture.prompter().expectMessageBox(prompt::Answer::Ok, "нет поля nach_mag");
    frame->action(command::gisMainsMasters)->trigger();
    EXPECT_TRUE(fixture.prompter().finished()) << fixture.prompter().problems().front();
    EXPECT_EQ(fileBytes(), before);
    // The list of consumers needs additional schemes and a map.
    QString reason;
    EXPECT_FALSE(view->commandEnabled(command::gisConsumerList, &reason));
    EXPECT_FALSE(reason.isEmpty());
    // The import needs the map; the demo's geobase has no city layers, so it says which and writes no file.
    gismap::CDigitalMap* map = view->mapServices().addressMap();
    const bool hasMap = map && map->classifier();
    EXPECT_EQ(view->commandEnabled(command::gisImport), hasMap);
    if (hasMap) {
        const std::filesystem::path target = scheme.parent_path() / "Город.mdb";
        view->setGisCommandPath(QString::fromStdString(target.string()));
        fixture.prompter().expectMessageBox(prompt::Answer::Ok, "Нет слоя");
        frame->action(command::gisImport)->trigger();
        EXPECT_TRUE(fixture.prompter().finished()) << fixture.prompter().problems().front();
        EXPECT_FALSE(std::filesystem::exists(target));
    }
}

// "Обработка" sits in the "Изменение" menu beside the other map commands; it
// needs the map, and on the demo's geobase (no fitting layer) it says which
// layers it missed and leaves the scheme's bytes as they were.
TEST_F(SchemeTableCommands, TheFittingLinkIsReachedAndNamesTheLayersItMissed) {
    QAction* action = frame->action(command::gisLinkArmature);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), QStringLiteral("Обработка"));
    gismap::CDigitalMap* map = view->mapServices().addressMap();
    const bool hasMap = map && map->classifier();
    QString reason;
    EXPECT_EQ(view->commandEnabled(command::gisLinkArmature, &reason), hasMap);
    if (!hasMap) {
        EXPECT_EQ(reason, QStringLiteral("цифровая карта не загружена"));
        return;
    }
    const std::string before = fileBytes();
    fixture.prompter().expectMessageBox(prompt::Answer::Ok, "Нет точечного слоя \"Запорная_арматура\"");
    action->trigger();
    EXPECT_TRUE(fixture.prompter().finished()) << fixture.prompter().problems().front();
    EXPECT_EQ(fileBytes(), before);
}

// With a map holding a shut-off valve at the middle of the demo's longest
// first segment of a section, "Обработка" writes into the valve's record the
// ends of the section the view's hit test finds there, and its end A as the node.
TEST_F(SchemeTableCommands, TheFittingLinkWritesTheSectionUnderAValve) {
    const model::SectionLink* longest = nullptr;
    double length = 0, x = 0, y = 0;
    for (auto& [key, record] : view->graph()->nodes())
        for (model::LinkRef ref : model::linksOf(&record)) {
            const model::SectionLink* link = ref.link;
            // The shape's points run from end A to end B.
            const bool drawn = link->shape.points.size() >= 2;
            const auto& a = drawn ? link->shape.points[0] : link->end[0]->position;
            const auto& b = drawn ? link->shape.points[1] : link->end[1]->position;
            if (ref.end != 0 || a.x == 0 || b.x == 0 || link->end[0]->position.x == 0 ||
                link->end[1]->position.x == 0 || link->hidden)
                continue;
            if (const double d = std::hypot(b.x - a.x, b.y - a.y); d > length)
                length = d, longest = link, x = std::round((a.x + b.x) / 2), y = std::round((a.y + b.y) / 2);
        }
    ASSERT_NE(longest, nullptr);
    const std::filesystem::path folder = scheme.parent_path() / "geo";
    std::filesystem::create_directories(folder);
    const std::vector<std::string> fields{"kod1", "uzel1", "kod2", "uzel2", "kod_UT", "uzel_UT"};
    {
        gismap::CDigitalMap written;
        gismap::testing::loadHandMap(
            written, folder.string(),
            {{"Запорная_арматура", 1, "", fields, "", {{{{x, y}}, {6, "было"}, 0}}}});
    }
    const QString mapPath = QString::fromStdString((folder / "map.mdb").string());
    frame->setMapFilesChooser([&] { return std::optional<QStringList>(QStringList{mapPath}); });
    ASSERT_EQ(frame->loadGeobaseFiles(), 1);
    ASSERT_TRUE(view->commandEnabled(command::gisLinkArmature));
    const std::string before = fileBytes();
    fixture.prompter().expectMessageBox(prompt::Answer::Ok, "Запорная_арматура: объектов 1, записано 1");
    view->runCommand(command::gisLinkArmature);
    EXPECT_TRUE(fixture.prompter().finished()) << fixture.prompter().problems().front();
    EXPECT_EQ(fileBytes(), before);

    dao::Database map;
    map.open((folder / "map.mdb").string());
    dao::Recordset rows(map);
    rows.open("SELECT [kod1], [uzel1], [kod2], [uzel2], [kod_UT], [uzel_UT] FROM [Запорная_арматура]",
              dao::RecordsetType::Snapshot);
    ASSERT_FALSE(rows.isEOF());
    // The view's hit test at its scale may meet another section first near the
    // point: the record names the section it reports.
    const view::ObjectHit hit = view->tools().FindObjectAt(dbaccess::MapPoint{x, y, 0.0});
    ASSERT_TRUE(hit.link);
    const model::NodeKey& a = hit.link.link->end[0]->key;
    const model::NodeKey& b = hit.link.link->end[1]->key;
    const std::vector<std::string> expected{a.kod, a.uzel, b.kod, b.uzel, a.kod, a.uzel};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(rows.value(i).toText(), expected[i]) << fields[i];
}

} // namespace
} // namespace pelta::app
