#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QListWidget>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <filesystem>
#include <fstream>

#include "app/gui/peltaview.h"
#include "app/gui/selectiondialogs.h"
#include "app/shell/commandtable.h"
#include "guifixture.h"

namespace pelta::app {
namespace {

// Takes the desktop's "open this file" requests instead of a real viewer.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};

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

} // namespace
} // namespace pelta::app

#include "excelexport_xvfb_test.moc"
