// The scheme-file commands from the main window's menus on the demo scheme:
// another scheme merged in, the node results saved under a name, a result
// table analysed by bounds, and the element result window the program installs.
#include <gtest/gtest.h>

#include <fstream>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>

#include "app/gui/dialogs/choicedialog.h"
#include "app/gui/exports/exportcommands.h"
#include "app/gui/frame/mainframe.h"
#include "app/gui/frame/mdiclientarea.h"
#include "app/gui/map/geobasemap.h"
#include "app/gui/schemeview/peltaview.h"
#include "app/gui/schemeview/resultwindows.h"
#include "app/gui/schemeview/schemedocument.h"
#include "app/shell/commandtable.h"
#include "dbaccess/dbfile.h"
#include "guifixture.h"
#include "model/networkgraph.h"
#include "model/schememodel.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/dao/sqltext.h"
#include "platform/fs/folders.h"
#include "platform/text/codepage.h"
#include "platform/text/utf8.h"
#include "results/gui/tablewindow.h"
#include "results/tablerecordmodel.h"

namespace pelta::app {
namespace {

class SchemeFileCommands : public ::testing::Test {
protected:
    void SetUp() override { scheme = fixture.demoWithoutItsMap(); }
    void open() {
        frame = fixture.makeFrame();
        ASSERT_TRUE(frame->openDocument(QString::fromStdString(scheme.string())));
        view = qobject_cast<CPeltaView*>(frame->activeSchemeView());
        ASSERT_NE(view, nullptr);
    }
    void trigger(int id) {
        QAction* action = frame->action(id);
        ASSERT_NE(action, nullptr) << id;
        ASSERT_TRUE(action->isEnabled()) << id << " " << action->toolTip().toStdString();
        action->trigger();
        QApplication::processEvents();
    }
    long count(const std::filesystem::path& path, const std::string& table) {
        dao::Database database;
        database.open(path.string());
        dao::Recordset rows(database);
        rows.open("SELECT COUNT(*) FROM [" + table + "]", dao::RecordsetType::Snapshot);
        return static_cast<long>(rows.value(0).toDouble());
    }
    model::ElementRecord* node(const char* kod, const char* uzel) {
        return view->graph()->FindNode(model::makeNodeKey(kod, uzel, model::kCommonPipe));
    }

    testing::GuiFixture fixture;
    std::filesystem::path scheme;
    std::unique_ptr<MainFrame> frame;
    CPeltaView* view = nullptr;
};

// Another file whose codes are "2" merged in: the view then shows both
// networks; the rows of "Узел" are the two files' together.
TEST_F(SchemeFileCommands, MergeAddsTheOtherSchemeToTheShownNetwork) {
    const std::filesystem::path renamed = fixture.folder() / "other.mdb";
    std::filesystem::copy_file(scheme, renamed);
    {
        dao::Database database;
        database.open(renamed.string());
        for (const std::string& table : database.tableNames())
            for (const char* column : {"kod", "kod1", "kod2", "kod_p", "kod_rs"}) {
                dao::Recordset fields(database);
                fields.open("SELECT * FROM [" + table + "] WHERE 1 = 0", dao::RecordsetType::Snapshot);
                if (fields.fieldIndex(column) >= 0)
                    database.execute("UPDATE [" + table + "] SET [" + column + "] = '2' WHERE [" + column +
                                     "] = '1'");
            }
    }
    const long nodesHere = count(scheme, "Узел");
    const long nodesThere = count(renamed, "Узел");
    open();
    const std::size_t shownBefore = view->graph()->nodes().size();
    ASSERT_NE(node("1", "ТК11"), nullptr);
    ASSERT_EQ(node("2", "ТК11"), nullptr);
    view->setMergeFileChooser([&] { return QStringList{QString::fromStdString(renamed.string())}; });
    fixture.prompter().expectMessageBox(prompt::Answer::Yes, "Объединить файлы?");
    // Tables keyed by their own first field ("Система теплоснабжения" by nomer_sys) keep
    // the rows of this file: the other's rows of the same key are told in one list.
    fixture.prompter().expectMessageBox(prompt::Answer::Ok, "Ошибка 2 :\nСистема теплоснабжения");
    trigger(command::mergeSchemes);
    EXPECT_TRUE(fixture.prompter().finished()) << fixture.prompter().problems().front();
    EXPECT_EQ(count(scheme, "Узел"), nodesHere + nodesThere);
    ASSERT_NE(view->graph(), nullptr);
    EXPECT_NE(node("2", "ТК11"), nullptr);
    EXPECT_NE(node("1", "ТК11"), nullptr);
    EXPECT_EQ(view->graph()->nodes().size(), 2 * shownBefore);
}

// The scheme's geobase closes its layer tables for the merge and is opened
// again on the reopened file: its layer reads its object afterwards.
TEST_F(SchemeFileCommands, MergeReopensTheSchemeGeobase) {
    // The demo scheme with its codes "1" made "2", as in the test above.
    const std::filesystem::path other = fixture.folder() / "other.mdb";
    std::filesystem::copy_file(scheme, other);
    {
        dao::Database database;
        database.open(other.string());
        for (const std::string& table : database.tableNames())
            for (const char* column : {"kod", "kod1", "kod2", "kod_p", "kod_rs"}) {
                dao::Recordset fields(database);
                fields.open("SELECT * FROM [" + table + "] WHERE 1 = 0", dao::RecordsetType::Snapshot);
                if (fields.fieldIndex(column) >= 0)
                    database.execute("UPDATE [" + table + "] SET [" + column + "] = '2' WHERE [" + column +
                                     "] = '1'");
            }
    }
    {
        dao::Database database;
        database.open(scheme.string());
        dao::TableDef buildings("Здания");
        buildings.addField(dao::FieldDef::counter("ID"));
        buildings.addField(dao::FieldDef::memo("COORD"));
        for (const char* column : {"EMinX", "EMinY", "EMaxX", "EMaxY"})
            buildings.addField(column, dao::DataType::Long);
        buildings.addIndex(dao::IndexDef::primaryKey("ID"));
        database.createTable(buildings);
        database.execute("INSERT INTO [Здания] ([COORD], [EMinX], [EMinY], [EMaxX], [EMaxY]) "
                         "VALUES ('100 200 300 400 ', 100, 200, 300, 400)");
    }
    const std::filesystem::path data = fs::userDataFolder("pelta");
    std::filesystem::create_directories(data);
    {
        std::ofstream kls(data / "geo.kls", std::ios::binary);
        kls << text::fromUtf8(text::CodePage::Cp1251, "WIN32\n*,3,1,255,0,1,0,0,\"Здания\",\"\",\"\",0\n");
    }
    open();
    SchemeGeobase* before = SchemeGeobase::of(view);
    ASSERT_NE(before, nullptr);
    ASSERT_TRUE(before->map.OpenLayer("Здания")) << before->map.lastError();
    ASSERT_EQ(before->map.GetObjectCount(), 1);
    view->setMergeFileChooser([&] { return QStringList{QString::fromStdString(other.string())}; });
    fixture.prompter().expectMessageBox(prompt::Answer::Yes, "Объединить файлы?");
    fixture.prompter().expectMessageBox(prompt::Answer::Ok, "Ошибка 2 :\nСистема теплоснабжения");
    trigger(command::mergeSchemes);
    EXPECT_TRUE(fixture.prompter().finished()) << fixture.prompter().problems().front();
    SchemeGeobase* after = SchemeGeobase::of(view);
    ASSERT_NE(after, nullptr);
    ASSERT_TRUE(after->map.loaded());
    ASSERT_TRUE(after->map.OpenLayer("Здания")) << after->map.lastError();
    ASSERT_EQ(after->map.GetObjectCount(), 1);
    dbaccess::MapShape shape;
    ASSERT_TRUE(after->map.GetObjectShape(1, shape));
    // "100 200 300 400 " is (100, -200), (300, -400) in scheme units.
    ASSERT_EQ(shape.points.size(), 2u);
    EXPECT_DOUBLE_EQ(shape.points[0].x, 100);
    EXPECT_DOUBLE_EQ(shape.points[0].y, -200);
    EXPECT_DOUBLE_EQ(shape.points[1].x, 300);
    EXPECT_DOUBLE_EQ(shape.points[1].y, -400);
}

// No to "Объединить файлы?" and a cancelled file dialog leave the file as it was.
TEST_F(SchemeFileCommands, MergeAnsweredNoChangesNothing) {
    const long nodes = count(scheme, "Узел");
    open();
    view->setMergeFileChooser([&] { return QStringList{QString::fromStdString(scheme.string())}; });
    fixture.prompter().expectMessageBox(prompt::Answer::No, "Объединить файлы?");
    trigger(command::mergeSchemes);
    view->setMergeFileChooser([] { return QStringList{}; });
    trigger(command::mergeSchemes);
    EXPECT_TRUE(fixture.prompter().finished());
    EXPECT_EQ(count(scheme, "Узел"), nodes);
}

// "Сохранить расчет...": the node results copied under the name typed.
TEST_F(SchemeFileCommands, SaveResultCopiesTheNodeResultsUnderTheName) {
    {
        dao::Database database;
        database.open(scheme.string());
        database.execute("CREATE TABLE [US_OUT] ([nomer] INTEGER, [kod] TEXT, [uzel] TEXT, [H] DOUBLE)");
        database.execute("INSERT INTO [US_OUT] VALUES (1, '1', 'ТК11', 71.5), (2, '1', 'ТК10', 64.25)");
    }
    open();
    fixture.prompter().expectText(std::string("Зима"), "Введите название результата расчета режима");
    trigger(command::saveResult);
    EXPECT_TRUE(fixture.prompter().finished()) << fixture.prompter().problems().front();
    EXPECT_EQ(count(scheme, "US_OUT_Зима"), 2);
}

// The typed name becomes a table name: names with quotes are kept exactly;
// empty names, control characters, the characters no table name may hold
// ([ ] ! `) and over-long names are refused
// with nothing written; an existing table (in any case) is replaced only
// after the user agrees, and then holds US_OUT's rows.
TEST_F(SchemeFileCommands, SaveResultChecksTheNameAndAsksBeforeReplacing) {
    {
        dao::Database database;
        database.open(scheme.string());
        database.execute("CREATE TABLE [US_OUT] ([nomer] INTEGER, [kod] TEXT, [uzel] TEXT, [H] DOUBLE)");
        database.execute("INSERT INTO [US_OUT] VALUES (1, '1', 'ТК11', 71.5), (2, '1', 'ТК10', 64.25), "
                         "(3, '1', 'ТК12', 60.0)");
        database.execute("CREATE TABLE [US_OUT_ЛЕТО] ([nomer] INTEGER, [H] DOUBLE)");
        database.execute("INSERT INTO [US_OUT_ЛЕТО] VALUES (1, 1.0)");
    }
    open();
    const std::vector<std::string> before = [&] {
        dao::Database database;
        database.open(scheme.string());
        return database.tableNames();
    }();
    // "US_OUT_" is 7 characters: 57 more make 64, 58 more are one too many.
    std::string longest, tooLong;
    for (int i = 0; i < 57; ++i)
        longest += "Ж";
    tooLong = longest + "Ж";
    const struct {
        std::string name;
        const char* refusal;
    } refused[] = {{"", "не задано"},
                   {"   ", "не задано"},
                   {"Зима\n2024", "управляющий символ"},
                   {"Зима\t", "управляющий символ"},
                   {std::string("a\x7f"), "управляющий символ"},
                   {"Зима [2024]", "[ ] ! `"},
                   {"Зима!", "[ ] ! `"},
                   {tooLong, "длиннее 64"}};
    for (const auto& item : refused) {
        fixture.prompter().expectText(item.name, "Введите название результата расчета режима");
        fixture.prompter().expectMessageBox(prompt::Answer::Ok, item.refusal);
        trigger(command::saveResult);
        EXPECT_TRUE(fixture.prompter().finished())
            << item.name << ": " << fixture.prompter().problems().front();
    }
    {
        dao::Database database;
        database.open(scheme.string());
        EXPECT_EQ(database.tableNames(), before);
    }
    for (const std::string& name : {std::string("Зима 2024"), std::string("O'Neil \"x\" 2024"), longest}) {
        fixture.prompter().expectText(name, "Введите название результата расчета режима");
        trigger(command::saveResult);
        EXPECT_TRUE(fixture.prompter().finished()) << name << ": " << fixture.prompter().problems().front();
        dao::Database database;
        database.open(scheme.string());
        EXPECT_TRUE(database.tableExists("US_OUT_" + name)) << name;
        dao::SqlText rowCount("SELECT COUNT(*) FROM ");
        rowCount.table("US_OUT_" + name);
        dao::Recordset rows(database);
        rows.open(rowCount, dao::RecordsetType::Snapshot);
        EXPECT_EQ(rows.value(0).toDouble(), 3.0) << name;
    }
    // "лето" meets "US_OUT_ЛЕТО": "No" keeps the old table and its one row...
    fixture.prompter().expectText(std::string("лето"), "Введите название результата расчета режима");
    fixture.prompter().expectMessageBox(prompt::Answer::No, "US_OUT_ЛЕТО");
    trigger(command::saveResult);
    EXPECT_TRUE(fixture.prompter().finished()) << fixture.prompter().problems().front();
    EXPECT_EQ(count(scheme, "US_OUT_ЛЕТО"), 1);
    // ...and "Yes" puts US_OUT's three rows under the name as typed, the old spelling gone.
    fixture.prompter().expectText(std::string("лето"), "Введите название результата расчета режима");
    fixture.prompter().expectMessageBox(prompt::Answer::Yes, "US_OUT_ЛЕТО");
    trigger(command::saveResult);
    EXPECT_TRUE(fixture.prompter().finished()) << fixture.prompter().problems().front();
    dao::Database database;
    database.open(scheme.string());
    std::vector<std::string> summer;
    for (const std::string& table : database.tableNames())
        if (text::equalNoCase(table, "US_OUT_лето"))
            summer.push_back(table);
    EXPECT_EQ(summer, std::vector<std::string>{"US_OUT_лето"});
    database.close();
    EXPECT_EQ(count(scheme, "US_OUT_лето"), 3);
}

// "Таблицы Excel...": the lists of the "Excel" folder of the user's data
// folder when it has one, else of the program folder; a folder without lists
// says "Нет данных" and shows no chooser. The current folder stays.
TEST_F(SchemeFileCommands, ExcelTablesOfferTheListsOfTheUsersExcelFolderFirst) {
    open();
    const std::filesystem::path program = fixture.folder() / "program";
    std::filesystem::create_directories(program / "Excel");
    std::ofstream(program / "Excel" / "Программа.lst") << "";
    const std::filesystem::path own = fs::userDataFolder("pelta") / "Excel";
    // The lists the chooser was given, when it showed; it is then cancelled.
    const auto offered = [&]() -> std::optional<QStringList> {
        auto items = std::make_shared<std::optional<QStringList>>();
        QTimer::singleShot(0, [items] {
            auto* dialog = qobject_cast<ChoiceDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            QStringList lines;
            for (const std::string& item : dialog->items().items())
                lines << QString::fromStdString(item);
            *items = lines;
            dialog->reject();
        });
        const QString before = QDir::currentPath();
        exportExcelTablesCommand(*view, program, fixture.prompter(), frame.get());
        QApplication::processEvents();
        EXPECT_EQ(QDir::currentPath(), before);
        return *items;
    };
    // Only the program's folder: its list.
    EXPECT_EQ(offered(), QStringList{"Программа"});
    // The user's folder, even empty, comes first: nothing to offer.
    std::filesystem::create_directories(own);
    fixture.prompter().expectMessageBox(prompt::Answer::Ok, "Нет данных");
    EXPECT_EQ(offered(), std::nullopt);
    EXPECT_TRUE(fixture.prompter().finished()) << fixture.prompter().problems().front();
    std::ofstream(own / "Своя.lst") << "";
    EXPECT_EQ(offered(), QStringList{"Своя"});
}

// "Анализ...": the chosen table's rows within the bounds are listed in a
// table window and their sections marked; marks of before go.
TEST_F(SchemeFileCommands, AnalysisListsTheRowsAndMarksTheirSections) {
    {
        dao::Database database;
        database.open(scheme.string());
        database.execute("CREATE TABLE [UT_OUT] ([nomer] INTEGER, [kod1] TEXT, [uzel1] TEXT, [pr1] TEXT, "
                         "[kod2] TEXT, [uzel2] TEXT, [pr2] TEXT, [V] DOUBLE)");
        // The first row's ends carry the supply letter, the nodes have a blank kind.
        database.execute("INSERT INTO [UT_OUT] VALUES (1, '1', 'ИСТ1-З', 'П', '1', 'ТК11', 'П', 2.5), "
                         "(2, '1', 'ИСТ2', ' ', '1', 'ИСТ2-Н', ' ', 0.5)");
    }
    std::vector<std::string> asked;
    setModeAnalysisWindow(
        [&](QWidget*, dbaccess::CDbFile&, const std::string& caption,
            const std::string& table) -> std::optional<std::vector<results::AnalysisCondition>> {
            asked = {caption, table};
            return std::vector<results::AnalysisCondition>{{"V", ">=", 1.0}};
        });
    open();
    model::ElementRecord* earlier = node("1", "ТК10");
    ASSERT_NE(earlier, nullptr);
    earlier->selected = 1;
    view->setAnalysisTableChooser([] { return std::optional<std::size_t>(0); });
    trigger(command::modeAnalysis);
    setModeAnalysisWindow({});
    EXPECT_EQ(asked, (std::vector<std::string>{"Участки теплопроводов", "UT_OUT"}));
    model::ElementRecord* source = node("1", "ИСТ1-З");
    model::ElementRecord* chamber = node("1", "ТК11");
    ASSERT_TRUE(source && chamber);
    EXPECT_TRUE(source->selected && chamber->selected);
    EXPECT_TRUE(model::CNetworkGraph::findLink(source, chamber).link->selected);
    const model::LinkRef below = model::CNetworkGraph::findLink(node("1", "ИСТ2"), node("1", "ИСТ2-Н"));
    ASSERT_TRUE(below);
    EXPECT_FALSE(below.link->selected);
    EXPECT_FALSE(earlier->selected);
    // The table window lists the one row within the bounds.
    results::TableWindow* listed = nullptr;
    for (QMdiSubWindow* sub : frame->mdiArea()->subWindowList())
        if (auto* window = qobject_cast<results::TableWindow*>(sub->widget()))
            listed = window;
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(listed->tableName(), "UT_OUT");
    EXPECT_EQ(listed->model(0)->rowCount(), 1);
}

// The result tool's window is the one the program installs, on the row keys of the element.
TEST_F(SchemeFileCommands, TheInstalledResultWindowGetsTheElementRows) {
    struct Shown {
        std::string caption, table;
        int first = 0, second = 0;
        bool cursorOnTable = false;
    } shown;
    setObjectResultWindow([&](QWidget*, dbaccess::CDbFile& cursor, const std::string& caption,
                              const std::string& table, int first, int second) {
        shown = {caption, table, first, second, cursor.IsOpen()};
    });
    {
        dao::Database database;
        database.open(scheme.string());
        database.execute("CREATE TABLE [US_OUT] ([nomer] INTEGER, [kod] TEXT, [uzel] TEXT, [pr] TEXT)");
    }
    open();
    model::ElementRecord* chamber = node("1", "ТК11");
    ASSERT_NE(chamber, nullptr);
    chamber->headRowSupply = 7;
    chamber->headRowReturn = 8;
    chamber->nodeClass = 0;
    view->ShowObjectResult({chamber->position.x, chamber->position.y});
    EXPECT_EQ(shown.caption, "Узел");
    EXPECT_EQ(shown.table, "US_OUT");
    EXPECT_EQ(shown.first, 7);
    EXPECT_EQ(shown.second, 8);
    EXPECT_TRUE(shown.cursorOnTable);
    setObjectResultWindow({});
}

} // namespace
} // namespace pelta::app
