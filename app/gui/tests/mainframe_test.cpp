/*
 * Exercises the main window from outside: tests trigger its commands and then look at the widgets,
 * the saved settings and the databases. Each test has its own fixture; settings the frame should
 * start with are changed before the frame is made, and answers to message boxes are queued before
 * the action that asks for them. Tests that need a scheme open a private copy of the demo, and
 * closing it through the frame costs one queued answer per scheme. The last test works a dialog
 * directly on two databases, without a frame.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QProgressBar>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <filesystem>
#include <optional>
#include <set>

#include "app/gui/dialogs/schemeusersdialog.h"
#include "app/gui/frame/dockingbar.h"
#include "app/gui/frame/mdiclientarea.h"
#include "app/gui/frame/registrysheets.h"
#include "app/gui/schemeview/peltaview.h"
#include "app/gui/schemeview/schemedocument.h"
#include "app/gui/schemeview/schemeview.h"
#include "app/shell/commandtable.h"
#include "app/shell/passwordfile.h"
#include "app/shell/schemeusers.h"
#include "app/shell/shelldatabase.h"
#include "app/shell/windowplacement.h"
#include "guifixture.h"
#include "operation/gui/distributionnetworkspage.h"
#include "operation/gui/ptssheets.h"
#include "operation/gui/trunklinespage.h"
#include "operation/gui/trunksectionspage.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/dao/workspace.h"
#include "results/gui/tablewindow.h"
#include "results/tablerecordmodel.h"
#include "view/gui/statusprogress.h"

namespace pelta::app {
namespace {

using testing::GuiFixture;

TEST(MainFrame, EveryToolbarStatusPaneAndDockingBarIsThere) {
    GuiFixture fixture;
    auto frame = fixture.makeFrame();
    for (const char* name : {"ToolbarMain", "ToolbarGrid", "ToolbarGraph", "ToolbarScheme", "ToolbarRegistry",
                             "ToolbarQueries", "ToolbarPs"})
        EXPECT_NE(frame->findChild<QToolBar*>(name), nullptr) << name;
    for (const char* name : {"MessagePane", "ElementPane", "ScalePane", "PositionPane"})
        EXPECT_NE(frame->findChild<QLabel*>(name), nullptr) << name;
    for (const char* name : {"ExplorerBar", "RegistryBar", "RegistryPageBar", "NavigatorBar", "ProtocolBar"})
        EXPECT_NE(frame->findChild<DockingBar*>(name), nullptr) << name;
    // These totals equal the lengths of the name lists above, so a bar added to the frame has to
    // be added to its list as well.
    EXPECT_EQ(frame->findChildren<QToolBar*>().size(), 7);
    EXPECT_EQ(frame->findChildren<DockingBar*>().size(), 5);
    // At start without a profile: the navigator and the explorer hidden, the protocol hidden.
    EXPECT_TRUE(frame->navigatorBar()->isHidden());
    // isHidden() is asked because the frame itself has not been shown: isVisible() would be false
    // for every child, hidden on purpose or not.
    EXPECT_TRUE(frame->explorerBar()->isHidden());
    EXPECT_TRUE(frame->protocolBar()->isHidden());
}

// A copy of the empty PS database in `folder` with one statement run on it; its path.
std::string psDatabaseWith(const QTemporaryDir& folder, const char* statement) {
    // The copy does not overwrite, so a second call with the same folder throws. The file lives as
    // long as the caller's temporary folder.
    const std::string ps = folder.path().toStdString() + "/PS.mdb";
    std::filesystem::copy_file(PELTA_EMPTY_PS_DATABASE, ps);
    dao::Database db;
    db.open(ps, dao::OpenOptions{});
    db.execute(statement);
    return ps;
}

TEST(MainFrame, RegistryPagesReadThePsDatabaseAndItsCommandsShowThem) {
    GuiFixture fixture;
    QTemporaryDir folder;
    const std::string ps =
        psDatabaseWith(folder, "INSERT INTO [Магистрали] (ID, [Описание]) VALUES (1, 'Северная')");
    // Set before makeFrame(), since the registry is already expected to be on this database when
    // the frame is ready.
    fixture.settings().psFile = ps;
    auto frame = fixture.makeFrame();
    EXPECT_EQ(frame->networkRegistry().databasePath(), ps);
    // The same registry exists twice: the sheet for false has four pages, the one for true has
    // three. The pages they share must stand at the same positions, and each must know which sheet
    // it is in.
    for (bool floating : {false, true}) {
        const RegistrySheet& sheet = frame->registrySheet(floating);
        ASSERT_EQ(sheet.sheet->count(), floating ? 3 : 4);
        EXPECT_EQ(sheet.sheet->widget(2), sheet.networks);
        EXPECT_EQ(sheet.networks->sheetFlag(), floating);
        EXPECT_EQ(sheet.sheet->widget(0), sheet.lines);
        EXPECT_EQ(sheet.sheet->tabText(1), "Участки МС");
        // The single entry is the row inserted above.
        EXPECT_EQ(sheet.lines->lineList()->count(), 1);
        EXPECT_EQ(sheet.sections->sheetFlag(), floating);
    }
    EXPECT_TRUE(frame->action(command::registryPage1)->isEnabled());
    // The page commands work on the sheet for true: they open its bar, bring one page forward and
    // hide the tabs of others. The next command reuses the bar, so the tab shown a moment ago must
    // now be hidden.
    frame->action(command::registryPage1)->trigger();
    const RegistrySheet& pages = frame->registrySheet(true);
    EXPECT_FALSE(frame->registryPageBar()->isHidden());
    EXPECT_EQ(pages.sheet->currentWidget(), pages.sections);
    EXPECT_FALSE(pages.sheet->isTabVisible(0));
    frame->action(command::registryPage0)->trigger();
    EXPECT_EQ(pages.sheet->currentWidget(), pages.lines);
    EXPECT_FALSE(pages.sheet->isTabVisible(1));
}

TEST(MainFrame, ThirdRegistryCommandShowsTheDistributionNetworksAlone) {
    GuiFixture fixture;
    auto frame = fixture.makeFrame();
    const RegistrySheet& pages = frame->registrySheet(true);
    ASSERT_NE(pages.pages, nullptr);
    // Nothing has been chosen yet; the command below must move this from 0 to 2 along with the
    // current widget.
    EXPECT_EQ(pages.pages->GetShownPage(), 0);
    frame->action(command::registryPage2)->trigger();
    EXPECT_FALSE(frame->registryPageBar()->isHidden());
    EXPECT_EQ(pages.sheet->currentWidget(), pages.networks);
    EXPECT_EQ(pages.pages->GetShownPage(), 2);
    EXPECT_FALSE(pages.sheet->isTabVisible(0));
    EXPECT_FALSE(pages.sheet->isTabVisible(1));
    // The bar's title belongs to the page shown, so it is checked after the command.
    EXPECT_EQ(frame->registryPageBar()->windowTitle(), "Построение тепловых сетей");
}

TEST(MainFrame, ReferencePageOpensATableEditableOnlyWithTheTablesRight) {
    GuiFixture fixture;
    QTemporaryDir folder;
    const std::string ps = psDatabaseWith(
        folder, "INSERT INTO [Начальники участков] ([Код], [Начальник участка]) VALUES (1, 'Иванов И.И.')");
    fixture.settings().psFile = ps;
    auto frame = fixture.makeFrame();
    const operation::ReferenceTableEntry entry{"", "Начальники участков", "PS"};
    // No scheme view: nothing opens.
    EXPECT_FALSE(openRegistryReferenceTable(*frame, "Начальники участков", entry));
    ASSERT_TRUE(frame->openDocument(QString::fromStdString(fixture.copyOfBuilt("demo.mdb").string())));
    // Kept because an opened table becomes the current window, while opening a reference table
    // requires a scheme view. Each further attempt first brings this window back to the front.
    QMdiSubWindow* schemeWindow = frame->mdiArea()->currentSubWindow();

    // Three outcomes: no value when nothing opened or the window is no table, otherwise the
    // window's read-only flag. Comparing with an optional below keeps "did not open" from passing
    // for "editable".
    auto openedReadOnly = [&]() -> std::optional<bool> {
        frame->mdiArea()->setActiveSubWindow(schemeWindow);
        if (!openRegistryReferenceTable(*frame, "Начальники участков", entry))
            return std::nullopt;
        auto* window = qobject_cast<results::TableWindow*>(frame->mdiArea()->currentSubWindow()->widget());
        if (!window)
            return std::nullopt;
        EXPECT_EQ(window->request().m_strDatabase, ps);
        EXPECT_EQ(window->request().m_strSQL, "SELECT * FROM [Начальники участков]");
        EXPECT_EQ(window->model(0)->rowCount(), 1);
        return window->request().m_bReadOnly;
    };
    // A user without the geobase right (bit 4) reads the table only (regression:
    // the page used to force the editing mode for everyone).
    fixture.session().logIn("Петров", 1 | 4);
    EXPECT_EQ(openedReadOnly(), std::optional<bool>(true));
    // Mask 1 opens the table for editing, whereas 1 | 4 = 5 above opened it read-only: here the
    // set bit 4 takes the right away.
    fixture.session().logIn("Сидоров", 1);
    EXPECT_EQ(openedReadOnly(), std::optional<bool>(false));

    // Installation data runs only as one SELECT.
    for (const char* sql : {"DELETE FROM [Начальники участков]",
                            "SELECT * FROM [Начальники участков]; DELETE FROM [Начальники участков]"}) {
        // The second text starts with SELECT and carries its DELETE after the semicolon, so
        // looking at the first word alone would not be enough to refuse it.
        frame->mdiArea()->setActiveSubWindow(schemeWindow);
        fixture.prompter().expectMessageBox(prompt::Answer::Ok, "должен быть одним запросом SELECT");
        EXPECT_FALSE(openRegistryReferenceTable(*frame, "Начальники участков", {sql, "", "PS"})) << sql;
    }
    EXPECT_TRUE(fixture.prompter().finished());
    // "Экспорт в MS Excel" of the frame is the table window's own; the scheme window has none.
    QAction* exportRows = frame->action(command::excelExport);
    results::TableWindow* table = nullptr;
    // The table found last is both remembered and made active. The two must agree, because the
    // frame's command goes to the active window.
    for (QMdiSubWindow* sub : frame->mdiArea()->subWindowList())
        if (auto* found = qobject_cast<results::TableWindow*>(sub->widget())) {
            table = found;
            frame->mdiArea()->setActiveSubWindow(sub);
        }
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(exportRows->isEnabled());
    // The export itself is the window's (its own tests); here only where the command goes.
    QAction* own = table->action(command::excelExport);
    ASSERT_NE(own, nullptr);
    // All receivers are removed so that the trigger does not start a real export. The spy has to
    // come after this line: disconnecting with null receivers would cut it off too.
    QObject::disconnect(own, &QAction::triggered, nullptr, nullptr);
    QSignalSpy exported(own, &QAction::triggered);
    exportRows->trigger();
    EXPECT_EQ(exported.count(), 1);
    frame->mdiArea()->setActiveSubWindow(schemeWindow);
    // With the scheme in front the item is disabled, and the frame must be able to say why.
    EXPECT_FALSE(exportRows->isEnabled());
    EXPECT_FALSE(frame->disabledReason(command::excelExport).isEmpty());
    // The file is read through a connection of the test's own: the one row still being there shows
    // that neither refused DELETE ran.
    dao::Database db;
    db.open(ps, dao::OpenOptions{});
    dao::Recordset rows(db);
    rows.open("SELECT * FROM [Начальники участков]", dao::RecordsetType::Snapshot);
    EXPECT_EQ(rows.recordCount(), 1);
}

TEST(MainFrame, EveryCommandWithAnIconHasItsOwnPicture) {
    GuiFixture fixture;
    auto frame = fixture.makeFrame();
    // Holds the raw pixels of the icons seen so far. Inserting equal bytes reports false, which is
    // how a repeated picture is noticed.
    std::set<QByteArray> pictures;
    for (const CommandInfo& info : commandTable()) {
        QAction* action = frame->action(info.id);
        // Fatal, unlike the checks on the pixels, because the action is dereferenced right after.
        ASSERT_NE(action, nullptr) << info.id;
        ASSERT_FALSE(action->icon().isNull()) << info.id;
        const QImage image = action->icon().pixmap(24, 24).toImage();
        // More than two colours rules out an empty picture and a flat shape on a plain ground.
        EXPECT_GT(testing::distinctColours(image), 2) << info.id;
        // This constructor copies the pixels, so the entry in the set outlives `image`.
        const QByteArray bits(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
        EXPECT_TRUE(pictures.insert(bits).second) << "icon of " << info.id << " repeats another";
    }
}

TEST(MainFrame, AdministratorCommandsAreHiddenFromOtherUsers) {
    GuiFixture fixture;
    // Logged in before the frame is made, so the commands must be hidden from the start without a
    // call to applyRights().
    fixture.session().logIn("Иванов", 13);
    auto frame = fixture.makeFrame();
    for (int id : {command::registerUser, command::userRights, command::passwordFile})
        EXPECT_FALSE(frame->action(id)->isVisible()) << id;
    // Changing one's own password is not reserved for the administrator.
    EXPECT_TRUE(frame->action(command::changePassword)->isVisible());

    // Changing the session does not by itself count as updating the frame here: applyRights() is
    // called to carry the new user over to the commands.
    fixture.session().logIn(kAdministratorName, 0);
    frame->applyRights();
    for (int id : {command::registerUser, command::userRights, command::passwordFile})
        EXPECT_TRUE(frame->action(id)->isVisible()) << id;
}

TEST(MainFrame, PlacementIsSavedAndRestored) {
    GuiFixture fixture;
    const QString first = QString::fromStdString(fixture.copyOfBuilt("demo.mdb").string());
    std::filesystem::copy_file(fixture.folder() / "demo.mdb", fixture.folder() / "second.mdb");
    const QString second = QString::fromStdString((fixture.folder() / "second.mdb").string());
    {
        auto frame = fixture.makeFrame();
        frame->show();
        frame->setGeometry(100, 120, 900, 700);
        // The opening order matters: `first` is opened last and so is the current window when the
        // frame closes.
        ASSERT_TRUE(frame->openDocument(second));
        ASSERT_TRUE(frame->openDocument(first));
        frame->navigatorBar()->show();
        // Two schemes are open, so closing the frame asks twice.
        fixture.prompter()
            .expectMessageBox(prompt::Answer::Yes, "Закрыть схему?")
            .expectMessageBox(prompt::Answer::Yes, "Закрыть схему?");
        frame->close();
    }
    const auto main = parsePlacement(fixture.profile().getString(kSettingsSection, "WindowPos 0"));
    ASSERT_TRUE(main);
    EXPECT_EQ(fixture.profile().getString(kSettingsSection, "WindowName 0"), "Main");
    // The entry stores corners, not a size, so the width 900 and the height 700 given to
    // setGeometry() come back as differences.
    EXPECT_EQ(main->right - main->left, 900);
    EXPECT_EQ(main->bottom - main->top, 700);
    // The current window is saved last.
    EXPECT_EQ(fixture.profile().getString(kSettingsSection, "WindowName 1"), second.toStdString());
    EXPECT_EQ(fixture.profile().getString(kSettingsSection, "WindowName 2"), first.toStdString());
    EXPECT_EQ(fixture.profile().getInt(kSettingsSection, settingsKey::navigator), 1);

    // Makes the second half read what reached the file, as a new run would. The first frame is
    // already gone, since its block has ended.
    fixture.reopenProfile();
    auto frame = fixture.makeFrame();
    frame->show();
    frame->restoreWindows();
    EXPECT_EQ(frame->geometry().size(), QSize(900, 700));
    const auto windows = frame->mdiArea()->subWindowList();
    ASSERT_EQ(windows.size(), 2);
    // The windows are restored in the saved order, so the one written last ends up current again.
    EXPECT_EQ(qobject_cast<SchemeViewBase*>(frame->mdiArea()->currentSubWindow()->widget())->documentPath(),
              first);
    EXPECT_FALSE(frame->navigatorBar()->isHidden());
    // Entries are consumed as they are read.
    EXPECT_FALSE(fixture.profile().contains(kSettingsSection, "WindowName 1"));
}

// "Схема" is taller than a screen of 1000 pixels: it and every other menu
// scroll, so that each item can be reached.
TEST(MainFrame, EveryMenuScrollsWhenTallerThanTheScreen) {
    GuiFixture fixture;
    auto frame = fixture.makeFrame();
    frame->show();
    bool found = false;
    for (QAction* title : frame->menuBar()->actions()) {
        QMenu* menu = title->menu();
        ASSERT_NE(menu, nullptr);
        // Polishing applies the style's final touches to a widget that has not been shown yet, so
        // the hint is asked of the menu as a user would get it.
        menu->ensurePolished();
        // Asks the style for its answer instead of opening a menu on a small screen, so the result
        // does not depend on the size of the display.
        EXPECT_TRUE(menu->style()->styleHint(QStyle::SH_Menu_Scrollable, nullptr, menu))
            << title->text().toStdString();
        found = found || title->text() == "&Схема";
    }
    // Guards the reason for the test: should the tall menu be renamed or dropped, the loop alone
    // would still pass.
    EXPECT_TRUE(found);
}

// Closing the main window leaves no window of the program on the screen: a
// floating navigator would keep the program running.
TEST(MainFrame, AFloatingNavigatorGoesWithTheFrame) {
    GuiFixture fixture;
    auto frame = fixture.makeFrame();
    frame->show();
    frame->navigatorBar()->show();
    // A docked bar would disappear with its frame anyway, so the test means something only while
    // the navigator floats.
    ASSERT_TRUE(frame->navigatorBar()->isFloating());
    ASSERT_TRUE(frame->navigatorBar()->isVisible());
    // No answer is queued, as no scheme is open to ask about.
    frame->close();
    QStringList shown;
    // Looks at every top-level widget of the process, not only at this frame's, because any
    // visible window can keep the program running.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible())
            shown << widget->objectName() + " " + widget->windowTitle();
    EXPECT_TRUE(shown.isEmpty()) << shown.join(", ").toStdString();
    // Closing hides the navigator, yet the saved setting must still say it was on, or the next run
    // would start without it.
    EXPECT_EQ(fixture.profile().getInt(kSettingsSection, settingsKey::navigator), 1);
}

// The fragment tools are buttons of the "Схема" bar and items of the menus,
// and the scheme window's view commands are items of "Вид" with their keys.
TEST(MainFrame, TheFragmentToolsAndTheViewCommandsAreWhereAUserLooks) {
    GuiFixture fixture;
    auto frame = fixture.makeFrame();
    // Wide enough for the whole toolbar: Qt moves buttons that do not fit into an extension menu,
    // and they would then fail the visibility check.
    frame->resize(1600, 900);
    frame->show();
    ASSERT_TRUE(frame->openDocument(QString::fromStdString(fixture.copyOfBuilt("demo.mdb").string())));
    auto* view = qobject_cast<CPeltaView*>(frame->activeSchemeView());
    ASSERT_NE(view, nullptr);
    auto* bar = frame->findChild<QToolBar*>("ToolbarScheme");
    ASSERT_NE(bar, nullptr);
    // Finds the real button through its action's text. The result is null when no action matches
    // or when its widget is not a QToolButton.
    auto button = [&](const QString& text) -> QToolButton* {
        for (QAction* each : bar->actions())
            if (each->text() == text)
                return qobject_cast<QToolButton*>(bar->widgetForAction(each));
        return nullptr;
    };
    struct Tool {
        const char* text;
        int id;
        bool enabled; // with nothing selected yet
    };
    // With nothing selected, moving a fragment is disabled while both selection tools can be used.
    for (const Tool& tool :
         {Tool{"Выделить область", 12799, true}, Tool{"Выделить многоугольный фрагмент", 12803, true},
          Tool{"Передвинуть фрагмент", 12800, false}, Tool{"Повернуть", 12804, true},
          Tool{"Возврат", 15351, false}}) {
        QToolButton* shown = button(QString::fromUtf8(tool.text));
        ASSERT_NE(shown, nullptr) << tool.text;
        EXPECT_TRUE(shown->isVisible()) << tool.text;
        EXPECT_FALSE(shown->icon().pixmap(24, 24).isNull()) << tool.text;
        EXPECT_EQ(shown->isEnabled(), tool.enabled) << tool.text;
    }
    testing::savePicture(*bar, "toolbar-scheme");
    // A click on the area tool makes it the view's tool, shown pressed.
    QTest::mouseClick(button("Выделить область"), Qt::LeftButton);
    EXPECT_EQ(view->tools().currentTool(), 12799);
    EXPECT_TRUE(button("Выделить область")->isChecked());
    QTest::mouseClick(button("Выделить многоугольный фрагмент"), Qt::LeftButton);
    // Choosing another tool must also release the first button, so the two never look pressed
    // together.
    EXPECT_EQ(view->tools().currentTool(), 12803);
    EXPECT_FALSE(button("Выделить область")->isChecked());

    // The items of "Вид", enabled over a scheme, each with the key that runs it.
    QMenu* viewMenu = nullptr;
    for (QAction* title : frame->menuBar()->actions())
        if (title->text() == "&Вид")
            viewMenu = title->menu();
    ASSERT_NE(viewMenu, nullptr);
    // Only enabled items are collected, so a single contains() below checks that an item exists,
    // can be used, and shows its key after the tab.
    QStringList items;
    for (QAction* each : viewMenu->actions())
        if (each->isEnabled())
            items << each->text();
    for (const char* item : {"Отобразить всю схему\tF3", "Масштаб...\tCtrl+F3", "Координаты...\tF9",
                             "Сетка\tNum+*", "Полосы прокрутки", "Рамка схемы", "Прозрачность"})
        EXPECT_TRUE(items.contains(QString::fromUtf8(item)))
            << item << " in " << items.join(" | ").toStdString();
    viewMenu->popup(frame->mapToGlobal(QPoint(40, 40)));
    testing::settle();
    testing::savePicture(*viewMenu, "menu-view");
    viewMenu->close();
    // The switches work the window and show its state.
    QAction* bars = frame->action(command::scrollBars);
    // These two assertions set the stage: had the bars been absent from the start, finding them
    // invisible afterwards would prove nothing.
    ASSERT_TRUE(bars->isChecked());
    ASSERT_TRUE(view->horizontalScrollBar()->isVisible() || view->verticalScrollBar()->isVisible());
    bars->trigger();
    // Command 15332 is the view's own action behind the frame's item; both have to show the new
    // state.
    EXPECT_FALSE(view->commandAction(15332)->isChecked());
    EXPECT_FALSE(bars->isChecked());
    EXPECT_FALSE(view->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(view->verticalScrollBar()->isVisible());
    bars->trigger();
    EXPECT_TRUE(bars->isChecked());
    // Only a change is required, so the test does not depend on the step the demo starts with.
    const int grid = view->settings().gridStep;
    frame->action(command::snapGrid)->trigger();
    EXPECT_NE(view->settings().gridStep, grid);
    // Fitting the scheme gives a reference scale. The assertion after zooming makes sure the view
    // has left it, so the second fit has something to restore.
    frame->action(command::showWholeScheme)->trigger();
    const double whole = view->scale();
    frame->action(command::zoomIn)->trigger();
    ASSERT_NE(view->scale(), whole);
    frame->action(command::showWholeScheme)->trigger();
    EXPECT_DOUBLE_EQ(view->scale(), whole);
    fixture.prompter().expectMessageBox(prompt::Answer::Yes, "Закрыть схему?");
    frame->close();
}

TEST(MainFrame, TheSchemeWindowZoomsOnTheCanvas) {
    GuiFixture fixture;
    auto frame = fixture.makeFrame();
    frame->show();
    ASSERT_TRUE(frame->openDocument(QString::fromStdString(fixture.copyOfBuilt("demo.mdb").string())));
    SchemeViewBase* view = frame->activeSchemeView();
    ASSERT_TRUE(view);
    const double before = view->scale();
    frame->action(command::zoomIn)->trigger();
    // The scale shrinks when zooming in, as in 1:N: a value of 3 becomes 2, and zooming out brings
    // back 3. The tolerance is relative because multiplying by 2/3 and back rounds.
    EXPECT_NEAR(view->scale(), before * 2 / 3, 1e-9 * before);
    EXPECT_EQ(frame->pane(2)->text(), view->scaleText());
    EXPECT_TRUE(frame->pane(2)->text().startsWith("1:"));
    frame->action(command::zoomOut)->trigger();
    EXPECT_NEAR(view->scale(), before, 1e-9 * before);
    // The canvas's own commands are on the scheme window.
    for (int id : {15324, 15325, 12786, 15321, 15312, 15391, 14105})
        EXPECT_TRUE(view->actions().contains(view->commandAction(id))) << id;
    // The frame, the background's transparency and the snap grid work.
    for (int id : {15391, 14105})
        EXPECT_TRUE(view->commandAction(id)->isEnabled()) << id;
    // Checked while a scheme is open; the previous loop showed only that these actions are
    // attached to the view.
    EXPECT_TRUE(view->commandAction(15312)->isEnabled());
    EXPECT_TRUE(view->commandAction(15324)->isEnabled());

    // The caller owns the progress object, and its bar goes with it. The reset() below has to come
    // before the conversion part, which expects exactly one bar.
    auto progress = frame->startStatusProgress();
    EXPECT_EQ(progress->bar()->parentWidget(), frame->statusBar());
    progress->SetPos(40);
    EXPECT_EQ(progress->bar()->value(), 40);
    progress.reset();

    // A conversion of the scheme's consumers shows its bar until it ends.
    SchemeDocument& document = qobject_cast<CPeltaView*>(view)->document();
    // The document's signal is emitted by hand, so no real conversion is needed: 30 must create
    // the bar.
    emit document.progress(30);
    const QList<QProgressBar*> bars = frame->statusBar()->findChildren<QProgressBar*>();
    ASSERT_EQ(bars.size(), 1);
    EXPECT_EQ(bars.front()->value(), 30);
    emit document.progress(100);
    // No events are processed after the signal, so the bar has to be gone at once; one merely
    // scheduled with deleteLater() would still be found.
    EXPECT_TRUE(frame->statusBar()->findChildren<QProgressBar*>().isEmpty());
    fixture.prompter().expectMessageBox(prompt::Answer::Yes, "Закрыть схему?");
    frame->close();
}

TEST(MainFrame, DamagedPlacementEntriesAreIgnored) {
    GuiFixture fixture;
    auto& profile = fixture.profile();
    profile.writeString(kSettingsSection, "WindowName 0", "Main");
    // A complete entry, such as the one for window 1 below, has ten numbers.
    profile.writeString(kSettingsSection, "WindowPos 0", "0 1 -1 -1 -1 -1 10 20"); // eight numbers
    // Here the placement is well formed and the file is what is missing: nothing named gone.mdb is
    // ever created. No answer is queued either, so the entry is expected to be skipped without a
    // question.
    profile.writeString(kSettingsSection, "WindowName 1", (fixture.folder() / "gone.mdb").string());
    profile.writeString(kSettingsSection, "WindowPos 1", "0 1 -1 -1 -1 -1 0 0 500 400");
    profile.writeString(kSettingsSection, settingsKey::barState, "not a state at all");
    // Sends the entries through the file. It also ends the life of the object `profile` refers to,
    // which is why the checks below ask the fixture again.
    fixture.reopenProfile();

    auto frame = fixture.makeFrame();
    frame->show();
    const QSize before = frame->size();
    frame->restoreWindows();
    EXPECT_EQ(frame->size(), before);
    EXPECT_TRUE(frame->mdiArea()->subWindowList().isEmpty());
    // Bad entries must be removed just like good ones, or they would be met again at each start.
    EXPECT_FALSE(fixture.profile().contains(kSettingsSection, "WindowPos 0"));
    EXPECT_FALSE(fixture.profile().contains(kSettingsSection, settingsKey::barState));
    // The frame still has all its bars and toolbars.
    EXPECT_EQ(frame->findChildren<QToolBar*>().size(), 7);
}

TEST(MainFrame, ToolbarsFollowTheWindowAndTheRoleToggles) {
    GuiFixture fixture;
    auto frame = fixture.makeFrame();
    // Lists the toolbars in index order. It asks isHidden() because this frame is never shown.
    auto shown = [&] {
        std::vector<int> indices;
        for (int i = 0; i < ToolbarCount; ++i)
            if (!frame->toolbar(i)->isHidden())
                indices.push_back(i);
        return indices;
    };
    EXPECT_EQ(shown(), std::vector<int>{MainToolbar}); // no window: the main toolbar only
    ASSERT_TRUE(frame->openDocument(QString::fromStdString(fixture.copyOfBuilt("demo.mdb").string())));
    EXPECT_EQ(shown(), (std::vector<int>{MainToolbar, SchemeToolbar})); // flags main 1, scheme 1, others 0

    // Each position stands for one toolbar, and -1 turns that one off, so even the main toolbar
    // disappears here.
    frame->setToolbars(-1, -1, RegistryToolbar, -1, PsToolbar); // "АРМ ПС"
    EXPECT_EQ(shown(), (std::vector<int>{RegistryToolbar, PsToolbar}));
    // Triggering the toggle hides the toolbar and records it at once, without the frame being
    // closed.
    frame->action(command::toolbarRegistry)->trigger();
    EXPECT_TRUE(frame->toolbar(RegistryToolbar)->isHidden());
    // The default of -1 differs from both stored states, so a missing key cannot pass for "off".
    EXPECT_EQ(fixture.profile().getInt(kSettingsSection, "IsToolbarPTS", -1), 0);
    EXPECT_EQ(fixture.profile().getInt(kSettingsSection, "IsToolbarPS", -1), 1);

    // Puts the scheme toolbar back on, so that its disappearance below is due to the missing
    // window and not to the earlier role.
    frame->setToolbars(MainToolbar, SchemeToolbar, -1, -1, -1); // "Ввод схемы"
    fixture.prompter().expectMessageBox(prompt::Answer::Yes, "Закрыть схему?");
    frame->mdiArea()->closeAllSubWindows();
    frame->updateToolbarsForView(nullptr);
    EXPECT_EQ(shown(), std::vector<int>{MainToolbar});
}

TEST(MainFrame, SchemeCommandsNeedASchemeWindow) {
    GuiFixture fixture;
    auto frame = fixture.makeFrame();
    // Two unrelated commands, a calculation and a view command, stand for the group; both must be
    // off before a scheme is open and on afterwards.
    EXPECT_FALSE(frame->action(command::plannedRun)->isEnabled());
    EXPECT_FALSE(frame->action(command::zoomIn)->isEnabled());
    ASSERT_TRUE(frame->openDocument(QString::fromStdString(fixture.copyOfBuilt("demo.mdb").string())));
    EXPECT_TRUE(frame->action(command::plannedRun)->isEnabled());
    EXPECT_TRUE(frame->action(command::zoomIn)->isEnabled());
    // The editing tools follow the view's rights; the property windows open in any mode.
    auto* view = qobject_cast<CPeltaView*>(frame->activeSchemeView());
    ASSERT_NE(view, nullptr);
    // Compared with the view's own answer, not with a fixed value, because the right to edit
    // depends on the user and the scheme.
    EXPECT_EQ(frame->action(command::addNode)->isEnabled(), view->CanEdit());
    EXPECT_TRUE(frame->action(command::objectProperties)->isEnabled());
}

// Edit > Copy passes on to the current window's own copy: the scheme view's
// fragment, the table window's cells; it is enabled as that one is.
TEST(MainFrame, EditCopyFollowsTheCurrentWindowsOwnCopy) {
    GuiFixture fixture;
    QTemporaryDir folder;
    const std::string ps = psDatabaseWith(
        folder, "INSERT INTO [Начальники участков] ([Код], [Начальник участка]) VALUES (1, 'Иванов И.И.')");
    fixture.settings().psFile = ps;
    auto frame = fixture.makeFrame();
    frame->show();
    QAction* copy = frame->action(command::editCopy);
    EXPECT_FALSE(copy->isEnabled());
    // One key for the window's own action: the frame's item only shows it.
    EXPECT_TRUE(copy->shortcut().isEmpty());
    EXPECT_TRUE(copy->text().endsWith("\tCtrl+C"));
    ASSERT_TRUE(frame->openDocument(QString::fromStdString(fixture.copyOfBuilt("demo.mdb").string())));
    QMdiSubWindow* schemeWindow = frame->mdiArea()->currentSubWindow();
    SchemeViewBase* view = frame->activeSchemeView();
    ASSERT_TRUE(view);
    // An open scheme is not enough: without a selected fragment there is nothing to copy, and the
    // status tip must name the tool to use first.
    EXPECT_FALSE(copy->isEnabled());
    EXPECT_TRUE(copy->statusTip().contains("Выделить фрагмент")) << copy->statusTip().toStdString();

    frame->action(command::selectFragment)->trigger();
    // Delivers the event to the viewport directly and synchronously. A release reports the left
    // button as the cause but no buttons as still held, which is how Qt describes a real one.
    auto send = [&](QEvent::Type type, QPoint at) {
        QMouseEvent event(type, at, view->viewport()->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton
                                                             : Qt::MouseButtons(Qt::LeftButton),
                          Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &event);
    };
    // Drags out an area of 200 × 100 pixels with the tool chosen above; the release completes the
    // fragment.
    send(QEvent::MouseButtonPress, {20, 20});
    send(QEvent::MouseMove, {220, 120});
    send(QEvent::MouseButtonRelease, {220, 120});
    EXPECT_TRUE(copy->isEnabled());
    // The key reaches the window's own copy: no second action holds it.
    QGuiApplication::clipboard()->clear();
    // Shortcuts are resolved for the active window, so the key needs activation and focus; the
    // mouse events above went straight to the viewport without them.
    frame->activateWindow();
    view->viewport()->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    // Were two enabled actions to hold Ctrl+C, Qt would treat the key as ambiguous and run
    // neither, leaving the clipboard empty.
    QTest::keyClick(view->viewport(), Qt::Key_C, Qt::ControlModifier);
    ASSERT_TRUE(QGuiApplication::clipboard()->mimeData());
    EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasFormat("image/svg+xml"));
    // Copying by key has used the fragment up, so it is selected again before the menu item is
    // tried.
    EXPECT_FALSE(copy->isEnabled());
    frame->action(command::selectFragment)->trigger();
    send(QEvent::MouseButtonPress, {20, 20});
    send(QEvent::MouseMove, {220, 120});
    send(QEvent::MouseButtonRelease, {220, 120});
    EXPECT_TRUE(copy->isEnabled());

    // Emptied once more, otherwise the picture left by the key would satisfy the checks for the
    // menu item.
    QGuiApplication::clipboard()->clear();
    copy->trigger();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->hasFormat("image/svg+xml"));
    EXPECT_TRUE(data->hasImage());
    // The fragment goes with the copy, and the item with it.
    EXPECT_FALSE(copy->isEnabled());

    // A table window copies its selected cells.
    ASSERT_TRUE(openRegistryReferenceTable(*frame, "Начальники участков", {"", "Начальники участков", "PS"}));
    auto* table = qobject_cast<results::TableWindow*>(frame->mdiArea()->currentSubWindow()->widget());
    ASSERT_TRUE(table);
    EXPECT_TRUE(copy->isEnabled());
    QTableView* grid = table->grid(0);
    // Row 0, column 1: the second field of the only row. Selecting with ClearAndSelect leaves
    // exactly this cell to be copied.
    grid->setCurrentIndex(table->model(0)->index(0, 1));
    grid->selectionModel()->select(table->model(0)->index(0, 1), QItemSelectionModel::ClearAndSelect);
    copy->trigger();
    // Trimmed so that a line end or separator around the copied cell does not matter.
    EXPECT_EQ(QGuiApplication::clipboard()->text().trimmed(), table->model(0)->index(0, 1).data().toString());
    // The item follows the window in front: the scheme has had no fragment since its last copy, so
    // it is disabled again.
    frame->mdiArea()->setActiveSubWindow(schemeWindow);
    EXPECT_FALSE(copy->isEnabled());
    fixture.prompter().expectMessageBox(prompt::Answer::Yes, "Закрыть схему?");
    frame->close();
}

TEST(MainFrame, AFileThatIsNoSchemeIsRefusedWithAMessage) {
    GuiFixture fixture;
    auto frame = fixture.makeFrame();
    // Two failures with messages of their own: a database that exists but holds no scheme, then a
    // path where there is no file. Each answer is queued just before its attempt.
    fixture.prompter().expectMessageBox(prompt::Answer::Ok, "Это не файл гидравлики!!!");
    EXPECT_FALSE(frame->openDocument(QString::fromStdString(fixture.copyOfBuilt("Справочная.mdb").string())));
    fixture.prompter().expectMessageBox(prompt::Answer::Ok, "Не удалось открыть файл");
    EXPECT_FALSE(frame->openDocument(QString::fromStdString((fixture.folder() / "нет.mdb").string())));
    // A refused file must not leave an empty window behind.
    EXPECT_TRUE(frame->mdiArea()->subWindowList().isEmpty());
}

TEST(MainFrame, AMissingDialogLibraryIsSaidOnce) {
    GuiFixture fixture;
    auto frame = fixture.makeFrame();
    frame->reportMissingLibrary("Strova не найдена");
    EXPECT_EQ(frame->pane(0)->text(), "Strova не найдена");
    // Overwriting the pane makes a repeated report visible: if the second call wrote its text
    // again, "Готово" would be gone.
    frame->pane(0)->setText("Готово");
    frame->reportMissingLibrary("Strova не найдена");
    EXPECT_EQ(frame->pane(0)->text(), "Готово");
}

} // namespace
} // namespace pelta::app

namespace pelta::app {
namespace {

TEST(SchemeUsersWindow, NamesFromThePasswordFileAreWrittenOnceOnOk) {
    testing::GuiFixture fixture;
    const PasswordFile passwordFile(fixture.copyOfBuilt("Password.mdb").string(), passwordFileKey());
    // The apostrophe is deliberate: it would end a quoted SQL string early, so the name must
    // survive both the password file and the scheme's list.
    passwordFile.addUser("О'Брайен", "1", 13);
    dao::Workspace workspace;
    dao::Database scheme(workspace);
    openShellDatabase(scheme, fixture.copyOfBuilt("demo.mdb").string(), OpenMode::ReadWrite);
    // Starts from a known list, so the result also shows that existing names are kept, and kept
    // first.
    writeSchemeUsers(scheme, {"Иванов"});

    SchemeUsersDialog dialog(scheme, passwordFile, fixture.prompter());
    // Titled by what it edits (not by the file chooser its template came from).
    EXPECT_EQ(dialog.windowTitle(), "Пользователи схемы");
    // Choices count from 0, so 1 picks the second name. It is queued twice because each
    // addFromPasswordFile() asks once, even when the name is already listed.
    fixture.prompter().expectChoice(1, "Выберите пользователя").expectChoice(1, "Выберите пользователя");
    dialog.addFromPasswordFile(); // names in order: Администратор, О'Брайен
    dialog.addFromPasswordFile(); // the same name again is not added
    EXPECT_EQ(dialog.names(), (std::vector<std::string>{"Иванов", "О'Брайен"}));
    // Up to here the new name is checked in the dialog's own list; reading the database after
    // accept() shows that it was written, and only once.
    dialog.accept();
    EXPECT_EQ(readSchemeUsers(scheme), (std::vector<std::string>{"Иванов", "О'Брайен"}));
    EXPECT_TRUE(fixture.prompter().finished());
}

} // namespace
} // namespace pelta::app
