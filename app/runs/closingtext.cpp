#include "app/runs/closingtext.h"

namespace pelta::app {

namespace {

const QStringList& interruptedLines() {
    static const QStringList lines = {QStringLiteral("Расчет режима прерван."),
                                      QStringLiteral("Обнаружены ошибки."),
                                      QStringLiteral("Смотрите файл протокола")};
    return lines;
}

} // namespace

QStringList calculationClosingLines(int exitCode) {
    switch (exitCode) {
    case 0:
        return {QStringLiteral("Расчет закончен")};
    case 2:
        return {QStringLiteral("Расчет теплового режима не производится."),
                QStringLiteral("Смотрите файл протокола")};
    case 3:
        return {QStringLiteral("Расчет тепловых потерь не производится."),
                QStringLiteral("Смотрите файл протокола")};
    // 8: part of the network was left without a calculation; with 2 its
    // thermal part was skipped as well.
    case 8:
        return {QStringLiteral("Расчет закончен, часть сети не рассчитана."),
                QStringLiteral("Смотрите файл протокола")};
    case 10:
        return {QStringLiteral("Часть сети не рассчитана, расчет теплового режима не производится."),
                QStringLiteral("Смотрите файл протокола")};
    default:
        return interruptedLines();
    }
}

QString conversionClosingMessage(int exitCode) {
    if (exitCode == 0)
        return QStringLiteral("Конвертация закончена");
    return interruptedLines().join(u'\n');
}

} // namespace pelta::app
