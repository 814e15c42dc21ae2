// The make-up node's pages and the fixed-head node's page on a scheme made
// from the shipped template: lists, shown codes, the tank page on the same
// row, and the title that follows the node key.

#include <gtest/gtest.h>

#include "dialogs/framework/combowindow.h"
#include "dialogs/framework/showworker.h"
#include "dialogs/pages/makeupnodepages.h"
#include "dialogs/pages/pagedwindows.h"
#include "dialogs/pages/tests/pagesfixture.h"

namespace pelta::dialogs::testing {
namespace {

// Builds the windows for make-up nodes and fixed-head nodes over rows inserted before each test,
// and compares what they show with what the tables hold. Tests create a window by its class name,
// take the page from it, and read cells, drop-down lists and the window title. Edits go through
// commit, after which stored reads the field back from the table, so the display and the row are
// checked separately. Rows have to be in place before a window is built, because the expectations
// cover its opening state.
class MakeupNodePages : public PagesTest {
protected:
    // The base SetUp runs first so that the inserts have a scheme to work on. Make-up nodes 1 to 4
    // differ in pr (П, О, a blank, Ж), and they leave 5 as the next nomer for a created row.
    void SetUp() override {
        PagesTest::SetUp();
        execute({"DELETE FROM [Расчетная схема]",
                 "INSERT INTO [Расчетная схема] (nomer, kod_rs) VALUES (1, '1')",
                 "INSERT INTO [Расчетная схема] (nomer, kod_rs) VALUES (2, '7')",
                 "INSERT INTO [Узел подпитки] (nomer, kod, uzel, pr, prz_r) VALUES (1, '1', 'A5', 'П', 'Р')",
                 "INSERT INTO [Узел подпитки] (nomer, kod, uzel, pr) VALUES (2, '1', 'B', 'О')",
                 "INSERT INTO [Узел подпитки] (nomer, kod, uzel, pr) VALUES (3, '1', 'C', ' ')",
                 "INSERT INTO [Узел подпитки] (nomer, kod, uzel, pr) VALUES (4, '1', 'D', 'Ж')",
                 "INSERT INTO [Узел с заданным напором] (nomer, kod, uzel, h_p, kod_m, uzel_m) "
                 "VALUES (1, '1', 'N', 80, '9', 'Z')"});
    }
    // The class name must be one that findWindowLayout knows, since its result is dereferenced
    // directly. The caller owns the window and must keep it alive while using its pages.
    std::unique_ptr<CPagedElementWindow> window(const char* windowClass, int key) {
        return std::make_unique<CPagedElementWindow>(*findWindowLayout(windowClass), &set(), key);
    }
    static std::vector<std::string> list(const CDeclaredPage& page, int number) {
        std::vector<std::string> items;
        std::string item;
        // GetListItem returning false marks the end of the list, so a list without entries gives
        // an empty vector.
        for (int i = 0; page.combo()->GetListItem(number, i, item); ++i)
            items.push_back(item);
        return items;
    }
};

TEST_F(MakeupNodePages, PipeSignsShowTheirNamesAndOtherCodesAsStored) {
    // П and О have names; the blank and Ж have none and are expected unchanged.
    const std::pair<int, const char*> cases[] = {{1, "Подача"}, {2, "Обратка"}, {3, " "}, {4, "Ж"}};
    for (const auto& [key, shown] : cases) {
        auto made = window("CUselPodpMain", key);
        auto& page = *qobject_cast<CDeclaredPage*>(made->mainPage());
        EXPECT_EQ(cell(page, page.rowOf("pr")), shown) << key;
    }
    auto made = window("CUselPodpMain", 1);
    auto& page = *qobject_cast<CDeclaredPage*>(made->mainPage());
    EXPECT_EQ(page.grid()->Rows(), 7);
    EXPECT_EQ(list(page, CMainDlg_USELPODP::kSchemeCodes), (std::vector<std::string>{"1", "7"}));
    EXPECT_EQ(list(page, CMainDlg_USELPODP::kPipeTexts), (std::vector<std::string>{"Подача", "Обратка"}));
    // The title carries the stored code П, while the cell shows the name Подача.
    EXPECT_EQ(made->windowTitle().toStdString(), "Узел подпитки ( 1 A5 П )  : scheme : Свойства");
}

TEST_F(MakeupNodePages, AnEmptySchemeTableGivesAnEmptyCodeList) {
    execute({"DELETE FROM [Расчетная схема]"});
    auto made = window("CUselPodpMain", 1);
    auto& page = *qobject_cast<CDeclaredPage*>(made->mainPage());
    EXPECT_TRUE(list(page, CMainDlg_USELPODP::kSchemeCodes).empty());
    EXPECT_EQ(cell(page, page.rowOf("kod")), "1"); // the stored code still shows
}

TEST_F(MakeupNodePages, TheNodeKeyRetitlesAtOnce) {
    auto made = window("CUselPodpMain", 1);
    auto& page = *qobject_cast<CDeclaredPage*>(made->mainPage());
    commit(page, page.rowOf("uzel"), "A6");
    // After an edit the title no longer has the scheme part that it had on opening.
    EXPECT_EQ(made->windowTitle().toStdString(), "Узел подпитки ( 1 A6 П )  : Свойства");
    // The third argument is the text for the cell and the fourth the code for the table, hence
    // Обратка on screen and О in the row.
    commit(page, page.rowOf("pr"), "Обратка", "О");
    EXPECT_EQ(cell(page, page.rowOf("pr")), "Обратка");
    EXPECT_EQ(stored("Узел подпитки", "pr", 1), "О");
    EXPECT_EQ(made->windowTitle().toStdString(), "Узел подпитки ( 1 A6 О )  : Свойства");
    // A name longer than TEXT(25) is refused: the cell and the title keep the stored key.
    commit(page, page.rowOf("uzel"), std::string(26, 'x'));
    EXPECT_EQ(cell(page, page.rowOf("uzel")), "A6");
    EXPECT_EQ(made->windowTitle().toStdString(), "Узел подпитки ( 1 A6 О )  : Свойства");
    // Exactly one message: the two accepted edits before the refusal gave none.
    EXPECT_EQ(messages_.size(), 1u);
}

TEST_F(MakeupNodePages, TheTankTabStoresIntoTheRowOfTheMainTab) {
    // With -1 the window creates a row, and key receives its number: 5, after the four fixture
    // rows.
    int key = -1;
    std::string shown;
    EXPECT_EQ(show("Узел подпитки", key, kEndOk,
                   [&](CPagedElementWindow& made) {
                       auto* main = qobject_cast<CDeclaredPage*>(made.mainPage());
                       auto* tank = made.findChild<CVault_USELPODP*>();
                       // A failed ASSERT leaves only this lambda; the checks after show still run.
                       ASSERT_NE(tank, nullptr);
                       EXPECT_EQ(tank->grid()->Rows(), 11);
                       commit(*main, main->rowOf("r_p"), "2.5");
                       commit(*tank, tank->rowOf("prz_r"), "Зарядка", "З");
                       commit(*tank, tank->rowOf("diam"), "3.25");
                       shown = cell(*tank, tank->rowOf("prz_r"));
                   }),
              kEndOk);
    EXPECT_EQ(key, 5);
    EXPECT_EQ(shown, "Зарядка");
    EXPECT_EQ(stored("Узел подпитки", "prz_r", 5), "З");
    EXPECT_EQ(stored("Узел подпитки", "diam", 5), "3.25");
    EXPECT_EQ(stored("Узел подпитки", "r_p", 5), "2.5");
    // A second row made by the tank page would have had number 6.
    EXPECT_EQ(stored("Узел подпитки", "nomer", 6), "<none>"); // one row only
}

TEST_F(MakeupNodePages, TheFixedHeadNodeShowsItsRowsUnderItsOwnTitle) {
    auto made = window("CUselRashMain", 1);
    auto& page = *qobject_cast<CDeclaredPage*>(made->mainPage());
    // Four data rows plus the header row 0: h_p is in row 1, kod_m in row 3 and uzel_m in row 4.
    EXPECT_EQ(page.grid()->Rows(), 5);
    EXPECT_EQ(cell(page, 1), "80");
    EXPECT_EQ(cell(page, 3), "9");
    EXPECT_EQ(cell(page, 4), "Z");
    // The node has no side: a blank stands for it.
    EXPECT_EQ(made->windowTitle().toStdString(), "Узел с заданным напором ( 1 N   )  : scheme : Свойства");
    commit(page, 4, "Новый");
    EXPECT_EQ(stored("Узел с заданным напором", "uzel_m", 1), "Новый");
}

} // namespace
} // namespace pelta::dialogs::testing
