// The diameter, resistance and standard-pipe dialogs, alone and reached from
// the pipe-section page through the library's calculators.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "dialogs/controls/coolcontrols.h"
#include "dialogs/equipment/diameterdialog.h"
#include "dialogs/equipment/resistancedialog.h"
#include "dialogs/equipment/sectioncalculators.h"
#include "dialogs/equipment/standardtubedialog.h"
#include "dialogs/pages/pagedwindows.h"
#include "dialogs/pages/pipepages.h"
#include "dialogs/pages/tests/pipepagesfixture.h"

namespace pelta::dialogs::testing {
namespace {

// Drives the diameter, resistance and standard-pipe dialogs as a user would, first on their own
// and then from the pipe page and the "diam" function. typeInto() and choose() stand in for
// keyboard and list input, so the dialogs recalculate through their usual signals. Where a dialog
// is opened modally by other code, a runner set beforehand with setModalRunner() receives it,
// fills it in and returns its result code. The catalogue rows come from the fixture, and several
// tests build on the state left by their earlier steps.
void typeInto(QLineEdit* edit, const char* text) {
    edit->setFocus();
    edit->selectAll();
    // keyClicks() with an empty text sends no key at all and the selected text would stay, so
    // clearing the field takes a Delete.
    if (text[0] == '\0')
        QTest::keyClick(edit, Qt::Key_Delete);
    else
        QTest::keyClicks(edit, QString::fromUtf8(text));
}

// setCurrentIndex() alone does not emit activated(), which Qt sends only for a choice made by the
// user, so the signal is emitted by hand. It is sent even when the item was already current.
void choose(QComboBox* list, int item) {
    list->setCurrentIndex(item);
    emit list->activated(item);
}

QString text(QLineEdit* edit) {
    return edit->text();
}

TEST_F(PipePagesTest, DiameterDialogShowsTheSearchAndKeepsItsStateBetweenShowings) {
    CUTP_diam_rasch dialog(&set());
    dialog.show();
    // A new object: empty texts, item 0 everywhere, no result.
    EXPECT_EQ(text(dialog.edit(CUTP_diam_rasch::kDiameter)), QStringLiteral("Ошибка данных"));
    EXPECT_EQ(text(dialog.edit(CUTP_diam_rasch::kVelocity)), QStringLiteral("Ошибка данных"));
    EXPECT_FALSE(dialog.chooseButton()->isEnabled());
    // The flow is typed last on purpose: with the drop and roughness alone there is still no
    // result, and the third value brings the diameter, the velocity and the button together.
    typeInto(dialog.edit(CUTP_diam_rasch::kDrop), "100");
    typeInto(dialog.edit(CUTP_diam_rasch::kRoughness), "0.0005");
    EXPECT_FALSE(dialog.chooseButton()->isEnabled()); // the flow is still empty
    typeInto(dialog.edit(CUTP_diam_rasch::kFlow), "10");
    EXPECT_EQ(text(dialog.edit(CUTP_diam_rasch::kDiameter)), QStringLiteral("117"));
    EXPECT_EQ(text(dialog.edit(CUTP_diam_rasch::kVelocity)), QStringLiteral("0.946"));
    EXPECT_TRUE(dialog.chooseButton()->isEnabled());
    EXPECT_EQ(dialog.diameter(), 117);
    // The same "10" now means a flow 3.6 times smaller, as diameter squared times velocity shows:
    // 117²·0.946 against 72²·0.694.
    choose(dialog.list(CUTP_diam_rasch::kFlowUnit), 1);
    EXPECT_EQ(text(dialog.edit(CUTP_diam_rasch::kDiameter)), QStringLiteral("72"));
    EXPECT_EQ(text(dialog.edit(CUTP_diam_rasch::kVelocity)), QStringLiteral("0.694"));
    // Back to the first unit, so that the 118 found further down can be compared with the 117
    // above.
    choose(dialog.list(CUTP_diam_rasch::kFlowUnit), 0);
    // The viscosity list takes the density list along, and the other way round.
    choose(dialog.list(CUTP_diam_rasch::kViscosity), 6);
    EXPECT_EQ(dialog.list(CUTP_diam_rasch::kDensity)->currentIndex(), 6);
    EXPECT_EQ(dialog.list(CUTP_diam_rasch::kDensity)->currentText(),
              QStringLiteral("926.1 кг/м^3 (при 140 °С)"));
    // The density of item 6 moves the result from 117 to 118, which shows that a list choice
    // recalculates at once.
    EXPECT_EQ(text(dialog.edit(CUTP_diam_rasch::kDiameter)), QStringLiteral("118"));
    choose(dialog.list(CUTP_diam_rasch::kDensity), 2);
    EXPECT_EQ(dialog.list(CUTP_diam_rasch::kViscosity)->currentIndex(), 2);
    // Item 6 is set again so that the choice kept over the closing differs from the initial item
    // 0.
    choose(dialog.list(CUTP_diam_rasch::kDensity), 6);
    // Cancel keeps the texts and the choices for the next showing.
    dialog.reject();
    dialog.edit(CUTP_diam_rasch::kFlow)->setText(QStringLiteral("55")); // after closing: not kept
    // Showing writes the kept texts back into the edits, so the "55" set while the dialog was
    // closed gives way to the "10" held at the cancel.
    dialog.show();
    EXPECT_EQ(text(dialog.edit(CUTP_diam_rasch::kFlow)), QStringLiteral("10"));
    EXPECT_EQ(text(dialog.edit(CUTP_diam_rasch::kDrop)), QStringLiteral("100"));
    EXPECT_EQ(text(dialog.edit(CUTP_diam_rasch::kRoughness)), QStringLiteral("0.0005"));
    EXPECT_EQ(dialog.list(CUTP_diam_rasch::kDensity)->currentIndex(), 6);
    EXPECT_EQ(dialog.list(CUTP_diam_rasch::kViscosity)->currentIndex(), 6);
    // The result is again that of item 6, not the 117 of a new object's lists.
    EXPECT_EQ(text(dialog.edit(CUTP_diam_rasch::kDiameter)), QStringLiteral("118"));
    // Empty flow: no result, "Выбрать" disabled.
    typeInto(dialog.edit(CUTP_diam_rasch::kFlow), "");
    EXPECT_EQ(text(dialog.edit(CUTP_diam_rasch::kDiameter)), QStringLiteral("Ошибка данных"));
    EXPECT_FALSE(dialog.chooseButton()->isEnabled());
    // A diameter of 1000 mm or more in the exponent form, kept with three digits.
    typeInto(dialog.edit(CUTP_diam_rasch::kFlow), "500");
    typeInto(dialog.edit(CUTP_diam_rasch::kDrop), "1");
    choose(dialog.list(CUTP_diam_rasch::kDensity), 0);
    EXPECT_EQ(text(dialog.edit(CUTP_diam_rasch::kDiameter)), QStringLiteral("1.25e+03"));
    // diameter() agrees with the rounded text, not with the unrounded search result: "1.25e+03"
    // reads as 1250.
    EXPECT_EQ(dialog.diameter(), 1250);
    dialog.chooseButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.diameter(), 1250);
}

// The resistance is the head divided by the flow squared: 10 / 2² = 2.5. The result edit can also
// be typed into directly, and then only its own value decides whether OK is enabled.
TEST_F(PipePagesTest, ResistanceDialogDividesByTheSquareOfTheFlow) {
    CUTP_Dav_Resist dialog("0.001");
    dialog.show();
    EXPECT_EQ(dialog.edit(CUTP_Dav_Resist::kResistance)->text(), QStringLiteral("0.001"));
    typeInto(dialog.edit(CUTP_Dav_Resist::kHead), "10");
    typeInto(dialog.edit(CUTP_Dav_Resist::kFlow), "2");
    // The computed text carries a leading space, which is part of the comparison. The pipe page
    // test below finds the same value stored as "2.5" without it.
    EXPECT_EQ(dialog.edit(CUTP_Dav_Resist::kResistance)->text(), QStringLiteral(" 2.5"));
    EXPECT_TRUE(dialog.okButton()->isEnabled());
    // An empty flow counts as zero, so both inputs end in the division message instead of a
    // number.
    for (const char* flow : {"0", ""}) {
        typeInto(dialog.edit(CUTP_Dav_Resist::kFlow), flow);
        EXPECT_EQ(dialog.edit(CUTP_Dav_Resist::kResistance)->text(), QStringLiteral("Деление на ноль"))
            << flow;
        EXPECT_FALSE(dialog.okButton()->isEnabled()) << flow;
    }
    // Typed by the user: OK only for a value of at least 0.
    typeInto(dialog.edit(CUTP_Dav_Resist::kResistance), "-1");
    EXPECT_FALSE(dialog.okButton()->isEnabled());
    typeInto(dialog.edit(CUTP_Dav_Resist::kResistance), "2.50");
    EXPECT_TRUE(dialog.okButton()->isEnabled());
    EXPECT_EQ(dialog.resultText(), "0.001"); // the constructor's value until OK
    dialog.okButton()->click();
    // The result is the number written anew, not the typed text: "2.50" comes back as "2.5".
    EXPECT_EQ(dialog.resultText(), "2.5");
}

TEST_F(PipePagesTest, StandardPipeDialogListsTheStandardAndReturnsTheCurrentRow) {
    {
        CUTP_Tube_Sandard dialog(&set(), "ГОСТ А", "100");
        dialog.show();
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Стандарт труб : ГОСТ А"));
        // The grid's cell functions count the heading as row 0, while currentRow() and
        // setCurrentCell() count from the first pipe. Hence the + 1 in the comparisons, and pairs
        // such as cell.row = 5 with setCurrentCell(4, 1) for one and the same row.
        CEditGrid& grid = *dialog.grid();
        // Five pipes of this standard and the heading.
        ASSERT_EQ(grid.Rows(), 6);
        EXPECT_EQ(grid.GetCellText(0, 0), "№  ");
        EXPECT_EQ(grid.GetCellText(0, 3), "Диаметр внутренний");
        EXPECT_EQ(grid.GetCellText(1, 0), "1");
        EXPECT_EQ(grid.GetCellText(1, 2), "57");
        EXPECT_EQ(grid.GetCellFieldName(0, 5), "5");
        EXPECT_EQ(grid.GetCellEditor(3, 2), EditorNone);
        // The first row whose inner diameter reads "100" is current.
        EXPECT_EQ(grid.currentRow() + 1, 2);
        EXPECT_TRUE(dialog.okButton()->isEnabled());
        dialog.okButton()->click();
        EXPECT_EQ(dialog.code(), 2);
        EXPECT_EQ(dialog.nominal(), 100);
        EXPECT_EQ(dialog.outer(), 108);
        EXPECT_EQ(dialog.inner(), 100);
        EXPECT_EQ(dialog.wall(), 4);
    }
    {
        // "51.0" is not the text "51": nothing is current, OK waits for a row.
        CUTP_Tube_Sandard dialog(&set(), "ГОСТ А", "51.0");
        dialog.show();
        EXPECT_FALSE(dialog.okButton()->isEnabled());
        // With nothing current currentRow() is -1, which becomes the heading's row 0 in the other
        // count.
        EXPECT_EQ(dialog.grid()->currentRow() + 1, 0);
        // OK on the heading row: -1, nothing chosen.
        dialog.okButton()->setEnabled(true);
        // A disabled button ignores click(), so it had to be enabled by hand to reach the OK path
        // without a current row.
        dialog.okButton()->click();
        EXPECT_EQ(dialog.inner(), -1.0);
        EXPECT_FALSE(dialog.chosen());
    }
    {
        // A standard named with a quote lists its own pipes; activating a row enables OK.
        CUTP_Tube_Sandard dialog(&set(), "ГОСТ \"Б\"", "");
        dialog.show();
        ASSERT_EQ(dialog.grid()->Rows(), 2);
        EXPECT_EQ(dialog.grid()->GetCellText(1, 3), "26");
        // The handler is called directly in place of a real activation. It enables OK, but OK
        // reads the grid's current row, so that row is set separately below.
        GridCellInfo cell;
        cell.row = 1;
        cell.column = 1;
        dialog.OnGridEnter(*dialog.grid(), cell);
        EXPECT_TRUE(dialog.okButton()->isEnabled());
        dialog.grid()->setCurrentCell(0, 1);
        dialog.okButton()->click();
        EXPECT_EQ(dialog.inner(), 26);
        EXPECT_EQ(dialog.code(), 6);
    }
}

TEST_F(PipePagesTest, StandardPipeDialogWithoutPipesKeepsFourEmptyRows) {
    // Run for two causes with the same outcome: a standard that has no pipes, and a table that
    // cannot be read. The ASSERT inside leaves only the lambda, not the whole test.
    const auto emptyRowGivesZero = [&](const std::string& standard) {
        CUTP_Tube_Sandard dialog(&set(), standard, "100");
        dialog.show();
        // The heading and four empty rows.
        ASSERT_EQ(dialog.grid()->Rows(), 5) << standard;
        EXPECT_EQ(dialog.grid()->GetCellText(0, 4), "Толщина стенки");
        EXPECT_EQ(dialog.grid()->GetCellText(2, 3), "");
        EXPECT_FALSE(dialog.okButton()->isEnabled());
        GridCellInfo cell;
        cell.row = 2;
        dialog.OnGridEnter(*dialog.grid(), cell);
        EXPECT_TRUE(dialog.okButton()->isEnabled());
        // Body row 1 is row 2 with the heading counted, an empty one. OK there gives 0, whereas
        // the heading gives -1.
        dialog.grid()->setCurrentCell(1, 1);
        dialog.okButton()->click();
        EXPECT_EQ(dialog.inner(), 0); // nothing chosen for the caller
        EXPECT_FALSE(dialog.chosen());
    };
    emptyRowGivesZero("Нет такого");
    // A catalogue whose table cannot be read.
    catalogue({"DROP TABLE [TP_Трубы стандартные]"});
    // This standard has pipes in the fixture, so the empty rows here come from the dropped table
    // alone.
    emptyRowGivesZero("ГОСТ А");
}

TEST_F(PipePagesTest, TheCalculatedDiameterIsShownButSelectsNoRow) {
    // Rows 4 and 5 both have an inner diameter of 150; the first match is preselected, which is
    // why OK returns code 4 further down.
    CUTP_Tube_Sandard dialog(&set(), "ГОСТ А", "150");
    dialog.show();
    ASSERT_EQ(dialog.grid()->currentRow() + 1, 4);
    generic::setModalRunner([](QDialog& shown) {
        auto* diameter = qobject_cast<CUTP_diam_rasch*>(&shown);
        EXPECT_NE(diameter, nullptr);
        // ASSERT cannot be used in a lambda that returns a value, so a wrong dialog is recorded by
        // EXPECT and left with 0, the code of a rejected dialog.
        if (!diameter)
            return 0;
        // Showing comes before the texts are set, because it fills the edits from the kept values
        // and would overwrite them.
        diameter->show();
        diameter->edit(CUTP_diam_rasch::kFlow)->setText(QStringLiteral("10"));
        diameter->edit(CUTP_diam_rasch::kDrop)->setText(QStringLiteral("100"));
        diameter->edit(CUTP_diam_rasch::kRoughness)->setText(QStringLiteral("0.0005"));
        diameter->chooseButton()->click();
        return diameter->result();
    });
    dialog.OnCalculate();
    EXPECT_EQ(dialog.calculatedEdit()->text(), QStringLiteral("117"));
    // The 117 only appears in the edit; the preselected row stays current and is the one OK takes.
    EXPECT_EQ(dialog.grid()->currentRow() + 1, 4);
    dialog.okButton()->click();
    EXPECT_EQ(dialog.inner(), 150);
    EXPECT_EQ(dialog.code(), 4);
    // Cancelled: the edit is emptied.
    generic::setModalRunner([](QDialog&) { return int(QDialog::Rejected); });
    dialog.OnCalculate();
    EXPECT_EQ(dialog.calculatedEdit()->text(), QString());
}

// The pipe page reaches the dialogs through the library's calculators and
// stores what they return.
TEST_F(PipePagesTest, ThePipePageOpensTheDialogsAndStoresTheirResults) {
    installPipeSectionCalculators();
    // The section gets its standard before the page is built over it, so the pipe dialog lists the
    // five pipes of that standard.
    execute({"UPDATE [Участок теплопровода] SET standard = 'ГОСТ А' WHERE nomer = 1"});
    CPagedElementWindow section(*findWindowLayout("CUTP_Main"), &set(), 1);
    auto* page = qobject_cast<CMainDlg_UTP*>(section.mainPage());
    ASSERT_NE(page, nullptr);
    std::vector<std::string> opened;
    generic::setModalRunner([&](QDialog& dialog) {
        opened.push_back(dialog.objectName().toStdString());
        dialog.show();
        // One runner serves all three actions and tells the dialogs apart by their class.
        if (auto* tube = qobject_cast<CUTP_Tube_Sandard*>(&dialog)) {
            tube->start();                      // its parent, the page, is not shown
            tube->grid()->setCurrentCell(4, 1); // row 5: code 5, 125 / 160 / 150 / 5
            GridCellInfo cell;
            cell.row = 5;
            tube->OnGridEnter(*tube->grid(), cell);
            tube->okButton()->click();
            EXPECT_EQ(tube->inner(), 150);
            EXPECT_EQ(tube->code(), 5);
        } else if (auto* resistance = qobject_cast<CUTP_Dav_Resist*>(&dialog)) {
            EXPECT_EQ(resistance->edit(CUTP_Dav_Resist::kResistance)->text(), QStringLiteral("0.001"));
            // 10 / 2² = 2.5, stored below as "sopr".
            resistance->edit(CUTP_Dav_Resist::kHead)->setText(QStringLiteral("10"));
            resistance->edit(CUTP_Dav_Resist::kFlow)->setText(QStringLiteral("2"));
            resistance->okButton()->click();
        } else {
            // The local resistance dialog is accepted untouched; with nothing installed on this
            // section its sum is 0, stored as "mestnoe".
            dialog.accept();
        }
        return dialog.result();
    });
    page->OnGridAction(*page->grid(), EditorAction, CPipeRowsPage::kStandardPipeAction);
    page->OnGridAction(*page->grid(), EditorAction, CPipeRowsPage::kResistanceAction);
    page->OnGridAction(*page->grid(), EditorAction, CPipeRowsPage::kLocalResistanceAction);
    EXPECT_EQ(opened, (std::vector<std::string>{"CUTP_Tube_Sandard", "CUTP_Dav_Resist", "CUTP_MSoprot"}));
    std::string value;
    // Row 5 supplies the first four fields: its code, the inner diameter 150, the wall 5 and the
    // nominal diameter 125. The last two come from the resistance and local resistance dialogs.
    const std::pair<const char*, const char*> stored[] = {{"kod_truba", "5"}, {"diametr", "150"},
                                                          {"tol", "5"},       {"diametr_usl", "125"},
                                                          {"sopr", "2.5"},    {"mestnoe", "0"}};
    for (const auto& [field, expected] : stored) {
        EXPECT_TRUE(page->ReadTextField(value, field));
        EXPECT_EQ(value, expected) << field;
    }
    EXPECT_TRUE(messages_.empty());
}

// A description's "diam" row opens the same catalogue: the second value is
// the inner diameter shown; the chosen pipe's inner diameter, wall and
// nominal diameter come back; a cancel changes nothing.
TEST_F(PipePagesTest, TheDiamFunctionChoosesFromTheStandardPipeCatalogue) {
    installPipeSectionCalculators();
    CDaoWork work(&set());
    std::vector<QString> titles;
    // Captured by reference, so the runner set once can accept the first showing and cancel the
    // second.
    bool confirm = true;
    generic::setModalRunner([&](QDialog& dialog) {
        auto* tube = qobject_cast<CUTP_Tube_Sandard*>(&dialog);
        EXPECT_NE(tube, nullptr);
        // The cast keeps the lambda's return type deducible: result() is an int, so a bare
        // enumerator here would not compile beside it.
        if (!tube)
            return static_cast<int>(QDialog::Rejected);
        dialog.show();
        titles.push_back(dialog.windowTitle());
        if (!confirm) {
            dialog.reject();
            return dialog.result();
        }
        EXPECT_EQ(tube->grid()->currentRow() + 1, 2); // the row of inner diameter 100
        tube->grid()->setCurrentCell(4, 1);           // row 5: code 5, 125 / 160 / 150 / 5
        GridCellInfo cell;
        cell.row = 5;
        tube->OnGridEnter(*tube->grid(), cell);
        tube->okButton()->click();
        return dialog.result();
    });
    // In order: the standard, the inner diameter, the wall and the nominal diameter. On OK the
    // last three are replaced and the standard stays.
    std::vector<std::string> values{"ГОСТ А", "100", "4", "100"};
    ASSERT_TRUE(generic::runFunctionDialog("diam", work, nullptr, values));
    EXPECT_EQ(values, (std::vector<std::string>{"ГОСТ А", "150", "5", "125"}));

    confirm = false;
    // For the text "NULL" the dialog opens with the standard "Россия", as its title shows, yet the
    // value itself is still "NULL" after the cancel.
    values = {"NULL", "100", "4", "100"};
    EXPECT_FALSE(generic::runFunctionDialog("diam", work, nullptr, values));
    EXPECT_EQ(values, (std::vector<std::string>{"NULL", "100", "4", "100"}));
    EXPECT_EQ(titles, (std::vector<QString>{QStringLiteral("Стандарт труб : ГОСТ А"),
                                            QStringLiteral("Стандарт труб : Россия")}));
    EXPECT_TRUE(messages_.empty());
}

} // namespace
} // namespace pelta::dialogs::testing
