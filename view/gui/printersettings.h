#pragma once
// The application's one set of printer settings: the printer, the paper, its
// orientation and the page margins, which page setup fills and every print
// starts from.

#include <QPageLayout>
#include <QPageSize>
#include <QString>
#include <functional>
#include <optional>

#include "view/core/printlayout.h"

class QPrinter;

namespace pelta::view {

struct PrinterSettings {
    QString printerName; // empty: the system's default printer
    QPageSize pageSize{QPageSize::A4};
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    PrintMargins margins; // the page margins, kept in the profile's "Margin"

    static PrinterSettings& application();
    // The printer, paper and orientation set on `printer`; its own margins
    // are the device's unprintable border only (the view keeps the page margins).
    void applyTo(QPrinter& printer) const;
    void takeFrom(const QPrinter& printer);
};

// Whether the printer prints colour: PDF output does; a printer that cannot
// be asked counts as monochrome.
bool printerIsColour(const QPrinter& printer);

// Whether a printer answers that it supports colour; none when there is no
// such printer or it does not answer. The default asks the system (QPrinterInfo).
using PrinterColourModes = std::function<std::optional<bool>(const QString& printerName)>;
PrinterColourModes systemPrinterColourModes();
// Whether the printer named is a colour device: no printer or no answer is not.
bool printerIsColourDevice(const QString& printerName,
                           const PrinterColourModes& modes = systemPrinterColourModes());

} // namespace pelta::view
