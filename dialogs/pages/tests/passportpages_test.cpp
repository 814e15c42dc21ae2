// The passport pages "Архив": their rows against the scheme template, the
// owner row over "Организация", the rows that open no editor, and an edit
// inside the element window's transaction.

#include <gtest/gtest.h>

#include "data/schemacatalogue.h"
#include "dialogs/framework/showworker.h"
#include "dialogs/pages/elementwindows.h"
#include "dialogs/pages/pagedwindows.h"
#include "dialogs/pages/passportpages.h"
#include "dialogs/pages/pipesectionpages.h"
#include "dialogs/pages/tests/pagesfixture.h"

namespace pelta::dialogs::testing {
namespace {

std::vector<std::string> fieldsOf(const std::vector<DeclaredRow>& rows) {
    std::vector<std::string> fields;
    for (const DeclaredRow& row : rows)
        fields.emplace_back(row.field);
    return fields;
}

// Every field the passport and pipe-section pages bind is a column of its table.
TEST(PassportDeclarations, EveryBoundFieldIsAColumnOfTheTemplate) {
    // The passport kinds and the two further pipe-section pages go into one list, so the same
    // column and list checks cover them all.
    std::vector<PageDeclaration> pages;
    for (const PassportPageKind& kind : passportPageKinds())
        pages.push_back(CArchivePage::Declaration(kind));
    pages.push_back(CDopoln_UTP::Declaration());
    pages.push_back(CIzolDlg_UTP::Declaration());
    EXPECT_EQ(passportPageKinds().size(), 21u); // the real consumer's comes with its main page
    for (const PageDeclaration& page : pages) {
        const data::TableInfo* table = data::findTable("Основная.mdb", page.table);
        ASSERT_NE(table, nullptr) << page.table;
        for (const DeclaredRow& row : page.rows) {
            // The template has no cover column; older databases may.
            if (std::string(row.field) == "cover")
                continue;
            EXPECT_GE(table->columnIndex(row.field), 0) << page.table << '.' << row.field;
            // Both list indexes have to be below listCount, so checking the larger one is enough.
            if (row.editor == EditorCombo)
                EXPECT_LT(std::max(row.codes, row.texts), page.listCount) << row.field;
        }
    }
    // These names are kept in an array of their own beside the page declaration, so the loop above
    // does not see them.
    for (const char* field : CIzolDlg_UTP::kTestFields)
        EXPECT_GE(data::findTable("Основная.mdb", "Участок теплопровода")->columnIndex(field), 0) << field;
}

// Pins the rows of the kinds that differ from each other. The vectors are compared whole, so a
// changed order fails as well as a missing field.
TEST(PassportDeclarations, TheSpecialPagesDeclareTheirOwnRows) {
    EXPECT_EQ(fieldsOf(findPassportPageKind("CArchive_KALORIFER")->rows),
              (std::vector<std::string>{"registr", "datenew", "dateend_to", "dateend_remont", "kol_remont",
                                        "date_archives", "operator"}));
    EXPECT_EQ(fieldsOf(findPassportPageKind("CArchive_NASSTAN")->rows),
              (std::vector<std::string>{"date_archives", "operator"}));
    EXPECT_EQ(fieldsOf(findPassportPageKind("CArchive_REGPEREP")->rows),
              (std::vector<std::string>{"kod_owner", "registr", "datenew", "dateend_to", "dateend_remont",
                                        "kol_remont"}));
    // Here the fifth field ends in "remon", without the final t the other kinds have. The name has
    // to match the column of the table, so it must not be made uniform.
    EXPECT_EQ(fieldsOf(findPassportPageKind("CArchive_BAYPAS")->rows)[4], "dateend_remon");
    EXPECT_EQ(fieldsOf(findPassportPageKind("CArchive_UTP")->rows),
              (std::vector<std::string>{"kod_owner", "registr", "dateNew", "kol_pereklad", "date_archives",
                                        "operator"}));
    // An unknown page class gives null, and callers that pass a name freely have to expect it.
    EXPECT_EQ(findPassportPageKind("CArchive_REPOTREB"), nullptr);
    // Every passport page sits in column 2 with the editor its kind gives.
    for (const PassportPageKind& kind : passportPageKinds())
        for (const DeclaredRow& row : kind.rows) {
            // The order of the branches matters: "date_archives" also begins with "date" and would
            // count as a date editor if the first test did not catch it. A name with "_date"
            // inside counts as a date too, and what is left, such as "registr" or "kol_remont",
            // must have the number editor.
            const std::string field = row.field;
            if (field == "date_archives" || field == "operator")
                EXPECT_EQ(row.editor, EditorNone) << kind.pageClass;
            else if (field == "kod_owner")
                EXPECT_EQ(row.editor, EditorCombo) << kind.pageClass;
            else if (field.rfind("date", 0) == 0 || field.find("_date") != std::string::npos)
                EXPECT_EQ(row.editor, EditorDate) << kind.pageClass << '.' << field;
            else
                EXPECT_EQ(row.editor, EditorNumber) << kind.pageClass << '.' << field;
        }
}

class PassportPages : public PagesTest {
protected:
    // Uses EXPECT because the ASSERT macros return without a value and cannot stand in a function
    // that returns a reference.
    static CArchivePage& passportOf(CPagedElementWindow& window) {
        auto* page = qobject_cast<CArchivePage*>(window.passportPage());
        EXPECT_NE(page, nullptr);
        return *page;
    }
};

// Covers two families of windows: the paged layouts, which name their passport page, and the kind
// windows, whose passport is searched for among their pages.
TEST_F(PassportPages, EveryWindowWithAPassportShowsItsOwnPage) {
    for (const WindowLayout& layout : pagedWindowLayouts()) {
        if (!layout.passport)
            continue;
        CPagedElementWindow window(layout, &set(), 1);
        ASSERT_NE(window.passportPage(), nullptr) << layout.windowClass;
        EXPECT_EQ(window.passportPage()->objectName(), QString::fromUtf8(layout.passport));
        auto& page = passportOf(window);
        EXPECT_EQ(page.tableName, layout.kind);
        // The grid has one row more than the declaration, because row 0 is the heading.
        EXPECT_EQ(page.grid()->Rows(),
                  static_cast<int>(findPassportPageKind(layout.passport)->rows.size()) + 1);
    }
    // These classes come from the other layout list. The passport is recognised by its type,
    // wherever it stands among the tabs, and must be bound to the table of the window's kind.
    for (const char* windowClass :
         {"CNasosMain", "CPressRegMain", "CRashRegMain", "CRegPerepMain", "CPressMain", "CTermoMain"}) {
        const KindWindowLayout* layout = findKindWindowLayout(windowClass);
        CKindElementWindow window(*layout, layout->kind, &set(), 1);
        bool found = false;
        for (QWidget* page : window.pages())
            if (auto* passport = qobject_cast<CArchivePage*>(page)) {
                found = true;
                EXPECT_EQ(passport->tableName, layout->kind);
            }
        EXPECT_TRUE(found) << windowClass;
    }
}

// The owner is stored as a code and shown as a name. The three windows cover a code with a
// matching organisation, a code without one, and a code whose organisation has been deleted.
TEST_F(PassportPages, TheOwnerShowsItsNameOrTheStoredCode) {
    // Code 5 has an organisation and code 9 has none. The second row leaves its other passport
    // fields unset.
    execute({"INSERT INTO [Организация] (nomer_owner, name) VALUES (5, 'Теплосеть')",
             "INSERT INTO [Байпас] (nomer, kod_owner, registr, date_archives, operator) "
             "VALUES (1, 5, 'Р-1', '2020-03-04', 'ivanov')",
             "INSERT INTO [Байпас] (nomer, kod_owner) VALUES (2, 9)"});
    {
        CPagedElementWindow window(*findWindowLayout("CBaypasMain"), &set(), 1);
        auto& page = passportOf(window);
        EXPECT_EQ(cell(page, page.rowOf("kod_owner")), "Теплосеть");
        EXPECT_EQ(cell(page, page.rowOf("registr")), "Р-1");
        EXPECT_EQ(cell(page, page.rowOf("operator")), "ivanov");
        // The archive date and the operator can be read but not typed over, while "datenew" on the
        // same page keeps its date editor.
        for (const char* field : {"date_archives", "operator"})
            EXPECT_EQ(page.grid()->GetCellEditor(2, page.rowOf(field)), EditorNone) << field;
        EXPECT_EQ(page.grid()->GetCellEditor(2, page.rowOf("datenew")), EditorDate);
    }
    {
        CPagedElementWindow window(*findWindowLayout("CBaypasMain"), &set(), 2);
        auto& page = passportOf(window);
        // With no organisation 9 the cell falls back to the stored code, so the reader still sees
        // that an owner is set.
        EXPECT_EQ(cell(page, page.rowOf("kod_owner")), "9");
    }
    // The same row 1 that showed "Теплосеть" above must now show its bare code 5, so a new window
    // has to read the organisations afresh.
    execute({"DELETE FROM [Организация]"});
    CPagedElementWindow window(*findWindowLayout("CBaypasMain"), &set(), 1);
    EXPECT_EQ(cell(passportOf(window), 1), "5");
}

// The edits go through the whole element window, whose end code decides whether they stay.
TEST_F(PassportPages, AnEditReachesTheRowAndCancelTakesItBack) {
    execute({"INSERT INTO [Организация] (nomer_owner, name) VALUES (5, 'Теплосеть')",
             "INSERT INTO [Организация] (nomer_owner, name) VALUES (6, 'Горсеть')",
             "INSERT INTO [Элеватор] (nomer, kod_owner, registr) VALUES (1, 5, 'Р-1')"});
    const std::string before = dump();
    // Cancel has to come first: it must bring back the starting data, so the OK pass begins from
    // the same row. The other way round, the comparison with `before` would fail.
    for (const int end : {kEndCancel, kEndOk}) {
        int key = 1;
        show("Элеватор", key, end, [&](CPagedElementWindow& window) {
            auto& page = passportOf(window);
            // A drop-down commit carries both forms. The cell shows the text "Горсеть", while the
            // row must store the code 6, as the check after the loop confirms.
            commit(page, page.rowOf("kod_owner"), "Горсеть", "6");
            commit(page, page.rowOf("registr"), "Р-2");
            EXPECT_EQ(cell(page, page.rowOf("kod_owner")), "Горсеть");
            EXPECT_EQ(cell(page, page.rowOf("registr")), "Р-2");
        });
        if (end == kEndCancel)
            EXPECT_EQ(dump(), before);
    }
    // After OK the edits are in the row.
    EXPECT_EQ(stored("Элеватор", "kod_owner", 1), "6");
    // Read over a separate connection after the window has closed, so the value comes from the
    // file and not from the grid.
    EXPECT_EQ(stored("Элеватор", "registr", 1), "Р-2");
    EXPECT_EQ(messages_, std::vector<std::string>{});
}

TEST_F(PassportPages, AFieldTheTableLacksStaysEmptyAndIsNotStored) {
    // The column is dropped before the window is built, so the page meets a table that lacks a
    // field its declaration names.
    execute({"INSERT INTO [Канал] (nomer, registr, datenew_repair) VALUES (1, 'К-1', '2001-02-03')",
             "ALTER TABLE [Канал] DROP COLUMN [dateend_repair]"});
    CPagedElementWindow window(*findWindowLayout("CKanalMain"), &set(), 1);
    auto& page = passportOf(window);
    EXPECT_EQ(cell(page, page.rowOf("registr")), "К-1");
    // rowOf still finds the row, because the rows come from the declaration and not from the
    // table; only its value is empty.
    EXPECT_EQ(cell(page, page.rowOf("dateend_repair")), "");
    // Taken with the window already open, so the comparison below sees nothing but the effect of
    // the commit.
    const std::string before = dump();
    commit(page, page.rowOf("dateend_repair"), "01.01.2002");
    EXPECT_EQ(dump(), before);
    // The typed date must not linger in the grid either, or the user would take it for a stored
    // value.
    EXPECT_EQ(cell(page, page.rowOf("dateend_repair")), "");
}

} // namespace
} // namespace pelta::dialogs::testing
