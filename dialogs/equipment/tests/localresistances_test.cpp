// The local resistances of a pipe section on the shipped reference list and
// a fixture section: installing, replacing and removing rows, node keys that
// stay data, and a refused insert that leaves the row that was there.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <sqlite3.h>

#include "dialogs/controls/coolcontrols.h"
#include "dialogs/equipment/localresistancedialog.h"
#include "dialogs/equipment/resistancecountdialog.h"
#include "dialogs/framework/helpdialogs.h"
#include "dialogs/pages/pagedwindows.h"
#include "dialogs/pages/pipepages.h"
#include "dialogs/pages/tests/pipepagesfixture.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"

namespace pelta::dialogs::testing {
namespace {

// Drives the resistance dialog without a user: a scripted runner answers the nested count dialog,
// and results are read back from the grids and from the scheme file.
class LocalResistances : public PipePagesTest {
protected:
    // The page of section `key` in a window over the test's set.
    CPageDialog& page(int key) {
        // The page belongs to its window, so the window is kept as long as the fixture; unique_ptr
        // keeps its address when a later call grows the vector.
        windows_.push_back(
            std::make_unique<CPagedElementWindow>(*findWindowLayout("CUTP_Main"), &set(), key));
        return *qobject_cast<CPageDialog*>(windows_.back()->mainPage());
    }
    // "name|s|k|sum|kod1|uzel1|pr1|kod2|uzel2|pr2" of every installed row, by name.
    std::vector<std::string> installedRows() const {
        // Reads through a database object of its own, so a test compares what reached the file and
        // not what the dialog shows.
        dao::Database db;
        db.open(scheme_);
        dao::Recordset rs(db);
        rs.open(
            "SELECT name_mest, s_mest, k_mest, sum_mest, kod1, uzel1, pr1, kod2, uzel2, pr2 FROM [Местные "
            "сопротивления участка трубопровода] ORDER BY name_mest");
        std::vector<std::string> rows;
        for (; !rs.isEOF(); rs.moveNext()) {
            std::string row;
            for (int i = 0; i < rs.fieldCount(); ++i)
                row += (i ? "|" : "") + rs.value(i).toText();
            rows.push_back(row);
        }
        return rows;
    }
    // Answers the count dialog with a coefficient and a count (null: as shown),
    // after checking what it showed first.
    void answerCount(const char* coefficient, const char* count, std::vector<std::string>* shown = nullptr) {
        // The runner works later, when the count dialog opens, and holds only the raw pointers, so
        // the texts and `shown` must still exist then. It appends to `shown`, which has to be
        // cleared before it is used again.
        generic::setModalRunner([=](QDialog& dialog) {
            auto* add = qobject_cast<CUTP_MSoprAdd*>(&dialog);
            EXPECT_NE(add, nullptr);
            if (!add)
                return 0;
            if (shown)
                for (const int id :
                     {CUTP_MSoprAdd::kName, CUTP_MSoprAdd::kMinimum, CUTP_MSoprAdd::kMaximum,
                      CUTP_MSoprAdd::kCoefficient, CUTP_MSoprAdd::kCount, CUTP_MSoprAdd::kProduct})
                    shown->push_back(add->edit(id)->text().toStdString());
            if (coefficient)
                add->edit(CUTP_MSoprAdd::kCoefficient)->setText(QString::fromUtf8(coefficient));
            if (count)
                add->edit(CUTP_MSoprAdd::kCount)->setText(QString::fromUtf8(count));
            // A blocked button ends the dialog as rejected, so a test can check that an invalid
            // count installs nothing.
            if (!add->chooseButton()->isEnabled())
                return int(QDialog::Rejected);
            add->chooseButton()->click();
            return add->result();
        });
    }
    // Row 0 is the heading, so the search starts at 1 and 0 can stand for "not found". Column 1
    // holds the name.
    static int rowOf(const CEditGrid& grid, const std::string& name) {
        for (int row = 1; row < grid.Rows(); ++row)
            if (grid.GetCellText(row, 1) == name)
                return row;
        return 0;
    }
    // Grid rows count the heading as 0, while setCurrentCell counts data rows from 0, hence row -
    // 1: row 1 becomes 0 and the heading becomes -1. OnGridEnter is then called directly with the
    // grid's own numbering.
    static void activate(CUTP_MSoprot& dialog, CEditGrid& grid, int row, int column = 1) {
        grid.setCurrentCell(row - 1, column);
        GridCellInfo cell;
        cell.row = row;
        cell.column = column;
        dialog.OnGridEnter(grid, cell);
    }

    std::vector<std::unique_ptr<CPagedElementWindow>> windows_;
};

const std::string kWidening = "Внезапное расширение"; // 0.5 … 1, first by name
const std::string kValve = "Задвижка открытая";       // 0.3 … 0.5

// Each step rests on the rows left by the step before. The total starts at 0, runs through 1.5, 2
// and 2.5, and ends at 2.
TEST_F(LocalResistances, InstallReplaceAndRemoveOnOneSection) {
    CUTP_MSoprot dialog(&set(), &page(1));
    CEditGrid& reference = *dialog.catalogue();
    CEditGrid& installed = *dialog.installed();
    EXPECT_EQ(installed.Rows(), 1);
    EXPECT_EQ(reference.Rows(), 11); // the ten shipped resistances
    EXPECT_EQ(reference.GetCellText(0, 1), "Местные сопротивления трубопроводов");
    EXPECT_EQ(installed.GetCellText(0, 3), "  Кол-во  ");
    EXPECT_EQ(reference.GetCellText(1, 1), kWidening);
    EXPECT_EQ(dialog.sumEdit()->text(), QStringLiteral("0"));
    EXPECT_FALSE(dialog.installButton()->isEnabled());
    EXPECT_FALSE(dialog.helpButton()->isEnabled());

    // A new installation starts at the minimum with the count 0, which blocks "Выбрать".
    std::vector<std::string> shown;
    answerCount(nullptr, nullptr, &shown);
    activate(dialog, reference, 1);
    EXPECT_TRUE(dialog.installButton()->isEnabled());
    dialog.OnInstall();
    EXPECT_EQ(shown, (std::vector<std::string>{kWidening, "0.5", "1", "0.5", "0", "Ошибка данных"}));
    EXPECT_TRUE(installedRows().empty());

    // 0.5 × 3 = 1.5. The installed name leaves the reference list, whose 11 rows with the heading
    // become 10, while the installed list grows from the heading alone to 2 rows.
    answerCount("0.5", "3");
    activate(dialog, reference, 1);
    dialog.OnInstall();
    EXPECT_EQ(installedRows(), std::vector<std::string>{kWidening + "|0.5|3|1.5|1|a| |1|b| "});
    EXPECT_EQ(rowOf(reference, kWidening), 0);
    EXPECT_EQ(reference.Rows(), 10);
    EXPECT_EQ(installed.Rows(), 2);
    EXPECT_EQ(installed.GetCellText(1, 4), "1.5");
    EXPECT_EQ(dialog.sumEdit()->text(), QStringLiteral("1.5"));

    // 0.25 lies below the listed minimum of 0.3 and is still accepted. 0.25 × 2 = 0.5 brings the
    // total from 1.5 to 2.
    answerCount("0.25", "2");
    activate(dialog, reference, rowOf(reference, kValve));
    dialog.OnInstall();
    EXPECT_EQ(dialog.sumEdit()->text(), QStringLiteral("2"));

    // Enter on an installed row opens it with its own values and replaces its row.
    shown.clear();
    // Null keeps the stored coefficient, so only the count changes: 0.5 × 4 = 2 takes the place of
    // 1.5, and the total becomes 2 + 0.5 = 2.5.
    answerCount(nullptr, "4", &shown);
    GridCellInfo cell;
    cell.row = rowOf(installed, kWidening);
    cell.column = 1;
    dialog.OnGridOpen(installed, cell);
    EXPECT_EQ(shown, (std::vector<std::string>{kWidening, "0.5", "1", "0.5", "3", "1.5"}));
    EXPECT_EQ(installedRows(), (std::vector<std::string>{kWidening + "|0.5|4|2|1|a| |1|b| ",
                                                         kValve + "|0.25|2|0.5|1|a| |1|b| "}));
    EXPECT_EQ(dialog.sumEdit()->text(), QStringLiteral("2.5"));

    // "Удалить" with the heading current does nothing; on a row it removes it.
    dialog.OnRemove();
    EXPECT_EQ(installedRows().size(), 2u);
    // Entering an installed row swaps the buttons: remove is enabled and install is not. Once
    // removed, the valve is back in the reference list and the total drops by its 0.5 to 2.
    activate(dialog, installed, rowOf(installed, kValve));
    EXPECT_TRUE(dialog.removeButton()->isEnabled());
    EXPECT_FALSE(dialog.installButton()->isEnabled());
    dialog.OnRemove();
    EXPECT_EQ(installedRows(), std::vector<std::string>{kWidening + "|0.5|4|2|1|a| |1|b| "});
    EXPECT_NE(rowOf(reference, kValve), 0);
    EXPECT_EQ(dialog.sumEdit()->text(), QStringLiteral("2"));
    dialog.accept();
    EXPECT_EQ(dialog.resultText(), "2");
    EXPECT_TRUE(messages_.empty());
}

// The keys hold a double quote, an apostrophe and words that read as an SQL condition. Spliced
// into a statement they would break it or change which rows it matches, so the test expects them
// back character for character.
TEST_F(LocalResistances, NodeKeysWithQuotesAndCyrillicLettersStayData) {
    // Doubling the apostrophe is SQL's own escape: 'Б''2' is stored as Б'2, the form expected
    // below.
    execute(
        {"INSERT INTO [Участок теплопровода] (nomer, kod1, uzel1, pr1, kod2, uzel2, pr2) VALUES (2, 'С\"1', "
         "'Узел \"А\" OR 1=1', 'П', 'С\"1', 'Б''2', 'П')"});
    {
        CUTP_MSoprot dialog(&set(), &page(2));
        answerCount("2", "1");
        activate(dialog, *dialog.catalogue(), 1);
        dialog.OnInstall();
        EXPECT_EQ(dialog.installed()->Rows(), 2);
    }
    EXPECT_EQ(installedRows(),
              std::vector<std::string>{kWidening + "|2|1|2|С\"1|Узел \"А\" OR 1=1|П|С\"1|Б'2|П"});
    // Another section sees none of it.
    CUTP_MSoprot other(&set(), &page(1));
    EXPECT_EQ(other.installed()->Rows(), 1);
    EXPECT_EQ(other.sumEdit()->text(), QStringLiteral("0"));
}

// Replacing a row must be all or nothing. A coefficient of 4 passes the trigger and 500 does not,
// so the second answer fails at the insert, and the earlier row has to survive in the file, the
// grid and the total.
TEST_F(LocalResistances, ARefusedInsertLeavesTheRowThatWasThere) {
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(scheme_.c_str(), &raw), SQLITE_OK);
        char* error = nullptr;
        // The trigger is stored in the scheme file, so it also fires for inserts made over other
        // connections. RAISE(ABORT) undoes the failing statement alone; a delete run before it
        // would stand unless it is rolled back too.
        EXPECT_EQ(sqlite3_exec(raw,
                               "CREATE TRIGGER refuse_large BEFORE INSERT ON \"Местные сопротивления участка "
                               "трубопровода\" WHEN NEW.s_mest > 100 BEGIN SELECT RAISE(ABORT, 'слишком "
                               "большое'); END",
                               nullptr, nullptr, &error),
                  SQLITE_OK)
            << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(raw);
    }
    CUTP_MSoprot dialog(&set(), &page(1));
    answerCount("4", "1");
    activate(dialog, *dialog.catalogue(), 1);
    dialog.OnInstall();
    const std::string before = dump();
    ASSERT_EQ(installedRows().size(), 1u);
    answerCount("500", "1");
    GridCellInfo cell;
    cell.row = 1;
    cell.column = 1;
    dialog.OnGridOpen(*dialog.installed(), cell);
    EXPECT_EQ(dump(), before);
    ASSERT_EQ(messages_.size(), 1u);
    // The message must carry the database's reason but none of the statement's text.
    EXPECT_NE(messages_[0].find("слишком большое"), std::string::npos) << messages_[0];
    EXPECT_EQ(messages_[0].find("INSERT"), std::string::npos) << messages_[0];
    EXPECT_EQ(messages_[0].find("DELETE"), std::string::npos) << messages_[0];
    EXPECT_EQ(dialog.installed()->GetCellText(1, 2), "4");
    EXPECT_EQ(dialog.sumEdit()->text(), QStringLiteral("4"));
}

// With empty coefficient and count texts the dialog starts at the minimum 4 and the count 0. The
// range does not block a choice: 12 passes although the maximum is 10, while an empty or zero
// count does block it.
TEST_F(LocalResistances, CountDialogNeedsACountOfAtLeastOne) {
    CUTP_MSoprAdd add("Грязевик", "4", "10", "", "");
    EXPECT_EQ(add.edit(CUTP_MSoprAdd::kCoefficient)->text(), QStringLiteral("4"));
    EXPECT_EQ(add.edit(CUTP_MSoprAdd::kCount)->text(), QStringLiteral("0"));
    EXPECT_FALSE(add.chooseButton()->isEnabled());
    const struct {
        const char* coefficient;
        const char* count;
        const char* product; // nullptr: blocked
    } cases[] = {
        {"4", "2", "8"}, {"0.1", "3", "0.3"}, {"4", "", nullptr}, {"4", "0", nullptr}, {"12", "1", "12"}};
    for (const auto& c : cases) {
        add.edit(CUTP_MSoprAdd::kCoefficient)->setText(QString::fromUtf8(c.coefficient));
        add.edit(CUTP_MSoprAdd::kCount)->setText(QString::fromUtf8(c.count));
        EXPECT_EQ(add.chooseButton()->isEnabled(), c.product != nullptr) << c.count;
        EXPECT_EQ(add.edit(CUTP_MSoprAdd::kProduct)->text().toStdString(),
                  c.product ? c.product : "Ошибка данных");
        if (c.product)
            EXPECT_EQ(add.product(), c.product);
    }
    // The up-down control writes the count.
    add.upDown()->setValue(5);
    EXPECT_EQ(add.edit(CUTP_MSoprAdd::kCount)->text(), QStringLiteral("5"));
    // The coefficient is still 12 from the last case, so the product is 12 × 5 = 60.
    EXPECT_EQ(add.product(), "60");
    EXPECT_EQ(add.coefficient(), "12");
    EXPECT_EQ(add.count(), "5");
}

// Column 0 carries the row number: the help button works there, but both help pages show the "no
// help" text.
TEST_F(LocalResistances, HelpOfTheNumberColumnIsNoHelp) {
    CUTP_MSoprot dialog(&set(), &page(1));
    activate(dialog, *dialog.catalogue(), 1, 0);
    EXPECT_TRUE(dialog.helpButton()->isEnabled());
    std::vector<QString> texts;
    // ASSERT_NE leaves only the lambda; `texts` then stays empty and the comparison below fails as
    // well.
    whileModal([&] { dialog.OnHelp(); },
               [&](QDialog* shown) {
                   auto* help = qobject_cast<CHelpWnd*>(shown);
                   ASSERT_NE(help, nullptr);
                   texts = {help->page(0)->text()->toPlainText(), help->page(1)->text()->toPlainText()};
               });
    EXPECT_EQ(texts, (std::vector<QString>{QStringLiteral("Нет помощи"), QStringLiteral("Нет помощи")}));
    // On the installed list only the name column has help.
    activate(dialog, *dialog.installed(), 0, 2);
    EXPECT_FALSE(dialog.helpButton()->isEnabled());
}

} // namespace
} // namespace pelta::dialogs::testing
