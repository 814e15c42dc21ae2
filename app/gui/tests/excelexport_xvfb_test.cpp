/*
 * Triggers menu commands of the main frame on a copy of the demo scheme and follows them through
 * to their results. Two tests export workbooks: they redirect the documents folder, catch the
 * request to open the file and read its cells with openpyxl. The third selects a pipe section,
 * loads a small map and asks for the supports on that section. The choosers are modal and block
 * trigger(), so a timer started beforehand answers them. The environment variable and the URL
 * handler belong to the whole process and are put back at the end.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "app/gui/dialogs/choicedialog.h"
#include "app/gui/frame/mainframe.h"
#include "app/gui/frame/mdiclientarea.h"
#include "app/gui/schemeview/peltaview.h"
#include "app/gui/schemeview/selectiondialogs.h"
#include "app/runs/protocolbar.h"
#include "app/shell/commandtable.h"
#include "gis/map/digitalmap.h"
#include "gis/map/mapclassifier.h"
#include "guifixture.h"
#include "model/networkgraph.h"
#include "model/schememodel.h"
#include "model/sectionlink.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/dao/tabledef.h"
#include "platform/fs/folders.h"
#include "platform/text/codepage.h"
#include "platform/text/numtext.h"
#include "results/gui/tablewindow.h"

namespace pelta::app {
namespace {

using testing::UrlCatcher;

// The text of a cell of the active sheet of a workbook, as openpyxl reads it.
QString cellText(const QString& path, const QString& cell) {
    // The path and the cell travel as program arguments, so quotes or Cyrillic letters in them
    // cannot break the script. An empty cell prints "None"; a script that fails prints nothing to
    // standard output, which gives an empty string.
    QProcess python;
    python.start(
        "/usr/bin/python3",
        {"-c", "import openpyxl, sys; print(openpyxl.load_workbook(sys.argv[1]).active[sys.argv[2]].value)",
         path, cell});
    python.waitForFinished(60000);
    return QString::fromUtf8(python.readAllStandardOutput()).trimmed();
}

TEST(ExcelExportFromMenu, TheListChooserOffersListsWithDataAndWritesTheChosenWorkbook) {
    testing::GuiFixture fixture;
    // This run's documents folder.
    QTemporaryDir home;
    const QString documents = home.filePath("Документы");
    std::filesystem::create_directories(documents.toStdString());
    std::filesystem::create_directories(home.filePath("config").toStdString());
    // Qt looks up the documents folder in user-dirs.dirs under XDG_CONFIG_HOME, so this file sends
    // the export into the temporary folder. It has to be in place before the command runs.
    std::ofstream(home.filePath("config/user-dirs.dirs").toStdString())
        << "XDG_DOCUMENTS_DIR=\"" << documents.toStdString() << "\"\n";
    // qgetenv returns a null array for an unset variable and an empty one for a variable set to
    // nothing. The clean-up at the end relies on that difference.
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
    UrlCatcher catcher;
    // Requests to open a file URL now go to the catcher's open slot instead of starting a desktop
    // program.
    QDesktopServices::setUrlHandler("file", &catcher, "open");

    const std::filesystem::path demo = fixture.copyOfBuilt("demo.mdb");
    auto frame = fixture.makeFrame();
    frame->resize(1280, 900);
    frame->show();
    ASSERT_TRUE(frame->openDocument(QString::fromStdString(demo.string())));
    testing::settle();
    QAction* command = frame->action(command::excelTables);
    ASSERT_NE(command, nullptr);
    EXPECT_TRUE(command->isEnabled());

    QStringList offered;
    // Queued before trigger(), which does not return while the chooser is open. The chooser's own
    // event loop runs this lambda, and the list it fills is checked once trigger() is back.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<ExportTablesDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        testing::settle();
        offered = testing::shownRows(dialog->list());
        testing::savePicture(*dialog, "pelta_excel_tables");
        // If the list is missing, the dialog is still accepted, since leaving it open would block
        // the test for good. The check of the offered rows then reports the gap.
        const auto found = dialog->list()->findItems("Протяженность трубопроводов", Qt::MatchExactly);
        if (!found.isEmpty())
            dialog->list()->setCurrentItem(found.first());
        dialog->accept();
    });
    command->trigger();
    testing::settle();

    // The heat-loss lists (.lst2) are not offered; the lengths list of the demo is.
    EXPECT_TRUE(offered.contains("Протяженность трубопроводов")) << offered.join("|").toStdString();
    EXPECT_FALSE(offered.contains("Тепловые потери"));
    // One URL means one workbook was opened. On failure the message gives the number of prompts
    // asked, a hint that a message box came up instead.
    ASSERT_EQ(catcher.urls.size(), 1) << fixture.prompter().asked().size();
    const QString written = catcher.urls.first().toLocalFile();
    EXPECT_TRUE(written.startsWith(documents)) << written.toStdString();
    EXPECT_TRUE(QFileInfo(written).fileName().startsWith("Протяженность трубопроводов "));
    EXPECT_EQ(cellText(written, "A1"), "Система теплоснабжения : Система теплоснабжения");
    // The shipped template's heading row stays over the block; the rows follow from row 4.
    EXPECT_EQ(cellText(written, "A2"), "Участки трубопроводов");
    EXPECT_EQ(cellText(written, "B3"), "Начальный узел");
    // Row 4 is the first data row, and "None" would mean that it is empty. The comparisons above
    // have already shown that the file can be read.
    EXPECT_NE(cellText(written, "B4"), "None");

    // The handler refers to the local catcher, so it has to be removed before the catcher goes out
    // of scope.
    QDesktopServices::unsetUrlHandler("file");
    if (oldConfig.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", oldConfig);
}

TEST(ExcelExportFromMenu, TheNormativeLossRunWorksOnACopyAndEndsWithItsWorkbook) {
    testing::GuiFixture fixture;
    QTemporaryDir home;
    const QString documents = home.filePath("Документы");
    std::filesystem::create_directories(documents.toStdString());
    std::filesystem::create_directories(home.filePath("config").toStdString());
    std::ofstream(home.filePath("config/user-dirs.dirs").toStdString())
        << "XDG_DOCUMENTS_DIR=\"" << documents.toStdString() << "\"\n";
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
    UrlCatcher catcher;
    // Set before the run because the workbook is opened when the calculation ends, long after the
    // command was triggered.
    QDesktopServices::setUrlHandler("file", &catcher, "open");

    const std::filesystem::path demo = fixture.copyOfBuilt("demo.mdb");
    auto frame = fixture.makeFrame();
    frame->resize(1280, 900);
    frame->show();
    ASSERT_TRUE(frame->openDocument(QString::fromStdString(demo.string())));
    testing::settle();
    QAction* command = frame->action(command::normativeLossRun);
    ASSERT_NE(command, nullptr);
    EXPECT_TRUE(command->isEnabled());

    // Season "Отопительный", then the source "1" (ТЭЦ-1): each chooser is
    // answered once it is the active modal window.
    QStringList seasons, sources;
    // Remembers the dialog handled last, so that a tick arriving while it is still closing does
    // not answer it a second time.
    QDialog* answered = nullptr;
    QTimer chooser;
    // Two choosers follow one another inside a single trigger(), so a repeating timer polls for
    // them; a single shot would answer just the first.
    chooser.setInterval(20);
    QObject::connect(&chooser, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<ChoiceDialog*>(QApplication::activeModalWidget());
        if (!dialog || dialog == answered || !dialog->isVisible())
            return;
        answered = dialog;
        // An empty season list marks the first chooser. Once it is filled, the next dialog is
        // taken as the source chooser and the polling stops.
        if (seasons.isEmpty()) {
            seasons = testing::shownRows(dialog->list());
            dialog->list()->setCurrentRow(0);
        } else {
            sources = testing::shownRows(dialog->list());
            const auto found = dialog->list()->findItems("1", Qt::MatchExactly);
            if (!found.isEmpty())
                dialog->list()->setCurrentItem(found.first());
            chooser.stop();
        }
        dialog->accept();
    });
    chooser.start();
    // Registered before the command starts, so that the closing message of the run finds its
    // answer ready.
    fixture.prompter().expectMessageBox(prompt::Answer::Ok, "Расчет тепловых потерь закончен");
    command->trigger();
    // At this point both choosers have been answered, but the calculation may still be going on;
    // the loop below waits for it.
    EXPECT_EQ(seasons, (QStringList{"Отопительный", "Летний"}));
    EXPECT_TRUE(sources.contains("1")) << sources.join("|").toStdString();
    const RunRequest request = frame->lastRunRequest();
    // Guards the access to argument 0. The comparison of the rest then fixes the count at exactly
    // seven: the copy, the scheme after -f, the source "1" after -poteri, and the season's row 0
    // after -sezon.
    ASSERT_GE(request.arguments.size(), 7);
    EXPECT_NE(request.arguments[0].toStdString(), demo.string()); // the run's own copy
    EXPECT_EQ(request.arguments.mid(1),
              (QStringList{"-f", QString::fromStdString(demo.string()), "-poteri", "1", "-sezon", "0"}));
    // The end of the run reaches the window through events, so they must be processed while
    // waiting. Each round sleeps 25 ms, so 2400 rounds wait at least 60 seconds before giving up.
    for (int i = 0; i < 2400 && frame->protocolView()->isRunning(); ++i) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(25);
    }
    testing::settle();
    ASSERT_FALSE(frame->protocolView()->isRunning());
    EXPECT_TRUE(fixture.prompter().finished()) << fixture.prompter().problems().front();

    // The loss tables went into the copy; the scheme has none of them.
    {
        // Opened read-only, so that looking for the tables cannot alter the scheme. The block
        // closes the database again before the workbook is examined.
        dao::Database scheme;
        dao::OpenOptions readOnly;
        readOnly.readOnly = true;
        scheme.open(demo.string(), readOnly);
        EXPECT_FALSE(scheme.tableExists("TEMP_IST_OUT"));
        EXPECT_FALSE(scheme.tableExists("POT_Нагрузки"));
    }
    // The workbook of the copy's loss tables was written and opened.
    ASSERT_EQ(catcher.urls.size(), 1) << fixture.prompter().asked().size();
    const QString written = catcher.urls.first().toLocalFile();
    EXPECT_TRUE(written.startsWith(documents)) << written.toStdString();
    EXPECT_TRUE(QFileInfo(written).fileName().startsWith("Тепловые потери ")) << written.toStdString();
    EXPECT_EQ(cellText(written, "A1"), "Система теплоснабжения : Система теплоснабжения");

    QDesktopServices::unsetUrlHandler("file");
    if (oldConfig.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", oldConfig);
}

// A plain map "plan.mdb" with the layer "Опора" of two point objects: ID 1 at
// (x, y), ID 2 far away (scheme units, y down; the table keeps y up).
std::filesystem::path writeSupportsMap(const std::filesystem::path& folder, long x, long y) {
    const std::filesystem::path path = folder / "plan.mdb";
    dao::Database::createDatabase(path.string());
    dao::Database db;
    db.open(path.string());
    dao::TableDef t("Опора");
    // The inserts below leave out ID, so the counter numbers the objects in the order of
    // insertion: 1 for the near one, 2 for the far one.
    t.addField(dao::FieldDef::counter("ID"));
    t.addField(dao::FieldDef::memo("COORD"));
    for (const char* c : {"EMinX", "EMinY", "EMaxX", "EMaxY"})
        t.addField(c, dao::DataType::Long);
    t.addIndex(dao::IndexDef::primaryKey("ID"));
    db.createTable(t);
    // The sign of y is turned for the table. For x = 100 and y = 200 the first row gets COORD "100
    // -200 " and the second "500100 -500200 ". An object is a single point, so its minimum and
    // maximum extents are equal.
    for (auto [px, py] : {std::pair{x, y}, std::pair{x + 500000, y + 500000}})
        db.execute("INSERT INTO [Опора] ([COORD], [EMinX], [EMinY], [EMaxX], [EMaxY]) VALUES (?, ?, ?, ?, ?)",
                   {dao::Variant(text::formatC("%ld %ld ", px, -py)), static_cast<std::int32_t>(px),
                    static_cast<std::int32_t>(-py), static_cast<std::int32_t>(px),
                    static_cast<std::int32_t>(-py)});
    // Closed before the function returns, so that the frame can open a finished file.
    db.close();
    const std::string font = "\"Arial\",14,0,0,0,400,0,0,0,204,0,0,0,0,0";
    // The layer description lies beside the database under the same base name and names the layer
    // like the table. It is written in code page 1251, and binary mode keeps the line ends as they
    // are.
    std::ofstream(folder / "plan.ki2", std::ios::binary) << text::fromUtf8(
        text::CodePage::Cp1251, "WIN32\n*,1,0,16711680,16777215,99,0,0,\"Опора\",\"\",\"\",0," + font + "\n");
    return path;
}

TEST(SelectionExportFromMenu, TheSupportsOnTheSelectedSectionsThroughTheInputTablesCommand) {
    testing::GuiFixture fixture;
    const std::filesystem::path demo = fixture.copyOfBuilt("demo.mdb");
    auto frame = fixture.makeFrame();
    frame->resize(1280, 900);
    frame->show();
    ASSERT_TRUE(frame->openDocument(QString::fromStdString(demo.string())));
    testing::settle();
    auto* view = qobject_cast<CPeltaView*>(frame->activeSchemeView());
    ASSERT_NE(view, nullptr);
    model::CNetworkGraph& graph = *view->document().model()->graph;
    // One placed link of the demo, selected with its two nodes.
    graph.ClearMarks();
    model::SectionLink* chosen = nullptr;
    for (auto& [key, node] : graph.nodes()) {
        // Taking just end 0 looks at a link from one of its two nodes. A positive x at both nodes
        // serves as the sign that the link has been placed on the scheme.
        for (model::LinkRef ref : model::linksOf(&node))
            if (ref.end == 0 && node.position.x > 0 && ref.other()->position.x > 0) {
                chosen = ref.link;
                break;
            }
        if (chosen)
            break;
    }
    ASSERT_NE(chosen, nullptr);
    chosen->selected = chosen->end[0]->selected = chosen->end[1]->selected = 1;
    // The first support is put on the section's own end node, rounded to whole units as the map
    // stores them. The second lies 500000 units away on both axes, far from the section.
    const auto x = std::lround(chosen->end[0]->position.x);
    const auto y = std::lround(chosen->end[0]->position.y);
    const QString mapFile = QString::fromStdString(writeSupportsMap(fixture.folder(), x, y).string());
    // Replaces the file dialog with a fixed answer, the map just written, so that loading needs no
    // user.
    frame->setMapFilesChooser([&] { return std::optional<QStringList>(QStringList{mapFile}); });
    ASSERT_EQ(frame->loadGeobaseFiles(), 1);
    ASSERT_NE(frame->loadedApplicationMap(), nullptr);
    gismap::CDigitalMap& map = frame->applicationMap();
    view->SetMenuMode(kMenuModeRegistry);

    QStringList offered;
    // As with the export chooser, the answer is queued first and runs inside the dialog's event
    // loop during trigger().
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<ChoiceDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        testing::settle();
        offered = testing::shownRows(dialog->list());
        testing::savePicture(*dialog, "pelta_selection_source_tables");
        const auto found = dialog->list()->findItems("Опора", Qt::MatchExactly);
        if (!found.isEmpty())
            dialog->list()->setCurrentItem(found.first());
        dialog->accept();
    });
    QAction* command = frame->action(command::queryTables);
    ASSERT_NE(command, nullptr);
    command->trigger();
    testing::settle();

    ASSERT_FALSE(offered.isEmpty());
    // The map layer comes after the tables of the scheme, so the pipelines stand first and the
    // loaded layer last.
    EXPECT_EQ(offered.first(), "Трубопроводы");
    EXPECT_EQ(offered.last(), "Опора");
    // The near object only: marked on the map, kept in VYD and shown.
    gismap::CMapLayer* layer = map.classifier()->FindLayer("Опора");
    ASSERT_NE(layer, nullptr);
    ASSERT_EQ(layer->objects.size(), 2U);
    // The objects stand in ID order, so index 0 is the support on the section and index 1 the far
    // one.
    EXPECT_EQ(layer->objects[0].selected, 1);
    EXPECT_EQ(layer->objects[1].selected, 0);
    dao::Database vyd;
    // Read straight from the file to show that the selection was stored as well as marked: the nom
    // column must hold the single ID 1.
    vyd.open((fs::userDataFolder("pelta") / "vyd.mdb").string());
    dao::Recordset rows(vyd);
    rows.open("SELECT nom FROM [VYD]", dao::RecordsetType::Snapshot);
    std::vector<std::int32_t> ids;
    for (; !rows.isEOF(); rows.moveNext())
        ids.push_back(rows.value(0).toLong());
    EXPECT_EQ(ids, (std::vector<std::int32_t>{1}));
    QMdiSubWindow* sub = frame->mdiArea()->currentSubWindow();
    ASSERT_NE(sub, nullptr);
    auto* window = qobject_cast<results::TableWindow*>(sub->widget());
    ASSERT_NE(window, nullptr) << fixture.prompter().asked().size();
    EXPECT_EQ(window->request().m_strTable, "Опора");
    ASSERT_NE(window->grid(0), nullptr);
    // The layer has two objects, so a single row shows that the window is limited to the
    // selection.
    EXPECT_EQ(window->grid(0)->model()->rowCount(), 1);
    testing::savePicture(*frame, "pelta_supports_on_selection");
}

} // namespace
} // namespace pelta::app
