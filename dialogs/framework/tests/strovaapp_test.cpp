// The library's application object: the shared brushes and grid colours,
// made once over every window, and the colour handlers of the pages.

#include "dialogs/framework/strovaapp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QTimer>
#include <filesystem>

#include "dialogs/framework/exportsession.h"
#include "dialogs/framework/mainpagedialog.h"
#include "dialogs/framework/showworker.h"
#include "dialogs/framework/tests/testenvironment.h"
#include "dialogs/framework/windowclasses.h"
#include "dialogs/framework/windowcommands.h"
#include "platform/dao/database.h"

namespace pelta::dialogs {
namespace {

namespace stdfs = std::filesystem;

QApplication& application() {
    // Static because QApplication refers to argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "dialogs_framework_gui_tests";
    static char* argv[] = {name, nullptr};
    // Never destroyed: Qt's input devices must not go after it at exit.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// The window frame alone, as the show dispatch opens it.
class FrameWindow : public CMainPageDialog {
public:
    explicit FrameWindow(const WindowRequest& request)
        : CMainPageDialog(request.databases, request.key, kTemplate, static_cast<QWidget*>(request.parent)) {
        keepWindowRequest(*this, request);
    }
};

TEST(StrovaApp, GridColoursAreStoredValuesAndSystemRoles) {
    application();
    // A local object rather than strovaApp(), whose creations the last test counts.
    CStrovaApp app;
    app.createSharedResources();
    const GridColourSet& colours = app.gridColours();
    EXPECT_EQ(colours.backColor, 0xCCFFFFu);
    EXPECT_EQ(colours.backColorBkg, 0x9FB8C8u);
    EXPECT_EQ(colours.backColorFixed, 0x6FB7FFu);
    EXPECT_EQ(colours.backColorSel, 13u);
    // Values with the top bit set are not colours but system roles, looked up in the palette at
    // the time of use; those without it are plain colours.
    EXPECT_EQ(colours.foreColor, 0x80000008u);
    EXPECT_EQ(colours.foreColorFixed, 0x80000012u);
    EXPECT_EQ(colours.foreColorSel, 0x8000000Eu);
    EXPECT_EQ(colours.gridColor, 0xC0C0C0u);
    EXPECT_EQ(colours.gridColorFixed, 0u);

    // Three colours that differ from one another, so that a role resolved through the wrong
    // palette entry would be noticed.
    QPalette palette;
    palette.setColor(QPalette::WindowText, QColor(1, 2, 3));
    palette.setColor(QPalette::ButtonText, QColor(4, 5, 6));
    palette.setColor(QPalette::HighlightedText, QColor(7, 8, 9));
    EXPECT_EQ(gridColour(colours.foreColor, palette), QColor(1, 2, 3));
    EXPECT_EQ(gridColour(colours.foreColorFixed, palette), QColor(4, 5, 6));
    EXPECT_EQ(gridColour(colours.foreColorSel, palette), QColor(7, 8, 9));
    // 0x00BBGGRR: 0x6FB7FF is red FF, green B7, blue 6F.
    EXPECT_EQ(gridColour(colours.backColorFixed, palette), QColor(0xFF, 0xB7, 0x6F));
    // The lowest byte is red, so the plain value 13 is a nearly black red and not a role number.
    EXPECT_EQ(gridColour(colours.backColorSel, palette), QColor(13, 0, 0));
}

TEST(StrovaApp, PatternBrushesComeFromTheLibrarysPictures) {
    application();
    CStrovaApp app;
    app.createSharedResources();
    for (const QBrush* brush : {&app.pageBrush(), &app.transparentBrush()}) {
        EXPECT_EQ(brush->style(), Qt::TexturePattern);
        EXPECT_EQ(brush->textureImage().size(), QSize(128, 128));
    }
    EXPECT_NE(app.pageBrush().textureImage(), app.transparentBrush().textureImage());

    QWidget page;
    auto* label = new QLabel(QStringLiteral("Параметр"), &page);
    // Turned on first so that the later check proves the handler turned it off. A label that fills
    // its own background would hide the page's pattern behind it.
    label->setAutoFillBackground(true);
    const QBrush& brush = app.pageCtlColor(page);
    // Compares addresses: the handler returns the shared brush itself, not a copy.
    EXPECT_EQ(&brush, &app.pageBrush());
    EXPECT_EQ(page.palette().brush(QPalette::Window).textureImage(), app.pageBrush().textureImage());
    EXPECT_FALSE(label->autoFillBackground());
    // Applied to the same page, so it also shows that the second handler replaces the brush set by
    // the first.
    app.transparentCtlColor(page);
    EXPECT_EQ(page.palette().brush(QPalette::Window).textureImage(), app.transparentBrush().textureImage());
}

// Two windows one after the other: the brushes are made before the first and
// kept for the second.
TEST(StrovaApp, BrushesAreMadeOnceOverTwoWindows) {
    application();
    const stdfs::path folder = stdfs::path(testing::privateHome()) / "brushes";
    stdfs::create_directories(folder);
    const std::string scheme = (folder / "scheme.mdb").string();
    dao::Database::createDatabase(scheme, dao::CreateOptions{{}, 1, true});
    windowClasses().clear();
    // Registered under the class that the kind shown below maps to, so the dispatch makes a real
    // frame window.
    windowClasses().registerClass("CUselMain",
                                  [](const WindowRequest& request) -> std::unique_ptr<ElementWindow> {
                                      return std::make_unique<DialogWindowRun<FrameWindow>>(request);
                                  });
    // The preparation asks for the resources on each show; the count staying at 1 shows that
    // repeated calls make nothing new.
    setWindowPreparation([] { strovaApp().createSharedResources(); });
    const std::string picture = std::string(PICTURE_DIR) + "/strova-frame-window.png";
    stdfs::create_directories(PICTURE_DIR);
    std::vector<QString> classes;
    for (int window = 0; window < 2; ++window) {
        // Queued before the show, because showObjectFromName blocks in the modal loop and the
        // timer fires inside it. Capturing by reference works since the call returns before the
        // loop variable and the vector go away.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            classes.push_back(dialog->property("windowClass").toString());
            EXPECT_EQ(strovaApp().resourceCreations(), 1);
            if (window == 0)
                dialog->grab().save(QString::fromStdString(picture));
            // Closes the window with 2, the code the show then returns; without it the modal loop
            // would not end.
            dialog->done(2);
        });
        int key = 1;
        const std::string base = folder.string() + "/";
        EXPECT_EQ(showObjectFromName("Узел", base.c_str(), scheme.c_str(), &key, 0, nullptr), 2);
    }
    EXPECT_EQ(classes, (std::vector<QString>{QStringLiteral("CUselMain"), QStringLiteral("CUselMain")}));
    EXPECT_EQ(strovaApp().resourceCreations(), 1);
    // The registry and the preparation are shared by the process, so both are emptied for the
    // tests that follow.
    windowClasses().clear();
    setWindowPreparation({});
}

} // namespace
} // namespace pelta::dialogs
