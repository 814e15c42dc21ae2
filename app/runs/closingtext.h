#pragma once
// What a run's end says: the closing lines of a calculation's protocol and
// the message of a conversion, chosen by the child's exit code.

#include <QString>
#include <QStringList>

namespace pelta::app {

// Exit code of a run that did not end by itself: the child could not start,
// crashed, was killed or was cancelled.
constexpr int kRunInterrupted = -1;

// Lines appended to a calculation's protocol: 0 "Расчет закончен", 2 and 3
// the thermal and heat-loss texts, 8 and 10 a partly computed network, any
// other code the interrupted text.
QStringList calculationClosingLines(int exitCode);

// Message of the conversion dialog: 0 "Конвертация закончена", any other code
// the interrupted text with "\n" line breaks (the converter ends with 2 when a
// conversion failed, which the calculation's thermal text would misreport).
QString conversionClosingMessage(int exitCode);

} // namespace pelta::app
