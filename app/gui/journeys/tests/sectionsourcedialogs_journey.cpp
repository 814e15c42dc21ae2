// The reference dialogs of the pipe-section and heat-source windows where a
// user meets them: the roughness range picker from the "..." of the section's
// roughness, the thermal-test coefficient with its normative losses from the
// "..." of the construction page, and the design-load sum from the "..." of
// the heating load of the source's temperature graph. The window menus hold
// only the frame's commands and those the windows carry themselves.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "app/gui/journeys/journey.h"

namespace pelta::journey {
namespace {

constexpr const char* kSections = "Участок теплопровода";
// A short straight section of the demo between two distribution nodes.
constexpr long kSection = 426;
constexpr const char* kSource = "Источник тепла";
constexpr const char* kGraphs = "TN_График нормативных температур";

bool isEditStamp(const std::string& field) {
    return field == "date_archives" || field == "operator" || field == "oper_archives";
}

// The texts of the window's "Окно" menu, opened with a click and closed with Esc.
QStringList windowMenu(User& user) {
    user.press("Окно");
    const QStringList items = user.look([] {
        QStringList texts;
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()))
            for (const QAction* action : menu->actions())
                if (!action->isSeparator())
                    texts << action->text();
        return texts;
    });
    user.key(Qt::Key_Escape);
    return items;
}

void openSection(User& user, const SchemeCheck& scheme, const SchemeCheck::Row& section) {
    const SchemePoint middle = scheme.linkMiddle(section);
    user.wheelScheme(middle, 5);
    user.doubleClickScheme(middle);
    user.waitForWindow(kSections);
}

TEST(SectionSourceDialogsJourney, TheRoughnessPickedForTheSectionIsStored) {
    run([](User& user) {
        const SchemeCheck scheme(user.scheme());
        const SchemeCheck::Row before = scheme.row(kSections, "nomer", kSection);
        // A kind of pipe of the reference table, read apart, whose largest
        // roughness is not the section's now.
        const SchemeCheck reference(user.programFolder() / "Справочная.mdb");
        const std::vector<SchemeCheck::Row> kinds =
            reference.rows("SELECT tip, S_max FROM [14_Шероховатость стальных труб] WHERE S_max > 0 AND "
                           "ABS(S_max - ?) > 1e-6 ORDER BY tip",
                           {before.at("scher")});
        ASSERT_FALSE(kinds.empty());
        const double chosen = std::stod(kinds.front().at("S_max"));
        user.startPelta();
        openSection(user, scheme, before);
        EXPECT_EQ(windowMenu(user), QStringList{QStringLiteral("Настройка отображаемых полей")});

        user.clickCell("Эквивалентная шероховатость, мм");
        user.press("...");
        user.waitForWindow("Эквивалентная шероховатость");
        user.grab("section-roughness-picker");
        user.clickCell(QString::fromStdString(kinds.front().at("tip")), "Шероховатость(max)");
        user.press("OK");
        user.waitForWindow(kSections);
        EXPECT_NEAR(user.cellText("Эквивалентная шероховатость, мм").toDouble(), chosen, 1e-9);
        user.press("OK");
        user.backToScheme();

        const SchemeCheck::Row after = scheme.row(kSections, "nomer", kSection);
        EXPECT_NEAR(std::stod(after.at("scher")), chosen, 1e-9);
        for (const std::string& field : SchemeCheck::changedFields(before, after))
            EXPECT_TRUE(field == "scher" || isEditStamp(field)) << "the field " << field << " changed";
    });
}

TEST(SectionSourceDialogsJourney, TheThermalTestShowsTheNormativeLosses) {
    run([](User& user) {
        const SchemeCheck scheme(user.scheme());
        const SchemeCheck::Row before = scheme.row(kSections, "nomer", kSection);
        user.startPelta();
        openSection(user, scheme, before);
        user.chooseTab("Конструкция");
        user.clickCell("Коэффициент тепловых испытаний");
        user.press("...");
        user.waitForWindow("Определение коэффициента тепловых испытаний");
        user.grab("section-thermal-test");
        user.press("Отмена");
        user.waitForWindow(kSections);
        user.press("Отмена");
        user.backToScheme();
        EXPECT_TRUE(SchemeCheck::changedFields(before, scheme.row(kSections, "nomer", kSection)).empty());
    });
}

TEST(SectionSourceDialogsJourney, TheLoadSumOfTheSourceGraphIsStoredAsItsHeatingLoad) {
    run([](User& user) {
        const SchemeCheck scheme(user.scheme());
        // The design loads of every consumer that is not switched off, summed apart.
        const std::vector<SchemeCheck::Row> sums = scheme.rows(
            "SELECT (SELECT TOTAL(IFNULL(otoplz, 0) + IFNULL(otopln, 0) + IFNULL(ventil, 0) + IFNULL(gvpr, "
            "0) + "
            "IFNULL(gvsm, 0) + IFNULL(gvps, 0) + IFNULL(gvpw, 0) + IFNULL(gvop, 0) + IFNULL(gvoo, 0)) "
            "FROM [Потребитель реальный] WHERE IFNULL(sost, ' ') <> '*') + "
            "(SELECT TOTAL(IFNULL(otopl_zco, 0) + IFNULL(otopl_nco, 0) + IFNULL(otopl_pr, 0) + "
            "IFNULL(otopl_sm, 0) + IFNULL(otopl_ps, 0) + IFNULL(otopl_pw, 0) + IFNULL(ventil_cv, 0) + "
            "IFNULL(gv_pr, 0) + IFNULL(gv_sm, 0) + IFNULL(gv_ps, 0) + IFNULL(gv_pw, 0) + IFNULL(gv_op, 0) + "
            "IFNULL(gv_oo, 0)) FROM [Потребитель обобщенный] WHERE IFNULL(sost, ' ') <> '*') AS total");
        const double expected = std::stod(sums.at(0).at("total"));
        ASSERT_GT(expected, 0);
        const std::string graphs = std::string("SELECT rowid AS [key], * FROM [") + kGraphs + "]";
        const std::vector<SchemeCheck::Row> before = scheme.rows(graphs);
        user.startPelta();
        const SchemePoint source = scheme.nodePoint("ИСТ1");
        user.wheelScheme(source, 5);
        user.doubleClickScheme(source);
        user.waitForWindow(kSource);
        const QStringList menu = windowMenu(user);
        EXPECT_TRUE(menu.contains(QStringLiteral("Настройка отображаемых полей")))
            << menu.join("|").toStdString();
        EXPECT_FALSE(menu.contains(QStringLiteral("Суммарная нагрузка…"))) << menu.join("|").toStdString();

        user.chooseTab("Расчет графика температур");
        user.clickCell("Расчетная нагрузка отопления, Гкал/ч");
        user.press("...");
        user.waitForWindow("Суммарная расчетная нагрузка по системе");
        user.grab("source-load-sum");
        user.press("Принять");
        user.waitForWindow(kSource);
        EXPECT_NEAR(user.cellText("Расчетная нагрузка отопления, Гкал/ч").toDouble(), expected,
                    expected * 1e-5);
        user.press("OK");
        user.backToScheme();

        // One graph row took the sum ("%g": six digits) as its heating load, nothing else changed.
        const std::vector<SchemeCheck::Row> after = scheme.rows(graphs);
        ASSERT_EQ(after.size(), before.size());
        int changed = 0;
        for (std::size_t i = 0; i < after.size(); ++i) {
            for (const std::string& field : SchemeCheck::changedFields(before[i], after[i])) {
                EXPECT_TRUE(field == "q_r" || isEditStamp(field)) << "the field " << field << " changed";
                if (field == "q_r") {
                    ++changed;
                    EXPECT_NEAR(std::stod(after[i].at("q_r")), expected, expected * 1e-5);
                }
            }
        }
        EXPECT_EQ(changed, 1);
    });
}

} // namespace
} // namespace pelta::journey
