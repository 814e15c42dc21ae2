// Printing and the clipboard of a scroll view: the print job at 1:N over
// several sheets, each page drawn by the view's own drawing, page setup, and
// the copy of a selected fragment as SVG and PNG.

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QMimeData>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSvgGenerator>
#include <algorithm>
#include <cmath>

#include "platform/prompt/prompter.h"
#include "view/gui/painterbackend.h"
#include "view/gui/printdialogs.h"
#include "view/gui/printersettings.h"
#include "view/gui/scroll.h"

namespace pelta::view {

namespace {

// Above this many sheets the user is asked first.
constexpr int kPagesWithoutQuestion = 1000;

// The answer is not looked at: Ok is the one button, so this merely reports why a job stops.
void tell(const std::string& text) {
    prompt::prompter().messageBox(text, "Печать", prompt::Buttons::Ok, prompt::Icon::Warning,
                                  prompt::Answer::Ok);
}

} // namespace

// Built on the first call and shared by the whole process. The reference is mutable, so margins or
// an orientation changed from one scroll view are what the next job in another view starts with.
PrinterSettings& PrinterSettings::application() {
    static PrinterSettings settings;
    return settings;
}

// Setting a name turns a QPrinter to native output, and setting an empty one turns it to PDF. The
// name is therefore applied only when it is known and the printer is already native.
void PrinterSettings::applyTo(QPrinter& printer) const {
    if (!printerName.isEmpty() && printer.outputFormat() == QPrinter::NativeFormat)
        printer.setPrinterName(printerName);
    printer.setPageSize(pageSize);
    printer.setPageOrientation(orientation);
    // The printer itself gets zero margins because PrintJobOn passes printMargins() to placePage;
    // set here as well, they would be taken off the page twice.
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

// Leaves margins alone: after applyTo the printer holds zero margins, and reading them back here
// would wipe the stored ones. askPageSetup reads them itself, after its dialog.
void PrinterSettings::takeFrom(const QPrinter& printer) {
    if (printer.outputFormat() == QPrinter::NativeFormat)
        printerName = printer.printerName();
    pageSize = printer.pageLayout().pageSize();
    orientation = printer.pageLayout().orientation();
}

// PDF output counts as colour without asking a device. A real printer must both support colour and
// have colour mode chosen for this job; one the system does not know counts as monochrome.
bool printerIsColour(const QPrinter& printer) {
    if (printer.outputFormat() == QPrinter::PdfFormat)
        return true;
    const QPrinterInfo info(printer);
    if (info.isNull())
        return false;
    return printerIsColourDevice(info.printerName()) && printer.colorMode() == QPrinter::Color;
}

// An unknown printer yields nullopt rather than false, so a caller can tell "no such printer" from
// "monochrome".
PrinterColourModes systemPrinterColourModes() {
    return [](const QString& name) -> std::optional<bool> {
        const QPrinterInfo info = QPrinterInfo::printerInfo(name);
        if (info.isNull())
            return std::nullopt;
        return info.supportedColorModes().contains(QPrinter::Color);
    };
}

// Both an empty lookup function and a printer it has no answer for end as false, that is, not
// colour.
bool printerIsColourDevice(const QString& printerName, const PrinterColourModes& modes) {
    const std::optional<bool> answer = modes ? modes(printerName) : std::nullopt;
    return answer.value_or(false);
}

PrintMargins& CScroll::printMargins() {
    return PrinterSettings::application().margins;
}

// askPrintParameters opens its dialog on this area too, so it starts from the fragment or the
// window and not from the printRect_ chosen earlier.
WorldRect CScroll::printArea() const {
    if (interaction_.fragmentSelected())
        return normalised(interaction_.fragment());
    return normalised(
        transform_.ClientToWorldRect({0, 0, transform_.clientWidth(), transform_.clientHeight()}));
}

// Settles area, orientation, scale and sheet count without painting anything. The result is empty
// when the margins leave no room, when chooseScale refuses, or when the user declines a large job;
// the caller then just stops.
std::optional<PrintJob> CScroll::PreparePrintPages(QPrinter& printer, const ScaleChooser& chooseScale) {
    // A selected fragment, else the area "Параметры печати..." chose, else the window.
    WorldRect rect = printRect_ && !interaction_.fragmentSelected() ? *printRect_ : printArea();
    PrinterSettings& settings = PrinterSettings::application();
    settings.orientation = landscapeFor(rect) ? QPageLayout::Landscape : QPageLayout::Portrait;
    // Turned before the paper is measured, because fullRect swaps width and height with the
    // orientation.
    printer.setPageOrientation(settings.orientation);
    const QRectF paper = printer.pageLayout().fullRect(QPageLayout::Millimeter);
    // The arithmetic works in whole tenths of a millimetre: A4 upright, 210 × 297 mm, goes in as
    // 2100 × 2970.
    const UsableArea usable = usableArea(static_cast<int>(std::lround(paper.width() * 10)),
                                         static_cast<int>(std::lround(paper.height() * 10)), printMargins());
    if (!usable.valid()) {
        tell("Поля страницы не оставляют места на листе: уменьшите их в параметрах страницы");
        return std::nullopt;
    }
    // A scale fixed for the fragment wins over the one accepted last time, and only without either
    // is one proposed from the area and the sheet.
    double scale = interaction_.printFragmentFixed() ? interaction_.printFragmentScale()
                   : printScale_ > 0                 ? printScale_
                                                     : proposedScale(rect, usable);
    // Written as a negation so that NaN, which fails every comparison, also falls back to 1000.
    if (!(scale > 0))
        scale = 1000;
    {
        // The braces end this freeze when the chooser returns; askPrint makes its own for the
        // dialog that follows.
        FrozenPicture frozen(*this);
        // The chooser takes both values by reference and may change them, so the job below is
        // computed from what it leaves there.
        if (!chooseScale(rect, scale))
            return std::nullopt;
    }
    const PrintJob job = printJob(rect, scale, usable);
    // Exactly 1000 sheets pass without a question and 1001 ask. Any answer but Yes cancels.
    if (job.pages() > kPagesWithoutQuestion &&
        prompt::prompter().messageBox("Схема займет " + std::to_string(job.pages()) + " листов. Печатать?",
                                      "Печать", prompt::Buttons::YesNo, prompt::Icon::Question,
                                      prompt::Answer::No) != prompt::Answer::Yes)
        return std::nullopt;
    // Remembered only after the last possible refusal, so a cancelled job leaves the earlier scale
    // in place.
    printScale_ = scale;
    return job;
}

// Borrows the window's own transform_ for one drawing, for PrintPage and for the clipboard copy
// alike. Each value changed here must be saved above and put back below, or the window would go on
// with the page's scale and origin.
void CScroll::DrawPrinted(QPainter& painter, const PagePlacement& page) {
    // The scene drawn with the page's origin and scale in place of the window's.
    const double originX = transform_.originX(), originY = transform_.originY();
    const double scale = transform_.scale(), factor = transform_.resolutionFactor();
    const int width = transform_.clientWidth(), height = transform_.clientHeight();
    transform_.setResolutionFactor(page.logicalDpi / 2.54);
    transform_.SetScale(page.unitsPerPixel, originX, originY);
    // Follows SetScale, here and in the restore below, so that the origin given here is the one
    // that holds.
    transform_.setOrigin(page.originX, page.originY);
    transform_.setClientSize(page.viewRect.right, page.viewRect.bottom);
    PainterBackend target(painter, page.logicalDpi);
    AttachDC(target);
    SetViewRect(page.viewRect.left, page.viewRect.top, page.viewRect.right, page.viewRect.bottom);
    Draw(target);
    transform_.setClientSize(width, height);
    transform_.setResolutionFactor(factor);
    transform_.SetScale(scale, originX, originY);
    transform_.setOrigin(originX, originY);
}

// Takes a zero-based index, while printer page ranges count from 1. The save and restore keep one
// sheet's transform and clip from reaching the next.
void CScroll::PrintPage(QPainter& painter, const PrintTarget& target, const PrintJob& job, int index) {
    const PagePlacement page = placePage(target, printMargins(), job, index);
    painter.save();
    // Logical units are square: a device with different resolutions is mapped unevenly.
    painter.setTransform(QTransform::fromScale(page.deviceScaleX, page.deviceScaleY));
    const PixelRect& r = page.viewRect;
    // Set after the transform, so the rectangle is read in the page's logical units and not in
    // device dots.
    painter.setClipRect(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top));
    // Raised only around the drawing. The clipboard copy calls DrawPrinted directly and so draws
    // with the flag down.
    printing_ = true;
    DrawPrinted(painter, page);
    printing_ = false;
    painter.restore();
}

// Paints the sheets asked for and returns how many were painted, 0 if the range is empty or the
// painter cannot start. The preview may call it repeatedly with the same job, so it must leave the
// job unchanged.
int CScroll::PrintJobOn(QPrinter& printer, const PrintJob& job) {
    PrintTarget target;
    target.dpiX = printer.logicalDpiX();
    target.dpiY = printer.logicalDpiY();
    target.pageRect = {0, 0, printer.width(), printer.height()};
    const QRectF paper = printer.pageLayout().fullRect(QPageLayout::Millimeter);
    target.paperWidth = static_cast<int>(std::lround(paper.width() * 10));
    target.paperHeight = static_cast<int>(std::lround(paper.height() * 10));
    int first = 1, last = job.pages();
    // The range is cut to the job: with 12 sheets, 5 to 20 prints 5 to 12, eight sheets. From 15
    // on, first exceeds last and the function returns before a document is begun.
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        first = std::max(printer.fromPage(), 1);
        last = std::min(printer.toPage() > 0 ? printer.toPage() : last, last);
    }
    QPainter painter;
    if (first > last || !painter.begin(&printer))
        return 0;
    // Holds for these sheets only; it goes back to true after the last one.
    colourDevice_ = printerIsColour(printer);
    int printed = 0;
    for (int page = first; page <= last; ++page) {
        // begin() has already opened the first page, so a new one is asked for only between
        // sheets. If that fails, the sheets painted so far are still counted.
        if (printed > 0 && !printer.newPage())
            break;
        PrintPage(painter, target, job, page - 1);
        ++printed;
    }
    painter.end();
    colourDevice_ = true;
    return printed;
}

// The job is settled first, then shown or printed. Cancelling the print dialog returns before
// takeFrom, so the choices made in it are not kept; closing the preview always stores the
// printer's state.
void CScroll::askPrint(bool preview) {
    QPrinter printer(QPrinter::HighResolution);
    PrinterSettings::application().applyTo(printer);
    const ScaleChooser choose = [this](WorldRect& rect, double& scale) {
        PrintScaleDialog dialog(this, rect, printExtents(), scale);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        rect = dialog.rect();
        scale = dialog.scale();
        return true;
    };
    const std::optional<PrintJob> job = PreparePrintPages(printer, choose);
    if (!job)
        return;
    FrozenPicture frozen(*this);
    if (preview) {
        QPrintPreviewDialog dialog(&printer, this);
        // The signal comes each time the preview needs its pages again. Capturing job by reference
        // holds because exec() returns before job goes out of scope.
        connect(&dialog, &QPrintPreviewDialog::paintRequested, this,
                [this, &job](QPrinter* target) { PrintJobOn(*target, *job); });
        dialog.exec();
    } else {
        QPrintDialog dialog(&printer, this);
        dialog.setMinMax(1, job->pages());
        if (dialog.exec() != QDialog::Accepted)
            return;
        PrintJobOn(printer, *job);
    }
    PrinterSettings::application().takeFrom(printer);
}

void CScroll::askPrintParameters() {
    WorldRect rect = printArea();
    FrozenPicture frozen(*this);
    PrintScaleDialog dialog(this, rect, printExtents(), printScale_ > 0 ? printScale_ : 1000);
    if (dialog.exec() != QDialog::Accepted)
        return;
    printScale_ = dialog.scale();
    // Used by later jobs in place of the window, as long as no fragment is selected.
    printRect_ = normalised(dialog.rect());
}

void CScroll::askPageSetup() {
    QPrinter printer(QPrinter::HighResolution);
    PrinterSettings& settings = PrinterSettings::application();
    settings.applyTo(printer);
    // The dialog edits the page margins; the print arithmetic keeps them itself.
    const PrintMargins& stored = settings.margins;
    // Stored margins are hundredths of a millimetre, so 1500 becomes 15 mm. This must follow
    // applyTo, which sets them to zero.
    printer.setPageMargins(
        QMarginsF(stored.left / 100.0, stored.top / 100.0, stored.right / 100.0, stored.bottom / 100.0),
        QPageLayout::Millimeter);
    FrozenPicture frozen(*this);
    QPageSetupDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QMarginsF margins = printer.pageLayout().margins(QPageLayout::Millimeter);
    settings.takeFrom(printer);
    // Rounded, not cut: 0.29 * 100 comes out just below 29 in floating point and would lose a
    // hundredth.
    settings.margins = {static_cast<int>(std::lround(margins.left() * 100)),
                        static_cast<int>(std::lround(margins.top() * 100)),
                        static_cast<int>(std::lround(margins.right() * 100)),
                        static_cast<int>(std::lround(margins.bottom() * 100))};
    // Kept at once: another window or a crash does not lose them.
    if (profile_) {
        settings_.margins = {settings.margins.left, settings.margins.top, settings.margins.right,
                             settings.margins.bottom};
        settings_.write(*profile_);
    }
}

// Puts one fragment on the clipboard as vector and raster picture, and returns false with nothing
// changed when no fragment is selected or it has no width or height.
bool CScroll::CopyFragmentToClipboard() {
    const WorldRect rect = normalised(interaction_.fragment());
    if (!interaction_.fragmentSelected() || rect.x1 == rect.x2 || rect.y1 == rect.y2)
        return false;
    const int transparency = settings_.transparency;
    settings_.transparency = 0; // layers unfaded in the copy
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const double screenDpi = viewport()->logicalDpiX();
    const double scale = transform_.scale() * screenDpi / 96.0;
    // A fragment thinner than a pixel still gets one, since a QImage of zero width or height is
    // null. At 96 dpi and scale 2, 500 units make 250 pixels.
    const int width = std::max(static_cast<int>((rect.x2 - rect.x1) / scale), 1);
    const int height = std::max(static_cast<int>((rect.y2 - rect.y1) / scale), 1);
    PagePlacement page;
    page.logicalDpi = static_cast<int>(screenDpi);
    page.viewRect = {0, 0, width, height};
    page.unitsPerPixel = scale;
    // The origin is counted in pixels: x1 = 1000 at scale 2 gives 500.
    page.originX = rect.x1 / scale;
    page.originY = rect.y1 / scale;
    // The picture's physical size is the fragment as the screen shows it now.
    const double pixelsPerCentimetre = screenDpi / 2.54;
    // At 96 dpi and scale 1, 96 units give 960 / 37.795 = 25.4 mm, which setSize below turns back
    // into 96 pixels.
    const QSizeF millimetres((rect.x2 - rect.x1) * 10 / (pixelsPerCentimetre * transform_.scale()),
                             (rect.y2 - rect.y1) * 10 / (pixelsPerCentimetre * transform_.scale()));
    QByteArray svg;
    {
        // The block matters: the painter ends first, which completes the SVG, then generator and
        // buffer go, and only then is svg read.
        QBuffer buffer(&svg);
        buffer.open(QIODevice::WriteOnly);
        QSvgGenerator generator;
        generator.setOutputDevice(&buffer);
        generator.setResolution(static_cast<int>(screenDpi));
        generator.setSize(QSize(static_cast<int>(std::lround(millimetres.width() * screenDpi / 25.4)),
                                static_cast<int>(std::lround(millimetres.height() * screenDpi / 25.4))));
        // Drawing stays in pixel coordinates while the size above carries the physical measure.
        generator.setViewBox(QRectF(0, 0, width, height));
        generator.setDescription(QStringLiteral("Фрагмент схемы"));
        QPainter painter(&generator);
        painter.fillRect(QRect(0, 0, width, height), Qt::white);
        DrawPrinted(painter, page);
    }
    // A new QImage has undefined contents, hence the fill before painting.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        DrawPrinted(painter, page);
    }
    auto* data = new QMimeData;
    data->setData(QStringLiteral("image/svg+xml"), svg);
    data->setImageData(image);
    // The clipboard takes ownership of data, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
    // Restored before Redraw below, so the window shows its layers faded as before.
    settings_.transparency = transparency;
    QApplication::restoreOverrideCursor();
    interaction_.clearFragment();
    overlayFromGestures();
    Redraw(true);
    return true;
}

} // namespace pelta::view
