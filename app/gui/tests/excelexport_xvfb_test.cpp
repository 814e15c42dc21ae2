#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QListWidget>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <filesystem>
#include <fstream>

#include "app/gui/choicedialog.h"
#include "app/gui/mainframe.h"
#include "app/gui/peltaview.h"
#include "app/gui/selectiondialogs.h"
#include "app/runs/protocolbar.h"
#include "app/shell/commandtable.h"
#include "guifixture.h"
#include "platform/dao/database.h"

namespace pelta::app {
namespace {

using testing::UrlCatcher;

// The text of a cell of the active sheet of a workbook, as openpyxl reads it.
QString cellText(const QString& path, const QString& cell) {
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
    std::ofstream(home.filePath("config/user-dirs.dirs").toStdString())
        << "XDG_DOCUMENTS_DIR=\"" << documents.toStdString() << "\"\n";
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
    UrlCatcher catcher;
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
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<ExportTablesDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        testing::settle();
        offered = testing::shownRows(dialog->list());
        testing::savePicture(*dialog, "pelta_excel_tables");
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
    ASSERT_EQ(catcher.urls.size(), 1) << fixture.prompter().asked().size();
    const QString written = catcher.urls.first().toLocalFile();
    EXPECT_TRUE(written.startsWith(documents)) << written.toStdString();
    EXPECT_TRUE(QFileInfo(written).fileName().startsWith("Протяженность трубопроводов "));
    EXPECT_EQ(cellText(written, "A1"), "Система теплоснабжения : Система теплоснабжения");
    EXPECT_EQ(cellText(written, "B3"), "uzel1");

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
    QDialog* answered = nullptr;
    QTimer chooser;
    chooser.setInterval(20);
    QObject::connect(&chooser, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<ChoiceDialog*>(QApplication::activeModalWidget());
        if (!dialog || dialog == answered || !dialog->isVisible())
            return;
        answered = dialog;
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
    fixture.prompter().expectMessageBox(prompt::Answer::Ok, "Расчет тепловых потерь закончен");
    command->trigger();
    EXPECT_EQ(seasons, (QStringList{"Отопительный", "Летний"}));
    EXPECT_TRUE(sources.contains("1")) << sources.join("|").toStdString();
    const RunRequest request = frame->lastRunRequest();
    ASSERT_GE(request.arguments.size(), 7);
    EXPECT_NE(request.arguments[0].toStdString(), demo.string()); // the run's own copy
    EXPECT_EQ(request.arguments.mid(1),
              (QStringList{"-f", QString::fromStdString(demo.string()), "-poteri", "1", "-sezon", "0"}));
    for (int i = 0; i < 2400 && frame->protocolView()->isRunning(); ++i) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(25);
    }
    testing::settle();
    ASSERT_FALSE(frame->protocolView()->isRunning());
    EXPECT_TRUE(fixture.prompter().finished()) << fixture.prompter().problems().front();

    // The loss tables went into the copy; the scheme has none of them.
    {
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

} // namespace
} // namespace pelta::app
