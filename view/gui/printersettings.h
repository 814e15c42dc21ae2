#pragma once
// The application's one set of printer settings: the printer, the paper and
// its orientation, which page setup fills and every print starts from.

#include <QPageLayout>
#include <QPageSize>
#include <QList>
#include <QPrinter>
#include <QString>
#include <functional>
#include <optional>

namespace pelta::view {

struct PrinterSettings {
    QString printerName; // empty: the system's default printer
    QPageSize pageSize{QPageSize::A4};
    QPageLayout::Orientation orientation = QPageLayout::Portrait;

    static PrinterSettings& application();
    // The printer, paper and orientation set on `printer`; its own margins
    // are the device's unprintable border only (the view keeps the page margins).
    void applyTo(QPrinter& printer) const;
    void takeFrom(const QPrinter& printer);
};

// Whether the printer prints colour: PDF output does; a printer that cannot
// be asked counts as monochrome.
bool printerIsColour(const QPrinter& printer);

// The colour modes a printer answers it supports; none when there is no such
// printer or it does not answer. The default asks the system (QPrinterInfo).
using PrinterColourModes = std::function<std::optional<QList<QPrinter::ColorMode>>(const QString& printerName)>;
PrinterColourModes systemPrinterColourModes();
// Whether the printer named is a colour device: no printer or no answer is not.
bool printerIsColourDevice(const QString& printerName, const PrinterColourModes& modes = systemPrinterColourModes());

} // namespace pelta::view
