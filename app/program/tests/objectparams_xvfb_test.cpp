// The object-parameters window on a fixture object of a copy of the template,
// with an archive file, and the archive settings dialog; grabbed to PNG.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "app/gui/dialogs/winccprojectdialog.h"
#include "app/gui/tests/guifixture.h"
#include "app/program/objectparamsdialog.h"
#include "model/objectparams.h"
#include "platform/archive/processarchive.h"
#include "platform/dao/database.h"
#include "platform/text/localtime.h"
#include "results/records/editflexgrid.h"

namespace pelta::app {
namespace {

TEST(ObjectParamsWindow, ShowsTheArchivedValuesOfOneObject) {
    testing::GuiFixture fixture;
    const std::filesystem::path schemePath = fixture.copyOfBuilt("Основная.mdb");
    dao::Database scheme;
    scheme.open(schemePath.string());
    scheme.execute("INSERT INTO [Объекты с измеряемыми параметрами] ([kod], [uzel], [pP_fakt_tag], "
                   "[pO_fakt_tag], [tP_fakt_tag]) VALUES ('1', 'ТК-5', 'T.P1', 'T.P2', 'T.T1')");
    // Dereferenced without a check, so it relies on the row inserted above: the node key is built
    // from the same kod and uzel.
    const long key = *model::measuredObjectKey(scheme, model::makeNodeKey("1", "ТК-5", " "));
    // One fixed moment serves both the archive samples and chooseMoment, so the outcome does not
    // depend on the clock.
    const std::int64_t moment = *text::localMoment({2011, 3, 5, 14, 0, 0});
    {
        // The inner block ends the writer after its commit, before the archive is opened for
        // reading.
        archive::ArchiveWriter writer(fixture.folder() / "archive.db");
        writer.add("T.P1", moment - 60, "64.321");
        writer.add("T.T1", moment - 10, "118", archive::ValueType::Integer);
        writer.add("T.P2", moment - 121, "40.0"); // outside the window: no row
        writer.commit();
    }
    // Sources takes a pointer to it, so it is declared before the dialog and outlives it.
    archive::ProcessArchive archive;
    ASSERT_TRUE(archive.Open(fixture.folder().string(), "archive.db"));

    CObjectParamsDlg::Sources sources;
    sources.archive = &archive;
    // Answers the question for the moment at once, so no window waits for a user.
    sources.chooseMoment = [moment](QWidget*) { return std::optional<std::int64_t>(moment); };
    sources.helpDatabase = std::string(PELTA_PROGRAM_DIR) + "/Help_Основная.mdb";
    sources.unitsDatabase = std::string(PELTA_PROGRAM_DIR) + "/Единицы.mdb";
    CObjectParamsDlg dialog(nullptr, scheme, "Объекты с измеряемыми параметрами",
                            QStringLiteral("Объекты с измеряемыми параметрами"), key, -1, sources);
    ASSERT_TRUE(dialog.Fill());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Объекты с измеряемыми параметрами (1 ТК-5) "));
    results::CEditFlexGrid& grid = *dialog.grid();
    EXPECT_EQ(grid.columnCount(), 4);
    EXPECT_EQ(grid.cellText(0, 1), QStringLiteral("Наименование"));
    EXPECT_EQ(grid.cellText(1, 1), QStringLiteral("Измеренное давление в подающем трубопроводе"));
    // The archived 64.321 is cut to two decimals, while the integer 118 in the next row stays
    // without any.
    EXPECT_EQ(grid.cellText(1, 2), QStringLiteral("64.32"));
    EXPECT_EQ(grid.cellText(1, 3), QStringLiteral("м")); // the user's unit of "Напор"
    // T.P2 has no row and leaves no gap: T.T1 moves up to row 2.
    EXPECT_EQ(grid.cellText(2, 2), QStringLiteral("118"));
    EXPECT_EQ(grid.cellText(3, 2), QString()); // no third row

    // The copy: each grid row from 1 on, tab-separated, ended by CR LF.
    const std::string text = dialog.copyText();
    // Four cells are joined by three tabs. The first is taken from the grid, as its text is not
    // what this test pins down.
    const std::string first =
        grid.cellText(1, 0).toStdString() + "\tИзмеренное давление в подающем трубопроводе\t64.32\tм\r\n";
    EXPECT_EQ(text.substr(0, first.size()), first);
    std::size_t lines = 0;
    // Moves on by 2, the length of CR LF, so that each line end is counted once.
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2))
        ++lines;
    // The heading, row 0, is not copied, hence one line fewer than the grid has rows.
    EXPECT_EQ(static_cast<int>(lines), grid.rowCount() - 1);
    // Three tabs right before the line end mean that columns 1 to 3 are empty; column 0 is left
    // open.
    EXPECT_NE(text.find("\t\t\t\r\n"), std::string::npos); // the empty rows
    dialog.OnCopy();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), text);

    dialog.show();
    dialog.resize(900, 420);
    testing::settle();
    const int nameWidth = grid.columnWidth(1);
    const int valueWidth = grid.columnWidth(2);
    dialog.resize(1100, 420);
    testing::settle();
    // The window grew by 200; the name column has to take more than 150 of that, while the value
    // column keeps its width.
    EXPECT_GT(grid.columnWidth(1), nameWidth + 150);
    EXPECT_EQ(grid.columnWidth(2), valueWidth);
    testing::savePicture(dialog, "object-params");
}

TEST(ArchiveSettingsDialog, RoundTripThroughTheProfile) {
    testing::GuiFixture fixture;
    profile::Profile& profile = fixture.profile();
    // Server and project are seeded here and not edited in the dialog, so they must come through
    // its acceptance unchanged; the other three values are entered in the dialog.
    profile.writeString("Settings", "server", "/mnt/archive");
    profile.writeString("Settings", "project", "cc_project.db");
    // Set from the timer below, so it proves that the dialog really ran and was not skipped.
    bool shown = false;
    EXPECT_TRUE(runArchiveSettingsCommand(profile, nullptr, [&](CWinCCProjectDlg& dialog) {
        EXPECT_EQ(qobject_cast<QLineEdit*>(dialog.control(1310))->text(), QStringLiteral("/mnt/archive"));
        EXPECT_EQ(qobject_cast<QLineEdit*>(dialog.control(1335))->text(), QString());
        // The text holds a single backslash, which has to come back from the profile unaltered.
        qobject_cast<QLineEdit*>(dialog.control(1335))->setText(QStringLiteral("parametri\\temp_vozdyha2"));
        // Replaces the file choice, so the clicks below get a path at once instead of opening a
        // file dialog.
        dialog.chooseDatabase = [](const QString&) { return std::optional<QString>("/data/откл.mdb"); };
        dialog.chooseAnalysisFile = [](const QString&) { return std::optional<QString>("/data/анализ.xls"); };
        qobject_cast<QPushButton*>(dialog.control(1293))->click();
        qobject_cast<QPushButton*>(dialog.control(1324))->click();
        // Fires once events are processed again, after this callback has returned; by then both
        // clicks have been handled, so the picture shows the chosen values before accept() ends
        // the dialog.
        QTimer::singleShot(0, &dialog, [&] {
            testing::savePicture(dialog, "archive-settings");
            shown = true;
            dialog.accept();
        });
    }));
    EXPECT_TRUE(shown);
    // Reopened so that the values are read back from what was stored; the profile is then asked
    // for anew instead of using the earlier reference.
    fixture.reopenProfile();
    const ArchiveSettings read = readArchiveSettings(fixture.profile());
    EXPECT_EQ(read.server, "/mnt/archive");
    EXPECT_EQ(read.project, "cc_project.db");
    EXPECT_EQ(read.tagTn, "parametri\\temp_vozdyha2");
    EXPECT_EQ(read.pathBaza, "/data/откл.mdb");
    EXPECT_EQ(read.pathExcel, "/data/анализ.xls");
}

} // namespace
} // namespace pelta::app
