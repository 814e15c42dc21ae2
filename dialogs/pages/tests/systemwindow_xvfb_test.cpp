// The heat-supply system window on real pixels after "Установить
// температуры": its main tab with the four means and its monthly tab.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>

#include "dialogs/controls/coolcontrols.h"
#include "dialogs/framework/windowclasses.h"
#include "dialogs/pages/elementwindows.h"
#include "dialogs/pages/heatsourcepages.h"
#include "dialogs/pages/pagedwindows.h"
#include "dialogs/pages/systempages.h"
#include "dialogs/pages/tests/pagesfixture.h"
#include "dialogs/reference/heatsupplytables.h"
#include "platform/prompt/scriptedprompter.h"

namespace pelta::dialogs::testing {
namespace {

using SystemWindowPicture = PagesTest;

// The system, scheme, district and heat-source windows are driven as a user would drive them and
// then grabbed to PNG. The command that sets temperatures asks a question, so a scripted prompter
// is installed around that call only and answers Yes. After a command or a tab change settle must
// run before a grab, since painting happens in posted events. Grid texts prove the values, and the
// colour counts only prove that something was painted.
void settle() {
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
}

TEST_F(SystemWindowPicture, MainAndMonthlyTabsAfterSettingTheMeans) {
    // These dates give the season of 15 October to 15 April, from which the four means below
    // follow.
    execute({"UPDATE [Система теплоснабжения] SET begin_year = '2006-10-15', end_year = '2007-04-15'"});
    const KindWindowLayout* layout = findKindWindowLayout("CSysemTMain");
    CKindElementWindow window(*layout, layout->kind, &set(), 1);
    window.resize(760, 560);
    window.show();
    settle();
    auto* page = qobject_cast<CMainDlg_SYSTEMT*>(window.pages().at(0));
    ASSERT_NE(page, nullptr);
    {
        // A question the script does not expect becomes a test failure instead of a box that waits
        // for an answer. The block ends the prompter's life right after the command.
        auto script = std::make_unique<prompt::ScriptedPrompter>(
            [](const std::string& problem) { ADD_FAILURE() << problem; });
        script->expectMessageBox(prompt::Answer::Yes, "Установить температуры");
        prompt::ScopedPrompter scoped(std::move(script));
        EXPECT_TRUE(page->SetSeasonTemperatures());
    }
    settle();
    const std::pair<const char*, const char*> means[] = {
        {"tn_god", "-2.3"}, {"tn_god_leto", "14.0"}, {"tg_god", "5.0"}, {"tg_god_leto", "10.1"}};
    // Only the first mean is looked up; the loop then expects the other three on the rows directly
    // below it.
    int row = page->rowOf("tn_god");
    for (const auto& [field, text] : means) {
        EXPECT_EQ(page->rowOf(field), row) << field; // in their rows, one after the other
        // The row moves on after the read, so the next round checks its field against the
        // following row.
        EXPECT_EQ(page->grid()->GetCellText(row++, 2), text) << field;
    }
    QDir().mkpath(QStringLiteral(PICTURE_DIR));
    const QImage main = window.grab().toImage();
    EXPECT_TRUE(main.save(QStringLiteral(PICTURE_DIR "/heat-supply-system-window.png")));
    EXPECT_GT(distinctColours(main), 20);

    window.tabs()->setCurrentIndex(1);
    settle();
    auto* monthly = qobject_cast<CWorkGraph_SYSTEMT*>(window.pages().at(1));
    ASSERT_NE(monthly, nullptr);
    // Column 2 is January, the first month; the header text carries a blank on either side.
    EXPECT_EQ(monthly->grid()->horizontalHeaderItem(2)->text(), QStringLiteral(" Январь "));
    EXPECT_EQ(monthly->grid()->GetCellText(1, 2), "-6.5");
    const QImage months = window.grab().toImage();
    EXPECT_TRUE(months.save(QStringLiteral(PICTURE_DIR "/heat-supply-system-months.png")));
    EXPECT_GT(distinctColours(months), 20);
    // If the tab change had not been painted, the second picture would equal the first.
    EXPECT_NE(main, months);
}

TEST_F(SystemWindowPicture, SchemeAndDistrictWindows) {
    QDir().mkpath(QStringLiteral(PICTURE_DIR));
    const std::pair<const char*, const char*> windows[] = {
        {"CCalcShemeMain", "calculation-scheme-window.png"},
        {"CExRegionMain", "operation-district-window.png"}};
    // Both windows open on the row with key 1, which the scheme has to hold already.
    for (const auto& [windowClass, file] : windows) {
        CPagedElementWindow window(*findWindowLayout(windowClass), &set(), 1);
        window.resize(640, 360);
        window.show();
        settle();
        const QImage picture = window.grab().toImage();
        EXPECT_TRUE(picture.save(QStringLiteral(PICTURE_DIR "/") + QString::fromUtf8(file)));
        EXPECT_GT(distinctColours(picture), 20) << windowClass;
    }
}

// The heat-source pages in a window of their own until the heat-source window lands.
class SourceWindow : public CMainPageDialog, public HeatSourceKeyWindow {
public:
    // The two keyed pages are fixed on season 2025 and source code 1, so the scheme needs a source
    // with that code, which the test inserts before making the window.
    SourceWindow(CDatabaseSet* databases, int key) : CMainPageDialog(databases, key) {
        main = new CMainDlg_HEATSOURCE(databases, key);
        schedule = new CWorkGraph_HEATSOURCE(databases, "2025", "1");
        settings = new CRas_ras_HEATSOURCE(databases, "2025", "1");
        // The main page becomes tab 0, the schedule tab 1 and the settings tab 2; the picture
        // names in the test follow this order.
        AddPages(
            main, nullptr, nullptr,
            {{schedule, QStringLiteral("График работы")}, {settings, QStringLiteral("Точка излома ГВС")}});
    }
    // A change of the source's code re-keys nothing in this window.
    int OnKeysChanged(CMainDlg_HEATSOURCE&) override { return 0; }
    CMainDlg_HEATSOURCE* main;
    CWorkGraph_HEATSOURCE* schedule;
    CRas_ras_HEATSOURCE* settings;
};

TEST_F(SystemWindowPicture, HeatSourcePagesAfterSettingTheSchedule) {
    // Both key forms are set: nomer 1 opens the main page, kod_ist '1' matches the other two
    // pages. nomer_sys 1 ties the source to the system.
    execute({"INSERT INTO [Источник тепла] (nomer, kod_ist, nomer_sys, name_ist, kod, uzel, pr, t1_leto, "
             "t2_leto) "
             "VALUES (1, '1', 1, 'ТЭЦ-1', '1', 'ТЭЦ', ' ', 70, 40)"});
    SourceWindow window(&set(), 1);
    window.resize(900, 560);
    window.show();
    settle();
    {
        auto script = std::make_unique<prompt::ScriptedPrompter>(
            [](const std::string& problem) { ADD_FAILURE() << problem; });
        script->expectMessageBox(prompt::Answer::Yes, "Установить температуры");
        prompt::ScopedPrompter scoped(std::move(script));
        // The command is called on the schedule page while the main tab is still in front; it does
        // not need its tab to be shown.
        EXPECT_TRUE(window.schedule->SetMonthlyTemperatures());
    }
    // The shipped 150/70 graph at Moscow's January mean of -6.5.
    EXPECT_FALSE(window.schedule->grid()->GetCellText(3, 2).empty());
    QDir().mkpath(QStringLiteral(PICTURE_DIR));
    const char* files[] = {"heat-source-main.png", "heat-source-schedule.png", "heat-source-settings.png"};
    // Each round picks a tab, lets it paint and saves it, so the tab index also selects the file
    // name.
    for (int tab = 0; tab < 3; ++tab) {
        window.tabs()->setCurrentIndex(tab);
        settle();
        const QImage picture = window.grab().toImage();
        EXPECT_TRUE(picture.save(QStringLiteral(PICTURE_DIR "/") + QString::fromUtf8(files[tab])));
        EXPECT_GT(distinctColours(picture), 20) << files[tab];
    }
}

} // namespace
} // namespace pelta::dialogs::testing
