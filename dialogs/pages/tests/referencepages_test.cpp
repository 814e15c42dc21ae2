// The specific-consumption, variation-coefficient and design-temperature
// pages on a scheme made from the shipped template: their rows, the caption
// that follows the code, negative temperatures, and a new record key.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include "dialogs/controls/editwnd.h"
#include "dialogs/framework/showworker.h"
#include "dialogs/framework/windowclasses.h"
#include "dialogs/pages/elementwindows.h"
#include "dialogs/pages/pagedwindows.h"
#include "dialogs/pages/referencepages.h"
#include "dialogs/pages/tests/pagesfixture.h"

namespace pelta::dialogs::testing {
namespace {

// The tests check reference-row pages on both sides of an edit: what the grid and caption show,
// and what the scheme file then holds. SetUp adds rows under fixed keys, and the tests reach them
// either through a CPagedElementWindow built directly over set() or through showPage, which opens
// the window modally by name. Edits go in with commit, come back through cell and stored, and
// refusals are counted in messages_. Because a modal run blocks, values seen inside the window are
// copied to locals and checked after it closes.
class ReferencePages : public PagesTest {
protected:
    void SetUp() override {
        PagesTest::SetUp();
        // The element windows are registered before a test opens one by its name or class.
        registerElementWindows(windowClasses());
        // Key 4 is the largest consumption key, which is why the new-row test gets 5. The two
        // temperature rows give one row to edit and one that must stay as it is.
        execute({"INSERT INTO [Удельные расходы] (nomer, kodur, otoplz) VALUES (4, 'У1', 21.5)",
                 "INSERT INTO [Коэффициенты вариации] (nomer, kodkv) VALUES (2, 'К1')",
                 "INSERT INTO [Расчетные температуры] (nomer, kodtr, Tn_r) VALUES (3, 'Т1', -25)",
                 "INSERT INTO [Расчетные температуры] (nomer, kodtr) VALUES (8, 'Т2')"});
    }
    // Runs the window of `kind` (any window class); `inside` gets its page of `Page`.
    template <typename Page>
    int showPage(const std::string& kind, int& key, const std::function<void(Page&)>& inside) {
        // The call below blocks in a modal loop, so the work is queued first; the zero timer fires
        // once that loop runs, when the window is the active modal one.
        QTimer::singleShot(0, [inside] {
            auto* window = qobject_cast<CMainPageDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(window, nullptr);
            auto* page = window->findChild<Page*>();
            ASSERT_NE(page, nullptr);
            inside(*page);
            // Ends the modal loop; without it showObjectFromName would not return to the test.
            window->done(kEndOk);
        });
        // The key goes in by address, so after the run the caller's variable holds the key the
        // window ended on, such as 12 after a change from 3.
        return showObjectFromName(kind.c_str(), base_.c_str(), scheme_.c_str(), &key, 0, nullptr);
    }
    // Holds only for windows whose main page is a CReferencePage, since the cast result is
    // dereferenced at once.
    static CReferencePage& mainOf(CPagedElementWindow& window) {
        return *qobject_cast<CReferencePage*>(window.mainPage());
    }
};

TEST_F(ReferencePages, EachPageShowsItsRowsOnItsRow) {
    struct Case {
        const char* windowClass;
        int key;
        int rows; // with the header
        std::vector<const char*> firstFields;
        const char* title;
    };
    // A count of 16 is the header and 15 fields, so the last field sits on grid row 15.
    const Case cases[] = {
        {"CUdRashMain", 4, 16, {"kodur", "otoplz", "otopln"}, "Удельные расходы ( У1 ) : Свойства"},
        {"CKoefVarMain", 2, 16, {"kodkv", "kvpot", "otoplz"}, "Коэффициенты вариации ( К1 ) : Свойства"},
    };
    for (const Case& c : cases) {
        CPagedElementWindow window(*findWindowLayout(c.windowClass), &set(), c.key);
        CReferencePage& page = mainOf(window);
        EXPECT_EQ(page.grid()->Rows(), c.rows) << c.windowClass;
        // Row 0 is the header, so field i is expected on grid row i + 1.
        for (std::size_t i = 0; i < c.firstFields.size(); ++i)
            EXPECT_EQ(page.grid()->GetCellFieldName(2, static_cast<int>(i) + 1), c.firstFields[i]);
        // The code on row 1 has the number editor too, although its value is text such as К1.
        for (int row = 1; row < c.rows; ++row)
            EXPECT_EQ(page.grid()->GetCellEditor(2, row), EditorNumber) << c.windowClass << row;
        EXPECT_EQ(window.windowTitle().toStdString(), c.title);
        EXPECT_EQ(window.GetResultKey(), c.key);
    }
    CPagedElementWindow consumption(*findWindowLayout("CUdRashMain"), &set(), 4);
    EXPECT_EQ(cell(mainOf(consumption), 2), "21.5");
    EXPECT_EQ(mainOf(consumption).grid()->GetCellFieldName(2, 15), "gvo_leto");
}

TEST_F(ReferencePages, ANewRowHasAnEmptyCodeBetweenTheBrackets) {
    // The key -1 asks for a new row; show writes the key that row received back into the variable.
    int key = -1;
    std::string title;
    EXPECT_EQ(show("Удельные расходы", key, kEndOk,
                   [&](CPagedElementWindow& window) { title = window.windowTitle().toStdString(); }),
              kEndOk);
    EXPECT_EQ(title, "Удельные расходы (  ) : Свойства"); // " ( " + "" + " ) : Свойства"
    EXPECT_EQ(key, 5);                                    // one above the largest
    EXPECT_EQ(stored("Удельные расходы", "kodur", 5), "");
}

TEST_F(ReferencePages, EditingTheCodeRetitlesAtOnceAndARefusedCodeKeepsTheTitle) {
    CPagedElementWindow window(*findWindowLayout("CKoefVarMain"), &set(), 2);
    CReferencePage& page = mainOf(window);
    commit(page, 1, "К9");
    // No reload comes between the commit and this check, so the commit itself must have renewed
    // the caption.
    EXPECT_EQ(window.windowTitle().toStdString(), "Коэффициенты вариации ( К9 ) : Свойства");
    EXPECT_EQ(cell(page, 1), "К9");
    EXPECT_EQ(stored("Коэффициенты вариации", "kodkv", 2), "К9");
    // An empty list here lets the count of one further down stand for the refused code alone.
    EXPECT_TRUE(messages_.empty());
    // Six characters do not fit TEXT(5): refused once, title and cell kept.
    commit(page, 1, "К12345");
    EXPECT_EQ(window.windowTitle().toStdString(), "Коэффициенты вариации ( К9 ) : Свойства");
    EXPECT_EQ(cell(page, 1), "К9");
    EXPECT_EQ(messages_.size(), 1u);
    // Any other field is stored by the page pattern and leaves the title.
    commit(page, 2, "1.25");
    EXPECT_EQ(stored("Коэффициенты вариации", "kvpot", 2), "1.25");
    EXPECT_EQ(window.windowTitle().toStdString(), "Коэффициенты вариации ( К9 ) : Свойства");
}

TEST_F(ReferencePages, DesignTemperaturesTakeAMinusFromTheThirdRowOn) {
    int key = 3;
    std::string title;
    showPage<CMainDlg_RASTEMP>("Расчетные температуры", key, [&](CMainDlg_RASTEMP& page) {
        title = page.window()->windowTitle().toStdString();
        // The header and 55 fields: the last field is on row 55, not 56.
        ASSERT_EQ(page.grid()->Rows(), 56);
        EXPECT_EQ(page.grid()->GetCellFieldName(2, 1), "nomer");
        EXPECT_EQ(page.grid()->GetCellFieldName(2, 2), "kodtr");
        EXPECT_EQ(page.grid()->GetCellFieldName(2, 3), "Tx");
        EXPECT_EQ(page.grid()->GetCellFieldName(2, 36), "delta_tg_sm");
        EXPECT_EQ(page.grid()->GetCellFieldName(2, 55), "T2_isl_2stup_pw");
        EXPECT_EQ(cell(page, 1), "3");
        EXPECT_EQ(cell(page, 4), "-25");
        // Rows 1 and 2 are the key and the code, row 3 is the first temperature, 27 lies in the
        // middle and 55 is the last.
        for (const int row : {1, 2, 3, 27, 55}) {
            // The old text is committed again at the end of the round, so the typed -26 does not
            // reach the scheme.
            const std::string before = cell(page, row);
            // The current cell is counted without the header, unlike GetCellText: grid row 3 is
            // row 2 here. The column number is the same in both.
            page.grid()->setCurrentCell(row - 1, 2);
            page.grid()->EditCell('-');
            CEditWnd* edit = page.grid()->numberEdit();
            ASSERT_NE(edit, nullptr);
            // The editor was opened with a minus already typed; selecting its text lets the keys
            // replace it instead of adding to it.
            edit->selectAll();
            QTest::keyClicks(edit, QStringLiteral("-26"));
            // The key takes no minus; the code is text and takes any character.
            EXPECT_EQ(edit->text().toStdString(), row == 1 ? "26" : "-26") << row;
            page.grid()->CommitEditorText(before, {});
        }
    });
    EXPECT_EQ(title, "Расчетные температуры ( Т1 ) : Свойства");
    EXPECT_EQ(stored("Расчетные температуры", "kodtr", 3), "Т1");
}

TEST_F(ReferencePages, ACounterKeyIsRefusedAndThePageKeepsItsRow) {
    int key = 3;
    std::string kept;
    showPage<CMainDlg_RASTEMP>("Расчетные температуры", key, [&](CMainDlg_RASTEMP& page) {
        commit(page, 1, "12");
        kept = cell(page, 1);
        // Committed after the refused key, to show that the page still writes to row 3.
        commit(page, 3, "5.5");
    });
    EXPECT_EQ(kept, "3");
    EXPECT_EQ(messages_.size(), 1u); // the data layer's reason
    EXPECT_EQ(key, 3);
    EXPECT_EQ(stored("Расчетные температуры", "Tx", 3), "5.5");
    // No row 12 exists, so the refused key neither moved the row nor made another.
    EXPECT_EQ(stored("Расчетные температуры", "kodtr", 12), "<none>");
}

TEST_F(ReferencePages, ANewKeyKeepsThePageOnItsRow) {
    // A table whose key is a plain number, as older scheme files have it.
    execute({"DROP TABLE [Расчетные температуры]",
             "CREATE TABLE [Расчетные температуры] (nomer LONG PRIMARY KEY, kodtr TEXT(5), Tx DOUBLE)",
             "INSERT INTO [Расчетные температуры] (nomer, kodtr) VALUES (3, 'Т1')",
             "INSERT INTO [Расчетные температуры] (nomer, kodtr) VALUES (8, 'Т2')"});
    int key = 3;
    std::string kept;
    std::string shown;
    EXPECT_EQ(showPage<CMainDlg_RASTEMP>("Расчетные температуры", key,
                                         [&](CMainDlg_RASTEMP& page) {
                                             // A key another row holds is refused; the page keeps its row.
                                             commit(page, 1, "8");
                                             kept = cell(page, 1);
                                             // The commits of 8, x1 and 12 leave one message
                                             // between them, and only 12 changes the key.
                                             commit(page, 1, "x1");
                                             commit(page, 1, "12");
                                             shown = cell(page, 1);
                                             commit(page, 3, "5.5"); // lands in the row now keyed 12
                                         }),
              kEndOk);
    EXPECT_EQ(kept, "3");
    EXPECT_EQ(shown, "12");
    EXPECT_EQ(messages_.size(), 1u);
    // The window hands the new key back, so a caller that opened row 3 goes on with row 12.
    EXPECT_EQ(key, 12);
    // The code Т1 is found under 12 and nothing under 3: the row was given a new key, not copied.
    // Row 8 keeps its Т2.
    EXPECT_EQ(stored("Расчетные температуры", "kodtr", 12), "Т1");
    EXPECT_EQ(stored("Расчетные температуры", "Tx", 12), "5.5");
    EXPECT_EQ(stored("Расчетные температуры", "kodtr", 3), "<none>");
    EXPECT_EQ(stored("Расчетные температуры", "kodtr", 8), "Т2");
}

} // namespace
} // namespace pelta::dialogs::testing
