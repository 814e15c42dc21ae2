/*
 * Exercises the explorer sheet's pages and the calculation runs started from the main frame. The
 * sheet tests call page methods directly, with a view that logs requests as strings and a
 * classifier that keeps its layers in memory, then compare the log, whose order matters. The frame
 * tests open a copy of a demo database, trigger a command and pump the event loop until the run
 * ends. Whatever answers a modal dialog or message box has to be set up before the command is
 * triggered, because the trigger does not return while the dialog is open.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QRadioButton>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <cstring>

#include "app/gui/frame/dockingbar.h"
#include "app/gui/frame/explorersheet.h"
#include "app/runs/actuallosssettingsdialog.h"
#include "app/runs/calcsettingsdialogs.h"
#include "app/runs/protocolbar.h"
#include "app/shell/commandtable.h"
#include "dbaccess/appservices.h"
#include "guifixture.h"
#include "platform/dao/database.h"
#include "platform/dao/workspace.h"
#include "platform/fs/tempfolder.h"
#include "platform/prompt/scriptedprompter.h"

namespace pelta::app {
namespace {

// Records what the pages ask of the scheme view.
class RecordingView : public ExplorerViewServices {
public:
    std::vector<std::string> calls;
    // The answer given to rights questions; a test sets it to false to play a user who may not
    // change the table.
    bool right = true;
    bool hasTableRight(const std::string& table) override {
        // The question itself goes into the log, so it takes up an index in calls ahead of the
        // actions that follow it.
        calls.push_back("right " + table);
        return right;
    }
    void markModified() override { calls.push_back("modified"); }
    void redraw() override { calls.push_back("redraw"); }
    void markNodesByCode(const QString& code, int state) override {
        calls.push_back("mark " + code.toStdString() + " " + std::to_string(state));
    }
    void showNodeByName(const QString& name) override { calls.push_back("show " + name.toStdString()); }
    void setActiveScheme(const QString& title) override { calls.push_back("active " + title.toStdString()); }
    void ensurePointVisible(double x, double y) override {
        // The casts drop the fraction towards zero, so 1250.7 is logged as 1250, and they keep the
        // decimals std::to_string adds to a double out of the expected strings.
        calls.push_back("point " + std::to_string(static_cast<int>(x)) + " " +
                        std::to_string(static_cast<int>(y)));
    }
    void setPickTool(MapLayerEntry& layer) override { calls.push_back("pick " + layer.name); }
    void openGeobaseTable(MapLayerEntry& layer) override { calls.push_back("table " + layer.name); }
    void deleteLayerObject(MapLayerEntry& layer) override { calls.push_back("delete " + layer.name); }
    void createMapLayer(const QString& name) override { calls.push_back("create " + name.toStdString()); }
    bool editLayerStyle(MapLayerEntry& layer) override {
        calls.push_back("style " + layer.name);
        return true;
    }
    void message(const QString& text) override { calls.push_back("message " + text.toStdString()); }
};

// Serves layers from a plain vector and hands out pointers into it. Fill entries before giving the
// classifier to a page: growing or reassigning the vector afterwards would leave those pointers
// dangling.
class StandInClassifier : public LayerClassifier {
public:
    std::vector<MapLayerEntry> entries;
    // Counts the save requests; nothing is stored anywhere.
    int saves = 0;
    // Not owned. It stays null in the tests that need no layer data; otherwise the test's own
    // database must outlive its use here.
    dao::Database* database = nullptr;
    std::vector<MapLayerEntry*> layers() override {
        std::vector<MapLayerEntry*> all;
        // The loop variable has to be a reference: with a copy, every pointer would lead to a loop
        // local that is already gone.
        for (MapLayerEntry& entry : entries)
            all.push_back(&entry);
        return all;
    }
    MapLayerEntry* findLayer(const std::string& name) override {
        // Names are compared exactly, case included, and with duplicates the first entry wins.
        for (MapLayerEntry& entry : entries)
            if (entry.name == name)
                return &entry;
        return nullptr;
    }
    void save() override { ++saves; }
    // Every layer shares the one database, whichever entry is asked about.
    dao::Database* layerDatabase(MapLayerEntry&) override { return database; }
};

// The order of the members matters. They are built from top to bottom, so the application exists
// before the first widget, and destroyed from bottom to top, so the sheet goes while the view it
// asks for is still alive.
class ExplorerTest : public ::testing::Test {
protected:
    // The comma expression runs testing::application() for its effect and stores true; the flag
    // only gives that call a place ahead of the sheet.
    bool applicationMade = (testing::application(), true);
    RecordingView view;
    // The sheet receives a function rather than a pointer, and gets the view by calling it.
    ExplorerSheet sheet{[this]() -> ExplorerViewServices* { return &view; }};

    QStringList tabs() const {
        QStringList captions;
        for (int i = 0; i < sheet.tabs()->count(); ++i)
            captions << sheet.tabs()->tabText(i);
        return captions;
    }
};

TEST_F(ExplorerTest, ShowTabRebuildsTheTabsInPageOrder) {
    EXPECT_EQ(tabs(), (QStringList{"Геобаза", "Схема", "Адрес", "Жилые комплексы"}));
    // Makes the page about to be hidden the current one, so that the check of currentWidget below
    // shows the selection moving to the first page left.
    sheet.tabs()->setCurrentIndex(0);
    // The argument is a fixed page number from 0 to 3, not a tab position: page 0 stays the
    // geobase page even while it has no tab.
    EXPECT_EQ(sheet.ShowTab(0, false), 1);
    EXPECT_EQ(tabs(), (QStringList{"Схема", "Адрес", "Жилые комплексы"}));
    EXPECT_EQ(sheet.tabs()->currentWidget(), sheet.schemePage());
    EXPECT_EQ(sheet.ShowTab(0, false), 0); // already so: the request
    // Page 1 is shown already, and the result is the requested flag. A result of 1 therefore does
    // not prove that anything changed.
    EXPECT_EQ(sheet.ShowTab(1, true), 1);
    // 4 and -1 lie outside the four pages: the result is 0 even when showing is requested, and the
    // three tabs stay.
    EXPECT_EQ(sheet.ShowTab(4, false), 0);
    EXPECT_EQ(sheet.ShowTab(-1, true), 0);
    EXPECT_EQ(tabs().size(), 3);
    // A page shown again returns to its own place at the front; it is not appended after the
    // others.
    EXPECT_EQ(sheet.ShowTab(0, true), 1);
    EXPECT_EQ(tabs().front(), "Геобаза");
    for (int page = 0; page < 4; ++page)
        sheet.ShowTab(page, false);
    EXPECT_EQ(sheet.tabs()->count(), 0);
}

TEST_F(ExplorerTest, SwitchingAGroupOffSwitchesEveryLayerAndSavesOncePerLayer) {
    StandInClassifier classifier;
    // The last layer starts switched off. Clicking the group must leave it off, which a plain
    // toggle of each layer would not do.
    classifier.entries = {{"Здания", "", true, 3}, {"Дороги", "", true, 2}, {"Опоры", "", false, 1}};
    GeobaseLayersPage* page = sheet.geobasePage();
    page->SetClassifier(&classifier);
    QTreeWidgetItem* group = findOrInsertTreeChild(page->tree(), nullptr, ImageOn, QStringLiteral("Город"));
    for (MapLayerEntry* layer : classifier.layers())
        page->addLayerItem(group, *layer);
    EXPECT_EQ(findTreeChild(page->tree(), group, QStringLiteral("Дороги")), group->child(1));
    EXPECT_EQ(findTreeChild(page->tree(), group, QStringLiteral("дороги")), nullptr);
    // The caption alone decides: the existing group comes back although a different image is asked
    // for, so no second group appears.
    EXPECT_EQ(findOrInsertTreeChild(page->tree(), nullptr, ImageOff, QStringLiteral("Город")), group);
    group->setExpanded(true);
    testing::savePicture(sheet, "explorer-geobase");

    page->iconClicked(group);
    EXPECT_EQ(treeItemImage(group), ImageOff);
    for (const MapLayerEntry& entry : classifier.entries)
        EXPECT_FALSE(entry.visible) << entry.name;
    // Three saves for three layers: the one that was off already is saved too.
    EXPECT_EQ(classifier.saves, 3);
    // A click on a single layer does toggle it, here from off to on.
    page->iconClicked(group->child(2));
    EXPECT_TRUE(classifier.entries[2].visible);
    EXPECT_EQ(treeItemImage(group->child(2)), ImageOn);
}

TEST_F(ExplorerTest, LayerMenuCommands) {
    StandInClassifier classifier;
    classifier.entries = {{"Колодцы", "", true, 1, "", "Колодцы"}};
    GeobaseLayersPage* page = sheet.geobasePage();
    page->SetClassifier(&classifier);
    QTreeWidgetItem* group = findOrInsertTreeChild(page->tree(), nullptr, ImageOn, QStringLiteral("Сети"));
    QTreeWidgetItem* item = page->addLayerItem(group, classifier.entries[0]);
    // runCommand takes only a command id, so the test asks for an item's menu just before running
    // a command from it, as a user would.
    EXPECT_EQ(page->menuCommands(item), (std::vector<int>{15291, 15346, 15347, 15350}));
    page->runCommand(15291);
    // Entry 0 is left unchecked. What counts is that the hint comes before the tool is set.
    EXPECT_EQ(view.calls.at(1), "message Начинайте создавать Колодцы");
    EXPECT_EQ(view.calls.at(2), "pick Колодцы");
    EXPECT_EQ(page->menuCommands(group), (std::vector<int>{15349}));
    view.calls.clear();
    page->runCommand(15349);
    // The new layer is requested under the name of the group's layer, not under the group's
    // caption "Сети".
    EXPECT_EQ(view.calls, (std::vector<std::string>{"create Колодцы"}));
    view.right = false;
    EXPECT_TRUE(page->menuCommands(item).empty());
}

TEST_F(ExplorerTest, SchemeItemStatesCycleAndMarkLeaves) {
    SchemeTreePage* page = sheet.schemePage();
    QTreeWidgetItem* scheme =
        insertTreeItemSelected(page->tree(), QStringLiteral("Схема 1"), ImageOn, ImageOn, nullptr);
    page->setState(scheme, 0);
    QTreeWidgetItem* code = new QTreeWidgetItem(scheme, {QStringLiteral("ТК")});
    page->setState(code, 2);
    // Neither setting states nor adding a child may take the selection away from the scheme
    // inserted as selected.
    EXPECT_EQ(page->tree()->currentItem(), scheme);
    // States 0 and 1 swap on each click, while 2 is left for 1 and is not reached again by
    // clicking.
    page->iconClicked(code); // 2 goes to 1
    EXPECT_EQ(page->state(code), 1);
    EXPECT_EQ(treeItemImage(code), ImageOff);
    page->iconClicked(code);
    EXPECT_EQ(page->state(code), 0);
    // Each click sends the new state first and then a single redraw.
    EXPECT_EQ(view.calls, (std::vector<std::string>{"mark ТК 1", "redraw", "mark ТК 0", "redraw"}));
    view.calls.clear();
    page->iconClicked(scheme); // 0 goes to 1 for the scheme and its code
    EXPECT_EQ(page->state(code), 1);
    // Only the leaf is marked in the view; the scheme's own change sends no mark, and one redraw
    // covers both items.
    EXPECT_EQ(view.calls, (std::vector<std::string>{"mark ТК 1", "redraw"}));
    view.calls.clear();
    page->labelClicked(code);
    page->makeActive(scheme);
    EXPECT_EQ(view.calls, (std::vector<std::string>{"show ТК", "active Схема 1", "modified"}));
}

// A shapefile point record: type 1, x and y in metres.
std::vector<std::uint8_t> pointRecord(double x, double y) {
    // 4 bytes of type and two doubles of 8 bytes make 20. The doubles start at offsets 4 and 12,
    // which need not be aligned for a double, hence memcpy instead of a cast pointer.
    std::vector<std::uint8_t> bytes(20, 0);
    const std::int32_t type = 1;
    std::memcpy(bytes.data(), &type, 4);
    std::memcpy(bytes.data() + 4, &x, 8);
    std::memcpy(bytes.data() + 12, &y, 8);
    return bytes;
}

TEST_F(ExplorerTest, ComplexSearchListsNamesAndBringsTheFirstPointIntoView) {
    // Declared first so that it is destroyed last, after the database has let go of its file.
    fs::TempFolder folder("pelta-complexes");
    const std::string path = (folder.path() / "geo.mdb").string();
    dao::Database::createDatabase(path);
    dao::Workspace workspace;
    dao::Database database(workspace);
    database.open(path);
    database.execute(
        "CREATE TABLE [Жилые_комплексы] ([ID] LONG, [Название_ЖК] TEXT(50), [SHAPE] LONGBINARY)");
    // The rows cover a name with quotes, an empty name, a repeated name with another point, and a
    // name without a shape.
    const std::vector<std::pair<std::string, std::vector<std::uint8_t>>> rows = {
        {"Солнечный", pointRecord(12.5, 40)},
        {"Дом на 'Набережной'", pointRecord(1, 2)},
        {"", pointRecord(0, 0)},
        {"Солнечный", pointRecord(99, 99)},
        {"Без точки", {}},
    };
    int id = 1;
    // Names and shapes travel as parameters, so the quotes in a name need no escaping and the
    // shape stays binary.
    for (const auto& [name, shape] : rows)
        database.execute("INSERT INTO [Жилые_комплексы] ([ID], [Название_ЖК], [SHAPE]) VALUES (?, ?, ?)",
                         {dao::Variant(id++), dao::Variant(name), dao::Variant::binary(shape)});

    StandInClassifier classifier;
    classifier.entries = {{"Жилые_комплексы", "", true, 3, path, "Жилые_комплексы"}};
    classifier.database = &database;
    ComplexSearchPage* page = sheet.complexPage();
    page->SetMap(&classifier);
    EXPECT_TRUE(page->filled());
    QStringList names;
    for (int row = 0; row < page->list()->count(); ++row)
        names << page->list()->item(row)->text();
    // Five rows give three names: the empty one is left out, the repeated one appears once, and
    // the rest are sorted. A missing point does not keep a name off the list.
    EXPECT_EQ(names, (QStringList{"Без точки", "Дом на 'Набережной'", "Солнечный"}));
    sheet.tabs()->setCurrentWidget(page);
    testing::savePicture(sheet, "explorer-complexes");

    EXPECT_TRUE(page->choose(QStringLiteral("Дом на 'Набережной'")));
    EXPECT_TRUE(page->choose(QStringLiteral("Солнечный")));
    // View coordinates are the stored ones times 100 with y negated: (12.5, 40) becomes (1250,
    // -4000). For the repeated name the first record counts; the second would have given 9900 and
    // -9900.
    EXPECT_EQ(view.calls, (std::vector<std::string>{"point 100 -200", "point 1250 -4000"}));
    view.calls.clear();
    // No record, no point, or a name made to look like SQL: the view stays where it is.
    EXPECT_FALSE(page->choose(QStringLiteral("Нет такого")));
    EXPECT_FALSE(page->choose(QStringLiteral("Без точки")));
    EXPECT_FALSE(page->choose(QStringLiteral("x' OR '1'='1")));
    EXPECT_TRUE(view.calls.empty());
}

TEST(ExplorerInFrame, TheBarKeepsItsNameAndShowsTheSchemePageAlone) {
    testing::GuiFixture fixture;
    auto frame = fixture.makeFrame();
    ASSERT_NE(frame->findChild<DockingBar*>("ExplorerBar"), nullptr);
    ExplorerSheet* sheet = frame->explorer();
    ASSERT_NE(sheet, nullptr);
    // In the frame only the scheme page has a tab, whereas a sheet built on its own starts with
    // four.
    EXPECT_EQ(sheet->tabs()->count(), 1);
    EXPECT_EQ(sheet->tabs()->tabText(0), "Схема");
    EXPECT_TRUE(frame->openDocument(QString::fromStdString(fixture.copyOfBuilt("demo.mdb").string())));
    EXPECT_EQ(sheet->schemePage()->tree()->topLevelItemCount(), 1);
    frame->explorerBar()->show();
    testing::savePicture(*sheet, "explorer-in-frame");
}

TEST(RunsFromTheFrame, AnActualLossRunThatFailsSaysSoAndWritesNoWorkbook) {
    testing::GuiFixture fixture;
    const std::string path = fixture.copyOfBuilt("demo.mdb").string();
    {
        // A source without its operating schedule: trelk refuses the run.
        dao::Database scheme;
        // The enclosing block closes this connection before the frame opens the same file.
        scheme.open(path);
        scheme.execute("INSERT INTO [Источник тепла] (kod_ist) VALUES ('77')");
    }
    auto frame = fixture.makeFrame();
    ASSERT_TRUE(frame->openDocument(QString::fromStdString(path)));
    // A zero timer fires once an event loop runs, which here is the dialog's own loop inside
    // trigger(). Queued after trigger(), it would come too late to answer the dialog.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<ActualLossSettingsDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->sourceList()->setCurrentIndex(dialog->sourceList()->findText("77"));
        dialog->accept();
    });
    fixture.prompter().expectMessageBox(prompt::Answer::Ok, "Расчет тепловых потерь не производится");
    testing::UrlCatcher catcher;
    // File links go to the catcher instead of the desktop. The handler is removed further down,
    // before the local catcher is destroyed.
    QDesktopServices::setUrlHandler("file", &catcher, "open");
    frame->action(command::actualLossRun)->trigger();
    // The run reports through the event loop, so waiting must process events. 400 rounds with a 25
    // ms sleep allow at least 10 seconds, and more when events take up their 50 ms share.
    for (int i = 0; i < 400 && frame->protocolView()->isRunning(); ++i) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(25);
    }
    QApplication::processEvents();
    QDesktopServices::unsetUrlHandler("file");
    // Positions 1 and 2 hold -f and the scheme, so the two arguments from position 3 are the loss
    // option and its source.
    EXPECT_EQ(frame->lastRunRequest().arguments.mid(3, 2), (QStringList{"-poteri", "77"}));
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list of problems after a success.
    EXPECT_TRUE(fixture.prompter().finished()) << fixture.prompter().problems().front();
    EXPECT_TRUE(catcher.urls.isEmpty());
}

} // namespace
} // namespace pelta::app

namespace pelta::app {
namespace {

TEST(RunsFromTheFrame, PlannedRunStartsTrelkInTheProtocolBar) {
    testing::GuiFixture fixture;
    auto frame = fixture.makeFrame();
    const QString scheme = QString::fromStdString(fixture.copyOfBuilt("demo.mdb").string());
    ASSERT_TRUE(frame->openDocument(scheme));
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<PlannedCalcSettingsDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->accept();
    });
    frame->action(command::plannedRun)->trigger();
    EXPECT_FALSE(frame->protocolBar()->isHidden());
    for (int i = 0; i < 400 && frame->protocolView()->isRunning(); ++i) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(25);
    }
    QApplication::processEvents();
    // The protocol is read below, so a run that is still going ends the test here instead of being
    // judged by half its text.
    ASSERT_FALSE(frame->protocolView()->isRunning());
    // The engine echoes the file it was given after -f.
    EXPECT_TRUE(frame->protocolView()->text().contains(QStringLiteral("Обрабатывается файл")))
        << frame->protocolView()->text().toStdString();
    EXPECT_TRUE(QFileInfo::exists(ProtocolFile::pathForDocument(scheme)));
    // The dialog was accepted untouched; accepting it is enough to put this value into the
    // profile.
    EXPECT_EQ(fixture.profile().getString("Settings", "Tn"), "-32");
}

TEST(RunsFromTheFrame, AProtectedSchemeHandsItsSessionPasswordToTrelk) {
    testing::GuiFixture fixture;
    const std::string path = fixture.copyOfBuilt("demo.mdb").string();
    {
        dao::Database scheme;
        scheme.open(path);
        // The first argument is the old password, empty for the demo copy.
        scheme.newPassword("", "тайна");
    }
    auto script =
        std::make_unique<prompt::ScriptedPrompter>([](const std::string& p) { ADD_FAILURE() << p; });
    // Expectations go in before the script is moved into the scope below, and the scope must be in
    // place before openDocument asks for the password.
    script->expectPassword("тайна");
    prompt::ScopedPrompter asked(std::move(script));
    auto frame = fixture.makeFrame();
    ASSERT_TRUE(frame->openDocument(QString::fromStdString(path)));
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<PlannedCalcSettingsDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->accept();
    });
    frame->action(command::plannedRun)->trigger();
    // The password has a field of its own in the request, filled by the time trigger() returns.
    EXPECT_EQ(frame->lastRunRequest().password, std::optional<std::string>("тайна"));
    for (int i = 0; i < 400 && frame->protocolView()->isRunning(); ++i) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(25);
    }
    QApplication::processEvents();
    ASSERT_FALSE(frame->protocolView()->isRunning());
    // Without the password trelk stops at the open with the layer's password message.
    const QString text = frame->protocolView()->text();
    EXPECT_TRUE(text.contains(QStringLiteral("Обрабатывается файл"))) << text.toStdString();
    // The echo of the file name shows that the run started; the absence of this word in either
    // case shows that it was not stopped over the password.
    EXPECT_FALSE(text.contains(QStringLiteral("пароль"), Qt::CaseInsensitive)) << text.toStdString();
    // Session passwords are kept for the whole process, so they are cleared to keep later tests
    // from starting with this one.
    dbaccess::sessionPasswords::clear();
}

TEST(RunsFromTheFrame, ActualLossRunStartsTrelkWithTheChosenSourceAndMonth) {
    testing::GuiFixture fixture;
    auto frame = fixture.makeFrame();
    const QString scheme = QString::fromStdString(fixture.copyOfBuilt("demo.mdb").string());
    ASSERT_TRUE(frame->openDocument(scheme));
    QAction* command = frame->action(command::actualLossRun);
    ASSERT_NE(command, nullptr);
    EXPECT_TRUE(command->isEnabled());
    QString source;
    // The reference is sound because the callback runs inside trigger() below, while source is
    // still in scope.
    QTimer::singleShot(0, [&source] {
        auto* dialog = qobject_cast<ActualLossSettingsDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // With an empty list, count() - 1 would be -1 and select nothing.
        ASSERT_GT(dialog->sourceList()->count(), 0);
        source = dialog->sourceList()->itemText(dialog->sourceList()->count() - 1);
        dialog->sourceList()->setCurrentIndex(dialog->sourceList()->count() - 1);
        dialog->monthPeriod()->setChecked(true);
        // The chosen index 2 is what the request is later expected to carry as "2" after -month.
        dialog->monthList()->setCurrentIndex(2);
        dialog->accept();
    });
    // The run ends with its message and the workbook of the actual losses.
    fixture.prompter().expectMessageBox(prompt::Answer::Ok, "Расчет тепловых потерь закончен");
    testing::UrlCatcher catcher;
    QDesktopServices::setUrlHandler("file", &catcher, "open");
    command->trigger();
    EXPECT_FALSE(frame->protocolBar()->isHidden());
    const RunRequest& request = frame->lastRunRequest();
    EXPECT_EQ(request.programName, "trelk");
    ASSERT_EQ(request.arguments.size(), 8) << request.arguments.join(' ').toStdString();
    // Element 0 is skipped and not compared; the seven after it must match in this order.
    EXPECT_EQ(request.arguments.mid(1),
              (QStringList{"-f", scheme, "-poteri", source, "-fakt", "-month", "2"}));
    EXPECT_EQ(request.protocolPath, ProtocolFile::pathForDocument(scheme));
    for (int i = 0; i < 400 && frame->protocolView()->isRunning(); ++i) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(25);
    }
    QApplication::processEvents();
    EXPECT_FALSE(frame->protocolView()->isRunning());
    QDesktopServices::unsetUrlHandler("file");
    EXPECT_TRUE(fixture.prompter().finished()) << fixture.prompter().problems().front();
    // Exactly one file may be handed to the desktop; asserting it here also protects the first()
    // calls that follow.
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_TRUE(QFileInfo(catcher.urls.first().toLocalFile()).fileName().startsWith("Тепловые потери"))
        << catcher.urls.first().toLocalFile().toStdString();
    // The workbook is a real file made by the run, so the test removes it.
    QFile::remove(catcher.urls.first().toLocalFile());
}

} // namespace
} // namespace pelta::app
