// A new real consumer, as a user adds one to the network: placed with the
// node tool, its connection scheme chosen in its window, its codes and its
// heating load typed, joined to a street by a section drawn with the line
// tool; then the planned (throttling) run and the regime run from "Расчет",
// and the consumer's window shows its results.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QString>
#include <cmath>
#include <set>
#include <string>

#include "app/gui/journeys/journey.h"
#include "app/runs/protocolbar.h"

namespace pelta::journey {
namespace {

constexpr const char* kConsumers = "Потребитель реальный";
// The end of a street of the demo, with room beside it.
constexpr const char* kStreetEnd = "Р3-8";
constexpr double kHeatingLoad = 0.2; // Gcal/h, dependent heating
constexpr const char* kHeatingRow = "Нагрузка отопления, зависимое присоединение, Гкал/ч";

std::set<std::string> consumerNames(const SchemeCheck& scheme) {
    std::set<std::string> names;
    for (const SchemeCheck::Row& row : scheme.rows("SELECT uzel FROM [Потребитель реальный]"))
        names.insert(row.at("uzel"));
    return names;
}

app::ProtocolBar* protocolBar() {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* bar = top->findChild<app::ProtocolBar*>())
            return bar;
    return nullptr;
}

// Waits until the protocol shows the run's closing lines and the scheme is
// back; returns the protocol's text.
QString waitForRunEnd(User& user) {
    user.waitUntil(
        QStringLiteral("the end of the run in the protocol"),
        [] {
            app::ProtocolBar* bar = protocolBar();
            return bar && bar->isVisible() && !bar->isRunning() &&
                   (bar->text().contains(QStringLiteral("Расчет закончен")) ||
                    bar->text().contains(QStringLiteral("Смотрите файл протокола")));
        },
        std::chrono::seconds(120));
    user.waitForMainWindow();
    return user.look([] { return protocolBar()->text(); });
}

// What the protocol's view shows at its foot: the line there, whether it is
// the last line of the protocol, and whether the protocol is longer than the view.
struct ProtocolFoot {
    QString line;
    bool last = false;
    bool scrolls = false;
};

ProtocolFoot protocolFoot(User& user) {
    return user.look([] {
        ProtocolFoot foot;
        auto* edit = protocolBar()->findChild<QPlainTextEdit*>();
        const QTextBlock block = edit->cursorForPosition(QPoint(4, edit->viewport()->height() - 4)).block();
        foot.line = block.text();
        foot.last = block.blockNumber() == edit->document()->blockCount() - 1;
        foot.scrolls = edit->verticalScrollBar()->maximum() > 0;
        return foot;
    });
}

double number(const std::string& text) {
    return std::stod(text);
}

TEST(NewConsumerJourney, APlacedConsumerGetsItsSchemeAndItsResults) {
    run([](User& user) {
        const SchemeCheck scheme(user.scheme());
        const std::set<std::string> before = consumerNames(scheme);
        const SchemePoint street = scheme.nodePoint(kStreetEnd);
        user.startPelta();
        user.wheelScheme(street, 5);

        // Placed beside the street's end; its window opens at once.
        user.toolButton("Установить узел");
        user.clickScheme({street.x + 1500, street.y});
        user.waitForWindow("Установка узла и его типа");
        user.clickListItem(kConsumers);
        user.press("OK");
        user.waitForWindow("Реальный потребитель");
        std::string uzel;
        for (const std::string& name : consumerNames(scheme))
            if (!before.count(name))
                uzel = name;
        ASSERT_FALSE(uzel.empty()) << "no consumer row was made";

        // Heating dependent without an elevator, hot water by a parallel heater.
        user.press("...");
        user.waitForWindow("Системы теплопотребления");
        user.press("Безэлеваторное");
        user.press("Параллельная");
        user.grab("connection-scheme-picker");
        user.press("OK");
        user.waitForWindow("Реальный потребитель");
        // The main page now holds the scheme's fields.
        for (const char* code : {"Код удельных расходов", "Код расчетных температур",
                                 "Код графика нагрузки ГВС", "Код коэффициентов вариации"}) {
            user.clickCell(code);
            user.chooseFromList("1");
            user.key(Qt::Key_Return);
        }
        user.chooseTab("Нагрузки");
        user.clickCell(kHeatingRow);
        user.type(QString::number(kHeatingLoad));
        user.key(Qt::Key_Return);
        user.press("OK");
        user.backToScheme();
        const auto row = [&] {
            const std::vector<SchemeCheck::Row> rows =
                scheme.rows("SELECT * FROM [Потребитель реальный] WHERE uzel = ?", {uzel});
            return rows.size() == 1 ? rows.front() : SchemeCheck::Row{};
        };
        // Scheme 2: dependent heating without an elevator, a parallel hot-water heater.
        EXPECT_EQ(row()["cxema"], "2");
        EXPECT_EQ(row()["kodtr"], "1");
        EXPECT_NEAR(number(row()["otoplz"]), kHeatingLoad, 1e-12);

        // Joined to the street's end by a section.
        const SchemePoint consumer = scheme.nodePoint(uzel);
        user.toolButton("Линейный объект");
        user.clickScheme(consumer);
        user.clickScheme(street);
        user.waitForWindow("Участок теплопровода");
        user.press("OK");
        user.backToScheme();

        user.menu({"Расчет", "Плановый"});
        user.waitForWindow("Установки расчета планового режима");
        user.press("Расчет");
        const QString throttling = waitForRunEnd(user);
        EXPECT_TRUE(throttling.contains("Произведен расчет дроссельных органов")) << throttling.toStdString();
        EXPECT_TRUE(throttling.trimmed().endsWith("Расчет закончен")) << throttling.toStdString();
        // The protocol is longer than its view, which shows its end.
        ProtocolFoot foot = protocolFoot(user);
        EXPECT_TRUE(foot.scrolls);
        EXPECT_TRUE(foot.last) << foot.line.toStdString();
        EXPECT_EQ(foot.line, QStringLiteral("Расчет закончен"));
        user.grab("protocol-after-planned-run");
        user.menu({"Расчет", "Фактический"});
        user.waitForWindow("Установки расчета фактического режима");
        user.press("Расчет");
        const QString regime = waitForRunEnd(user);
        EXPECT_TRUE(regime.trimmed().endsWith("Расчет закончен")) << regime.toStdString();
        foot = protocolFoot(user);
        EXPECT_TRUE(foot.last) << foot.line.toStdString();
        EXPECT_EQ(foot.line, QStringLiteral("Расчет закончен"));

        user.toolButton("Свойства объекта");
        user.doubleClickScheme(consumer);
        user.waitForWindow("Реальный потребитель");
        user.chooseTab("Результат расчета");
        user.grab("new-consumer-results");
        const double flow = user.cellText("Расход сетевой воды через потребителя").toDouble();
        const double heat = user.cellText("Тепло на отопление, зависимое присоединение").toDouble();
        const double supply = user.cellText("Температура в подающем трубопроводе").toDouble();
        const double ret = user.cellText("Температура в обратном трубопроводе").toDouble();
        user.press("OK");
        user.backToScheme();

        // The design flow of the typed load: Q / (c (t1 - t2)) with the design
        // temperatures of dependent heating of record 1, c = 1 kcal/(kg °C).
        const SchemeCheck::Row design =
            scheme.rows("SELECT Tr_co_1_zco, Tr_co_2_zco FROM [Расчетные температуры] WHERE kodtr = '1'")
                .at(0);
        const double designFlow =
            kHeatingLoad * 1000.0 / (number(design.at("Tr_co_1_zco")) - number(design.at("Tr_co_2_zco")));
        EXPECT_GT(flow, 0.0);
        EXPECT_NEAR(flow, designFlow, 0.05 * designFlow);
        // The heat the window shows is what that flow gives up between its temperatures.
        EXPECT_GT(supply, ret);
        EXPECT_NEAR(heat, flow * (supply - ret) / 1000.0, 1e-4 * heat);
        // The stored result row is the one shown.
        const std::vector<SchemeCheck::Row> results =
            scheme.rows("SELECT a15 FROM [PT_OUT] WHERE uzel = ?", {uzel});
        ASSERT_EQ(results.size(), 1u);
        EXPECT_NEAR(number(results.front().at("a15")), flow, 1e-6 * flow);
    });
}

} // namespace
} // namespace pelta::journey
