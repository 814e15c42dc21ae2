// The export commands of the scheme take their folders and files as paths:
// none of them moves the process's current folder, whether it writes its
// file or fails.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QTimer>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <utility>

#include "app/gui/dialogs/choicedialog.h"
#include "app/gui/exports/exportcommands.h"
#include "app/gui/frame/mainframe.h"
#include "app/gui/schemeview/peltaview.h"
#include "app/shell/commandtable.h"
#include "guifixture.h"
#include "platform/fs/folders.h"

namespace pelta::app {
namespace {

using testing::GuiFixture;

std::string processFolder() {
    char buffer[4096] = {};
    return ::getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

// Answers the next list chooser with its first row.
void chooseFirstRow() {
    QTimer::singleShot(0, [] {
        if (auto* chooser = qobject_cast<ChoiceDialog*>(QApplication::activeModalWidget())) {
            chooser->list()->setCurrentRow(0);
            chooser->accept();
        }
    });
}

// The process's current folder, restored when the test ends.
struct CurrentFolder {
    QString saved = QDir::currentPath();
    ~CurrentFolder() { QDir::setCurrent(saved); }
};

TEST(ExportFolders, EveryExportLeavesTheCurrentFolderAsItWas) {
    GuiFixture fixture;
    CurrentFolder restore;
    // The path the next file or folder dialog gives.
    auto answer = std::make_shared<std::optional<QString>>();
    setExportPathChooser([answer](const QString&) { return std::exchange(*answer, std::nullopt); });
    struct Uninstall {
        ~Uninstall() { setExportPathChooser({}); }
    } uninstall;
    const std::filesystem::path demo = fixture.demoWithoutItsMap();
    const std::filesystem::path out = fixture.folder() / "out";
    const std::filesystem::path current = fixture.folder() / "current";
    std::filesystem::create_directories(out / "shape");
    std::filesystem::create_directories(current);
    // An empty "Excel" folder of the user's: no list is there.
    std::filesystem::create_directories(fs::userDataFolder("pelta") / "Excel");
    auto frame = fixture.makeFrame();
    ASSERT_TRUE(frame->openDocument(QString::fromStdString(demo.string())));
    auto* view = qobject_cast<CPeltaView*>(frame->activeSchemeView());
    ASSERT_NE(view, nullptr);
    const auto trigger = [&](int id) {
        return [&frame, id] {
            ASSERT_TRUE(frame->action(id)->isEnabled()) << id;
            frame->action(id)->trigger();
        };
    };
    const auto fileWith = [](std::filesystem::path path, std::string text) {
        return [path, text] {
            std::ifstream in(path, std::ios::binary);
            const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            return content.find(text) != std::string::npos;
        };
    };
    const auto hasShapefile = [&out] {
        for (const auto& entry : std::filesystem::directory_iterator(out / "shape"))
            if (entry.path().extension() == ".shp")
                return true;
        return false;
    };
    // Paths no file can be made at, even by the superuser: a name of 200
    // letters of two bytes each (longer than a file name may be), and a
    // folder where the first shapefile's name is taken by a folder.
    const QString tooLong = QString::fromStdString((out / "").string()) + QString(200, QChar(u'ж'));
    std::filesystem::create_directories(out / "blocked" / "demo_Участок теплопровода.shp");

    struct Case {
        const char* name;
        std::function<void()> run;
        std::optional<QString>
            answer; // the path given to its file or folder dialog (empty: its chooser's first row)
        std::optional<std::string> failure; // the message of a failed export (fragment)
        std::function<bool()> written;
    };
    const Case cases[] = {
        {"DXF", trigger(command::exportDxf), QString::fromStdString((out / "scheme.dxf").string()),
         std::nullopt, fileWith(out / "scheme.dxf", "SECTION")},
        {"DXF that cannot be written", trigger(command::exportDxf), tooLong + ".dxf", "", {}},
        {"shapefiles", trigger(command::exportShape), QString::fromStdString((out / "shape").string()),
         std::nullopt, hasShapefile},
        {"shapefiles that cannot be written",
         trigger(command::exportShape),
         QString::fromStdString((out / "blocked").string()),
         "",
         {}},
        {"text scheme", trigger(command::schemeText), QString::fromStdString((out / "scheme.txt").string()),
         std::nullopt, [&out] { return std::filesystem::file_size(out / "scheme.txt") > 0; }},
        {"text scheme that cannot be written", trigger(command::schemeText), tooLong + ".txt", "", {}},
        {"workbook lists of an empty folder", trigger(command::excelTables), std::nullopt, "Нет данных", {}},
        {"heat losses without their list", trigger(command::excelHeatLosses), QString(), "", {}},
        {"cooling time without its list", trigger(command::excelCoolingTime), std::nullopt, "", {}},
        {"heat-loss run tables on a copy that does not open",
         [&] {
             exportLossTablesCommand(*view, frame->programFolder(), "OUT_Тепловые потери.lst2",
                                     (out / "нет.mdb").string(), std::nullopt, fixture.prompter());
         },
         std::nullopt,
         "не открывается",
         {}},
        {"analysis workbook not set", trigger(command::analysisWorkbook), std::nullopt, "не задана", {}},
        {"geobase fittings without a map",
         trigger(command::geobaseFittings),
         std::nullopt,
         "Цифровая карта не загружена",
         {}},
        {"heat chambers without a map",
         trigger(command::heatChambers),
         std::nullopt,
         "Цифровая карта не загружена",
         {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(current.string())));
        const std::string before = QDir::currentPath().toStdString();
        const std::string beforeProcess = processFolder();
        ASSERT_EQ(std::filesystem::path(beforeProcess), std::filesystem::canonical(current));
        if (test.failure)
            fixture.prompter().expectMessageBox(prompt::Answer::Ok, *test.failure);
        if (test.answer && test.answer->isEmpty())
            chooseFirstRow();
        else
            *answer = test.answer;
        test.run();
        testing::settle();
        EXPECT_EQ(QDir::currentPath().toStdString(), before);
        EXPECT_EQ(processFolder(), beforeProcess);
        EXPECT_TRUE(fixture.prompter().finished()) << fixture.prompter().problems().front();
        if (test.written)
            EXPECT_TRUE(test.written());
    }
    // Nothing was written into the current folder either.
    EXPECT_TRUE(std::filesystem::is_empty(current));
}

} // namespace
} // namespace pelta::app
