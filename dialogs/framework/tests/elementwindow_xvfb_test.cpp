// The element window on an X server: a page with a pipe-sign row, the result
// page and a scheme page, each tab grabbed to a picture.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <filesystem>

#include "dialogs/controls/coolcontrols.h"
#include "dialogs/framework/databaseset.h"
#include "dialogs/framework/exportsession.h"
#include "dialogs/framework/mainpagedialog.h"
#include "dialogs/framework/pagedialog.h"
#include "dialogs/framework/peltaimports.h"
#include "dialogs/framework/resultpage.h"
#include "dialogs/framework/strovaapp.h"
#include "dialogs/framework/tests/gridfixture.h"
#include "dialogs/framework/tests/testenvironment.h"
#include "dialogs/reference/referencedata.h"
#include "platform/fs/folders.h"

namespace pelta::dialogs {
namespace {

namespace stdfs = std::filesystem;

// A page over the table Узел whose row is found by nomer. The constructor fixes the table names
// and grid rows; the header is filled later, from OnInitDialog.
class NodePage : public CPageDialog {
public:
    explicit NodePage(CDatabaseSet* databases) : CPageDialog(databases, 1) {
        tableName = "Узел";
        helpTableName = "Help_Узел";
        keyFieldName = "nomer";
        showFirstNode = true;
        // The row count includes header row 0, as in the grid fixture, so 4 leaves rows 1 to 3: h,
        // uzel and the pipe sign. The set-up and row calls take the column first, whereas
        // GetCellText takes the row first.
        grid()->SetupGrid(4, 4, combo(), &strovaApp().gridColours(), 1, nullptr);
        grid()->AddFieldRow(2, 1, EditorSignedNumber, "h", 0);
        grid()->AddFieldRow(2, 2, EditorCallFirst, "uzel", 0);
        SetPipeSignRow(0, 1, 3, 0);
    }

protected:
    void OnInitDialog() override {
        CPageDialog::OnInitDialog();
        SetupHeader();
    }
};

// Takes the place of the imported scheme-page function and ignores its last two arguments. The
// first must be a QWidget pointer passed as void, because static_cast makes no check. The parent
// widget owns the page it returns.
void* schemePageStandIn(void* parent, void*, void*) {
    auto* page = new CAutoCreateDialog(229, static_cast<QWidget*>(parent));
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("Схема сети"), page));
    return page;
}

TEST(ElementWindowOnScreen, PagesOfTheWindowAreDrawn) {
    testing::gridApplication();
    strovaApp().createSharedResources();
    exportSession().reset();
    resetLibraryTables();
    // Whatever an earlier run saved in the per-user folder would carry over into this one, so the
    // folder is emptied before any window is built.
    stdfs::remove_all(fs::userDataFolder(kLibraryProgram));
    const stdfs::path base = stdfs::path(testing::privateHome()) / "elementwindow_xvfb";
    stdfs::remove_all(base);
    stdfs::create_directories(base);
    const std::string scheme = (base / "Сеть.mdb").string();
    // Both help rows for the page and the one for a4 leave Velichina NULL, so they name a unit but
    // no quantity to convert by. The result page is therefore expected to show 82.5 just as
    // stored.
    testing::makeDatabase((base / "Help_Основная.mdb").string(),
                          {"CREATE TABLE [Help_Узел] (English TEXT(50), Help TEXT(130), HelpShiftF1 MEMO, "
                           "Velichina TEXT(50), Stand_Razmer TEXT(15))",
                           "INSERT INTO [Help_Узел] VALUES ('h', 'Геодезическая отметка', '', NULL, 'м')",
                           "INSERT INTO [Help_Узел] VALUES ('uzel', 'Номер узла', '', NULL, NULL)",
                           "CREATE TABLE [Help_PT_OUT] (English TEXT(50), Help TEXT(130), HelpShiftF1 MEMO, "
                           "Velichina TEXT(50), Stand_Razmer TEXT(15))",
                           "INSERT INTO [Help_PT_OUT] VALUES ('a4', 'Длина участка', '', NULL, 'м')"});
    // The key 1 given to the window and to the result context selects these rows. The file name
    // matters as well: Сеть is expected in the window title.
    testing::makeDatabase(
        scheme, {"CREATE TABLE [Узел] (nomer LONG, kod TEXT(20), uzel TEXT(25), pr TEXT(1), "
                 "pr1 TEXT(4), pr2 TEXT(4), h DOUBLE)",
                 "INSERT INTO [Узел] VALUES (1, 'К-12', 'У-7', 'П', 'П', 'П', 125.4)",
                 "CREATE TABLE [PT_OUT] (nomer LONG, a4 DOUBLE)", "INSERT INTO [PT_OUT] VALUES (1, 82.5)"});
    loadLibraryTables("Узел", base.string() + "/", scheme);
    setLibraryPaths("Узел", base.string() + "/", scheme);
    CDatabaseSet set;
    set.Open("Узел", base.string() + "/", scheme);
    // AddPages below is handed only one page. The result and scheme tabs come from this session
    // state and the import pointer, so all three are set before the window exists.
    exportSession().result = ResultContext{"PT_OUT", 1, -1};
    int document = 0;
    exportSession().scheme = SchemeContext{&document, nullptr};
    peltaImports().getPeltaDlg = &schemePageStandIn;

    {
        // The inner block destroys the window and its pages before the database set they point to
        // is closed.
        CMainPageDialog window(&set, 1);
        auto* page = new NodePage(&set);
        window.AddPages(page, nullptr, nullptr);
        window.show();
        QApplication::processEvents();
        // For the row with nomer 1 the title joins kod К-12, uzel У-7 and the sign П, then adds
        // the scheme's file name without its extension.
        EXPECT_EQ(window.windowTitle(), QStringLiteral("Узел ( К-12 У-7 П )  : Сеть : Свойства"));
        // Row 3 shows the word for the stored sign П, not the letter itself.
        EXPECT_EQ(page->grid()->GetCellText(3, 2), "Подача");
        ASSERT_EQ(window.tabs()->count(), 3);
        stdfs::create_directories(PICTURE_DIR);
        // The names follow the tab order: the node page, the result page, the scheme page.
        const char* names[] = {"strova-element-window.png", "strova-element-window-result.png",
                               "strova-element-window-scheme.png"};
        for (int tab = 0; tab < 3; ++tab) {
            window.tabs()->setCurrentIndex(tab);
            // Switching a tab queues layout and paint events. They are run before the grab so that
            // the picture shows the new page, and the size check holds for each tab.
            QApplication::processEvents();
            const QImage picture = window.grab().toImage();
            EXPECT_EQ(picture.size(), QSize(851, 393));
            picture.save(QString::fromStdString(std::string(PICTURE_DIR) + "/" + names[tab]));
        }
        EXPECT_EQ(window.resultPage()->grid()->GetCellText(1, 2), "82.5");
    }
    set.Close();
    // The import table and session outlive this test, so the function pointer and the address of
    // the local document variable are cleared here.
    peltaImports().getPeltaDlg = nullptr;
    exportSession().reset();
    resetLibraryTables();
}

} // namespace
} // namespace pelta::dialogs
