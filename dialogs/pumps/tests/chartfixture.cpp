/*
 * Gives the chart tests one shared QApplication, a list that captures chart messages, and a pump
 * whose ten points lie exactly on known parabolas. application() has to run before a widget is
 * made, and it also redirects the messages into the list that takeMessages() empties.
 */
#include "dialogs/pumps/tests/chartfixture.h"

#include "dialogs/pumps/pumpchart.h"

namespace pelta::dialogs::pumps::testing {

namespace {
QStringList& messages() {
    static QStringList list;
    return list;
}
} // namespace

QApplication& application() {
    static int argc = 1;
    static char name[] = "pumpcharts";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        // QApplication keeps references to argc and argv, hence the statics above.
        auto* instance = new QApplication(argc, argv);
        setChartMessageSink([](QWidget*, const QString& text) { messages().append(text); });
        return instance;
    }();
    return *app;
}

QStringList takeMessages() {
    // Delivers pending events first, so messages triggered by them are included.
    QApplication::processEvents();
    QStringList taken = messages();
    messages().clear();
    return taken;
}

double fixtureHead(double q) {
    return 87.5 + 0.01 * q - 7e-5 * q * q;
}

PumpDataRecord fixturePump() {
    PumpDataRecord record;
    record.pumpType = "СЭ 500-70";
    record.pumpName = "Насос сетевой";
    record.flow = {100, 175, 250, 300, 350, 400, 450, 500, 575, 650};
    for (int i = 0; i < kPointCount; ++i) {
        const double q = record.flow[i];
        record.head[i] = fixtureHead(q);
        record.power[i] = 60 + 0.2 * q + 1e-5 * q * q;
        record.efficiency[i] = 2 + 0.328 * q - 0.000328 * q * q;
    }
    record.flowMin = 350;
    record.flowMax = 600;
    record.nominalSpeed = 3000;
    record.nominalDiameter = 400;
    record.givenSpeed = 2500;
    // With 2500 of 3000 1/min this gives a speed ratio of 5/6.
    record.unregulatedDrive = 0;
    return record;
}

} // namespace pelta::dialogs::pumps::testing
