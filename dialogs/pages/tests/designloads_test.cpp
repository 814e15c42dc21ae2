// The design-load dialog and the consumer's loads page: the characteristic
// looked up by purpose, age class and volume, the correction coefficient,
// the range checks, and the page's pickers and design-load actions. Loads
// are worked out by hand from Q = ((tv - tn) * q * V) * a * 1e-6.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "dialogs/controls/coolcontrols.h"
#include "dialogs/framework/exportsession.h"
#include "dialogs/framework/helpdialogs.h"
#include "dialogs/framework/mainpagedialog.h"
#include "dialogs/framework/pickers.h"
#include "dialogs/pages/cataloguepage.h"
#include "dialogs/pages/consumerpages.h"
#include "dialogs/pages/designloaddialog.h"
#include "dialogs/pages/realconsumerpages.h"
#include "dialogs/pages/tests/cataloguefixture.h"
#include "dialogs/reference/referencedata.h"

namespace pelta::dialogs::testing {
namespace {

constexpr const char* kConsumer = "Потребитель реальный";
constexpr const char* kLayout = "Исходные данные реального потребителя по вкладкам";
constexpr const char* kCharacteristics = "10_Тепловые характеристики зданий";
constexpr const char* kCorrection = "40_Поправочный коэффициент к тепловым характеристикам зданий";

std::string text(const CNagruz& dialog, int id) {
    return dialog.edit(id)->text().toStdString();
}

// Replaces the whole text in one step. The tests look at the recomputed members straight
// afterwards, so the dialog must react to the change itself and not wait for Enter or a loss of
// focus.
void type(CNagruz& dialog, int id, const char* value) {
    dialog.edit(id)->setText(QString::fromUtf8(value));
}

class DesignLoads : public CatalogueTest {
protected:
    void SetUp() override {
        CatalogueTest::SetUp();
        // Housing differs by age class only and the school has one row. The hospital rows share
        // the border 5000, and 7000 to 8000 lies inside 5000 to 10000, so that a volume such as
        // 7500 matches two of them.
        const struct {
            const char* purpose;
            const char* age;
            double vmin, vmax, heating, ventilation;
        } rows[] = {
            {"Жилое", "С", 0, 20000, 0.5, 0},           {"Жилое", "Н", 0, 20000, 0.4, 0},
            {"Школа 'Знание'", "", 0, 5000, 0.45, 0.1}, {"Больницы", "", 0, 5000, 0.4, 0.3},
            {"Больницы", "", 5000, 10000, 0.38, 0.28},  {"Больницы", "", 7000, 8000, 0.36, 0.26},
        };
        // The order of insertion matters: the narrow hospital row goes in last, and the look-up
        // test expects the row read last to win.
        for (const auto& row : rows)
            addCatalogueRow("Справочная.mdb", kCharacteristics,
                            {{"name_zd", row.purpose},
                             {"pr_year", row.age},
                             {"Vmin", row.vmin},
                             {"Vmax", row.vmax},
                             {"q_ot", row.heating},
                             {"q_vt", row.ventilation}});
        // The shipped correction rows from 0 to -30 °C.
        for (const auto& [t, a] : {std::pair{0.0, 2.05},
                                   {-5.0, 1.67},
                                   {-10.0, 1.45},
                                   {-15.0, 1.29},
                                   {-20.0, 1.17},
                                   {-25.0, 1.08},
                                   {-30.0, 1.0}})
            addCatalogueRow("Справочная.mdb", kCorrection, {{"tn", t}, {"a", a}});
    }

    // The members are set before show(), which computes the first load from them. The defaults
    // make hand calculation easy: 18 - (-30) = 48, and the correction at -30 is 1. The last
    // argument is 1 for heating and 0 for ventilation.
    std::unique_ptr<CNagruz> dialog(const std::string& purpose, int year, double volume, double q,
                                    double outdoor = -30, double indoor = 18, int heating = 1) {
        auto d = std::make_unique<CNagruz>(heating, &set());
        d->purpose = purpose;
        d->year = year;
        d->volume = volume;
        d->characteristic = q;
        d->outdoor = outdoor;
        d->indoor = indoor;
        d->show();
        return d;
    }
};

TEST_F(DesignLoads, StartComputesWithTheGivenCharacteristic) {
    // a = 1 at -30; (18 + 30) * 0.4 * 10000 * 1e-6 = 0.192, no look-up at start (the 'С' row says 0.5).
    auto d = dialog("Жилье", 1958, 10000, 0.4);
    EXPECT_EQ(text(*d, CNagruz::kLoad), "0.192");
    EXPECT_EQ(text(*d, CNagruz::kCorrection), "1");
    EXPECT_EQ(text(*d, CNagruz::kCharacteristic), "0.4");
    // The building's "Жилье" is matched to the catalogue's "Жилое" in the list, and the six rows
    // make three entries because each purpose is listed once.
    EXPECT_EQ(d->purposeList()->currentText().toStdString(), "Жилое");
    EXPECT_EQ(d->purposeList()->count(), 3);
    EXPECT_TRUE(messages_.empty());
}

TEST_F(DesignLoads, LookUpByPurposeAgeAndVolume) {
    struct Case {
        const char* purpose;
        int year;
        const char* volume;
        int heating;
        double q;
        const char* load; // by hand at tn = -30, tv = 18, a = 1
    };
    // A volume of 7500 lies in both the 0.38 and the 0.36 row, so the load is 48 * 0.36 * 7500 *
    // 1e-6 = 0.1296. At 20000 the hospital rows have ended and the given 0.77 stays. The years
    // 1958 and 1959 sit on either side of the change from 'С' to 'Н'.
    const Case cases[] = {
        {"Жилое", 1958, "10000", 1, 0.5, "0.24"},        // 48 * 0.5 * 1e4 * 1e-6
        {"Жилое", 1959, "10000", 1, 0.4, "0.192"},       // 'Н' row
        {"Школа 'Знание'", 0, "5000", 1, 0.45, "0.108"}, // apostrophe bound; V = Vmax matches
        {"Школа 'Знание'", 0, "5000", 0, 0.1, "0.024"},  // ventilation: q_vt
        {"Больницы", 0, "7500", 1, 0.36, "0.12960"},     // two rows hold it: the last read
        {"Больницы", 0, "20000", 1, 0.77, "0.73920"},    // none: the given characteristic
        {"Нет такого", 0, "100", 1, 0.77, "0.0036960"},  // no rows at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.purpose) + " " + c.volume);
        // Starts with volume 1 and a characteristic of 0.77, which no row has, so that a 0.77
        // afterwards shows a look-up that found nothing. Typing the volume is what starts the
        // look-up.
        auto d = dialog(c.purpose, c.year, 1, 0.77, -30, 18, c.heating);
        type(*d, CNagruz::kVolume, c.volume);
        EXPECT_DOUBLE_EQ(d->characteristic, c.q);
        EXPECT_NEAR(d->load, std::stod(c.load), 1e-12);
        EXPECT_EQ(text(*d, CNagruz::kCharacteristic), QString::number(c.q).toStdString());
    }
}

// Between two rows the coefficient is linear in the outdoor temperature; on a row it is that row's
// value, as at -30.
TEST_F(DesignLoads, CorrectionCoefficientInterpolatesAndDefaultsToOne) {
    auto d = dialog("Больницы", 0, 1000, 0.4);
    struct Case {
        const char* outdoor;
        double a;
    };
    // -27.5: (1.08 + 1.00) / 2; -2.5: (2.05 + 1.67) / 2; below the last row: 1.
    const Case cases[] = {{"-30", 1.0}, {"-27.5", 1.04}, {"-2.5", 1.86}, {"-40", 1.0}};
    for (const Case& c : cases) {
        type(*d, CNagruz::kOutdoor, c.outdoor);
        EXPECT_NEAR(d->correction, c.a, 1e-12) << c.outdoor;
    }
    // -27.5: (18 + 27.5) * 0.4 * 1000 * 1.04 * 1e-6 = 0.018928
    type(*d, CNagruz::kOutdoor, "-27.5");
    EXPECT_NEAR(d->load, 0.018928, 1e-12);
    // The table goes while the dialog is open. At -20 its row gave 1.17, so a result of 1 shows
    // that the dialog reads the table again on a change and falls back to 1 when it cannot.
    executeOn("Справочная.mdb", std::string("DROP TABLE [") + kCorrection + "]");
    type(*d, CNagruz::kOutdoor, "-20");
    EXPECT_EQ(d->correction, 1.0);
}

// An entry outside its range is reported as soon as it is typed, leaves the last load in place and
// makes accept() refuse until the value is put right. The ranges are 0 to 1000000 for the volume,
// 0 to 30 indoors and -100 to 0 outdoors.
TEST_F(DesignLoads, OutOfRangeKeepsTheDialogOpen) {
    auto d = dialog("Больницы", 0, 1000, 0.4);
    const double load = d->load;
    type(*d, CNagruz::kVolume, "2000000");
    EXPECT_EQ(messages_, std::vector<std::string>{"Введите число от 0 до 1000000."});
    EXPECT_EQ(d->load, load);
    d->accept();
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->result(), 0);
    messages_.clear();
    type(*d, CNagruz::kVolume, "1000");
    type(*d, CNagruz::kIndoor, "31");
    EXPECT_EQ(messages_, std::vector<std::string>{"Введите число от 0 до 30."});
    type(*d, CNagruz::kIndoor, "20");
    type(*d, CNagruz::kOutdoor, "5");
    EXPECT_EQ(messages_.back(), "Введите число от -100 до 0.");
    type(*d, CNagruz::kOutdoor, "-30");
    d->accept();
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(d->result(), QDialog::Accepted);
}

TEST_F(DesignLoads, UnreadableCharacteristicsKeepTheGivenOne) {
    executeOn("Справочная.mdb", std::string("DROP TABLE [") + kCharacteristics + "]");
    auto d = dialog("Больницы", 0, 1000, 0.42);
    EXPECT_EQ(d->purposeList()->count(), 0);
    type(*d, CNagruz::kVolume, "7500");
    // 48 * 0.42 * 7500 * 1e-6 = 0.1512
    EXPECT_DOUBLE_EQ(d->characteristic, 0.42);
    EXPECT_NEAR(d->load, 0.1512, 1e-12);
    EXPECT_TRUE(messages_.empty());
}

TEST_F(DesignLoads, HelpShowsTheTwoFormulas) {
    auto d = dialog("Больницы", 0, 1000, 0.4);
    bool seen = false;
    whileModal([&] { d->OnHelp(); },
               [&](QDialog* shown) {
                   auto* help = qobject_cast<CHelpWnd*>(shown);
                   ASSERT_NE(help, nullptr);
                   seen = true;
                   for (int page = 0; page < 2; ++page) {
                       const QString text = help->page(page)->text()->toPlainText();
                       EXPECT_TRUE(text.contains(QStringLiteral("Qот=a*qот*V*(tв.р.- tн.р.о)*10**-6;")));
                       EXPECT_TRUE(text.contains(QStringLiteral("Qв=a*qв*V*(tв.р.- tн.р.в)*10**-6,")));
                   }
               });
    EXPECT_TRUE(seen);
}

// The year is the third number of a day.month.year text; a time after it does no harm. With fewer
// than three numbers the result is 0, which the dialog's year uses for "no year".
TEST(ConstructionYear, ThreeNumbersOrNothing) {
    EXPECT_EQ(constructionYear("15.06.1955"), 1955);
    EXPECT_EQ(constructionYear("1955"), 0);
    EXPECT_EQ(constructionYear(""), 0);
    EXPECT_EQ(constructionYear("1.1.1959 0:00:00"), 1959);
}

// The consumer's window with its main page and loads page.
class LoadsWindow : public CMainPageDialog, public RealConsumerWindow {
public:
    LoadsWindow(CDatabaseSet* set, int key) : CMainPageDialog(set, key) {
        main = new CMainDlg_REPOTREB(set, key);
        loads = new CHeat_REPOTREB(main, set, key);
        AddPages(main, nullptr, nullptr, {{loads, QStringLiteral("Нагрузки")}});
    }
    void ApplyToGroup(int, int) override {}
    // With no building page in the window, the design load has to take its building data from the
    // stored [Здание] row.
    CBuilding* consumerBuildingPage() override { return nullptr; }
    CMainDlg_REPOTREB* consumerMainPage() override { return main; }
    CMainDlg_REPOTREB* main;
    CHeat_REPOTREB* loads;
};

class HeatLoadPage : public DesignLoads {
protected:
    void SetUp() override {
        DesignLoads::SetUp();
        // Scheme 1 heats dependently, 3 independently, 5 also ventilates; all show gvs_max on tab 2.
        for (const char* row : {"('1', 2, 0, 0, 2)", "('3', 0, 2, 0, 2)", "('5', 2, 0, 2, 2)"})
            executeOn("Вспомогат.mdb", std::string("INSERT INTO [") + kLayout +
                                           "] (cxema, otoplz, otopln, ventil, gvs_max) VALUES " + row);
        // The tables were last loaded from an empty layout, so they are read again with the three
        // schemes in.
        resetLibraryTables();
        loadLibraryTables("Узел", base_, scheme_);
        setLibraryPaths("Узел", base_, scheme_);
        // The first two statements leave one row with the outdoor temperatures: -28 for heating
        // and -15 for ventilation. The consumer names building 1, whose volume and characteristics
        // feed the dialog, and Tr_tv_co = 20 is its indoor temperature.
        execute(
            {"DELETE FROM [Система теплоснабжения]",
             "INSERT INTO [Система теплоснабжения] (t_or, t_vr) VALUES (-28, -15)",
             "INSERT INTO [Здание] (nomer_building, name_zd, v, q_ot, q_vt) VALUES (1, 'Больницы', "
             "12000, 0.35, 0.2)",
             std::string("INSERT INTO [") + kConsumer +
                 "] (nomer, kod, uzel, pr, cxema, nomer_building, Tr_tv_co, otoplz, otopln, ventil, gvs_max) "
                 "VALUES (1, '1', 'П1', ' ', '1', 1, 20, 0, 0, 0, 2)"});
    }
};

// The scheme's layout row decides which field gets the load: otoplz for "1", otopln for "3",
// ventil for "5". Scheme "77" has no layout row, so the dialog still runs but its load goes
// nowhere, just as after a cancel.
TEST_F(HeatLoadPage, DesignLoadGoesIntoTheSchemesField) {
    struct Case {
        const char* scheme;
        int action;
        bool save;
        const char* field; // nullptr: nothing stored
        double outdoor, q;
    };
    const Case cases[] = {
        {"1", CHeat_REPOTREB::kHeatingLoad, true, "otoplz", -28, 0.35},
        {"3", CHeat_REPOTREB::kHeatingLoad, true, "otopln", -28, 0.35},
        {"5", CHeat_REPOTREB::kVentilationLoad, true, "ventil", -15, 0.2},
        {"1", CHeat_REPOTREB::kHeatingLoad, false, nullptr, -28, 0.35},
        {"77", CHeat_REPOTREB::kHeatingLoad, true, nullptr, -28, 0.35},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.scheme) + " " + std::to_string(c.action) + (c.save ? " save" : " cancel"));
        // Earlier cases left 0.1234 behind, so the fields go back to 0. This comes before the
        // window is built, whose pages then work with the new scheme.
        execute({std::string("UPDATE [") + kConsumer + "] SET cxema = '" + c.scheme +
                 "', otoplz = 0, otopln = 0, ventil = 0 WHERE nomer = 1"});
        LoadsWindow window(&set(), 1);
        CHeat_REPOTREB& page = *window.loads;
        int runs = 0;
        // Stands in for the modal run: checks what the page filled in, puts a load of its own in
        // place of the computed one, and returns true for OK or false for Cancel.
        page.setDesignLoadRunner([&](CNagruz& dialog) {
            ++runs;
            EXPECT_EQ(dialog.heating(), c.action == CHeat_REPOTREB::kHeatingLoad);
            EXPECT_EQ(dialog.purpose, "Больницы");
            EXPECT_EQ(dialog.year, 0); // no year stored
            EXPECT_EQ(dialog.volume, 12000);
            EXPECT_EQ(dialog.characteristic, c.q);
            EXPECT_EQ(dialog.outdoor, c.outdoor);
            EXPECT_EQ(dialog.indoor, 20);
            dialog.load = 0.1234;
            return c.save;
        });
        const std::string before = dump();
        EXPECT_EQ(page.OnCellAction(kCellActionCode, c.action), 0);
        // OnCellAction also returns 0 for a code it ignores, so the count is what proves that the
        // action ran.
        EXPECT_EQ(runs, 1);
        if (!c.field) {
            // The dump is compared as a whole, so a stray write to another field would show too.
            EXPECT_EQ(dump(), before);
            continue;
        }
        EXPECT_EQ(stored(kConsumer, c.field, 1), "0.1234");
        for (const char* other : {"otoplz", "otopln", "ventil"})
            if (std::string(other) != c.field)
                EXPECT_EQ(stored(kConsumer, other, 1), "0") << other;
        if (page.grid()->FindFieldRow(c.field, page.valueColumn()) > 0)
            EXPECT_EQ(page.grid()->GetTextByName(c.field, page.valueColumn()), "0.1234");
    }
}

// Without the consumer's building there is no volume or characteristic to start from, so both
// actions end before the runner. The runner answers true, so a run by mistake could also store a
// load, which the dump would show.
TEST_F(HeatLoadPage, MissingBuildingEndsTheActionBeforeTheDialog) {
    execute({"DELETE FROM [Здание]"});
    LoadsWindow window(&set(), 1);
    int runs = 0;
    window.loads->setDesignLoadRunner([&](CNagruz&) { return ++runs, true; });
    const std::string before = dump();
    window.loads->OnCellAction(kCellActionCode, CHeat_REPOTREB::kHeatingLoad);
    window.loads->OnCellAction(kCellActionCode, CHeat_REPOTREB::kVentilationLoad);
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(dump(), before);
    // Another code than 10 is ignored.
    EXPECT_EQ(window.loads->OnCellAction(11, CHeat_REPOTREB::kHeatingLoad), 0);
    EXPECT_EQ(runs, 0);
}

TEST_F(HeatLoadPage, UnevennessPickersStoreTheChosenCoefficient) {
    addCatalogueRow("Справочная.mdb", "29_Коэфф часовой неравномерности нагрузки ГВ  СП 41 101 95",
                    {{"n", 100.0}, {"gvs_max", 2.75}});
    addCatalogueRow("Справочная.mdb", "30_Коэфф часовой неравномерности нагрузки ГВ СНиП 2 04 01 85",
                    {{"n", 200.0}, {"gvs_max", 3.25}});
    LoadsWindow window(&set(), 1);
    CHeat_REPOTREB& page = *window.loads;
    // The field must be on the page for the grid checks below; the layout rows put gvs_max there.
    ASSERT_GT(page.grid()->FindFieldRow("gvs_max", page.valueColumn()), 0);
    struct Case {
        int action;
        const char* title;
        bool choose;
        const char* after;
    };
    // The cases share one window and build on each other: the cancelled picker leaves the stored
    // 2, then 2.75 and 3.25 replace it. The two tables hold different values, so the result also
    // shows which one was opened.
    const Case cases[] = {
        {CHeat_REPOTREB::kUnevennessSp, "Коэфф часовой неравномерности нагрузки ГВ", false, "2"},
        {CHeat_REPOTREB::kUnevennessSp, "Коэфф часовой неравномерности нагрузки ГВ", true, "2.75"},
        {CHeat_REPOTREB::kUnevennessSnip, "Коэфф часовой неравномерности нагрузки ГВ СНиП 2 04 01 85", true,
         "3.25"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after);
        const std::string before = dump();
        bool opened = false;
        whileModal([&] { EXPECT_EQ(page.OnCellAction(kCellActionCode, c.action), 0); },
                   [&](QDialog* dialog) {
                       auto* picker = qobject_cast<CFromInfo*>(dialog);
                       ASSERT_NE(picker, nullptr);
                       opened = true;
                       EXPECT_EQ(picker->windowTitle().toStdString(), c.title);
                       EXPECT_FALSE(picker->okButton()->isEnabled()); // no row preselected
                       if (!c.choose)
                           return;
                       // Nothing is preselected, so a row has to be clicked before accept() has a
                       // coefficient to hand over.
                       clickPickerRow(*picker, 1);
                       picker->accept();
                   });
        EXPECT_TRUE(opened);
        if (!c.choose)
            EXPECT_EQ(dump(), before);
        EXPECT_EQ(stored(kConsumer, "gvs_max", 1), c.after);
        EXPECT_EQ(page.grid()->GetTextByName("gvs_max", page.valueColumn()), c.after);
    }
}

} // namespace
} // namespace pelta::dialogs::testing
