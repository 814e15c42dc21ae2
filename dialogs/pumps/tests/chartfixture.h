#pragma once
// A pump whose curves are exact parabolas, the application and the captured
// chart messages of the chart tests.

#include <QApplication>
#include <QStringList>

#include "dialogs/pumps/pumpcurves.h"

namespace pelta::dialogs::pumps::testing {

QApplication& application();
// The messages the charts showed since the last call.
QStringList takeMessages();

// H = 87.5 + 0.01 Q - 7e-5 Q^2, N = 60 + 0.2 Q + 1e-5 Q^2,
// efficiency 2 + 0.328 Q - 0.000328 Q^2 at Q = 100 ... 650.
PumpDataRecord fixturePump();
double fixtureHead(double q);

} // namespace pelta::dialogs::pumps::testing
