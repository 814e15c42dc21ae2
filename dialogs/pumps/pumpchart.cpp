/*
 * Draws pump characteristics on a grid inside a dialog and passes the same picture on to the
 * printer, the clipboard and files. The screen, print, SVG and image paths all go through
 * DrawChart with a different painter, so they share one set of pixel coordinates. The scale lives
 * in members: the first DrawCurve of a picture, called with axesDrawn false, sets the flow scale
 * and draws the grid, and later curves reuse that scale while setting their own vertical one.
 * Messages go through showChartMessage, which a sink can take over.
 */
#include "dialogs/pumps/pumpchart.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSvgGenerator>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/text/numtext.h"

namespace pelta::dialogs::pumps {

using text::formatC;

namespace {

ChartMessageSink& messageSink() {
    // A static inside the function is built on first use, so a sink may be set before main without
    // depending on initialisation order.
    static ChartMessageSink sink;
    return sink;
}

// The widget the chart is painted on; it paints nothing of its own.
class ChartCanvas : public QWidget {
public:
    explicit ChartCanvas(CGraphTemplate* owner) : QWidget(owner), owner_(owner) {
        const QRect frame = CGraphTemplate::frameRect();
        // Chart coordinates count from the widget's corner and not from the frame's, so the size
        // comes from the right and bottom edges; 6 leaves 5 spare pixels past the last one drawn.
        setFixedSize(frame.right() + 6, frame.bottom() + 6);
        setObjectName(QStringLiteral("chart"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        owner_->DrawChart(painter);
    }

private:
    CGraphTemplate* owner_;
};

const QColor kZoneColour(255, 133, 64);
const QColor kGridColour(180, 180, 180);
// The axis labels and CurvePen share these colours, which is how a reader matches a curve to its
// scale.
const QColor kHeadColour(255, 0, 0);
const QColor kPowerColour(0, 213, 106);
const QColor kEfficiencyColour(128, 128, 255);

} // namespace

// An empty sink brings the message box back.
void setChartMessageSink(ChartMessageSink sink) {
    messageSink() = std::move(sink);
}

void showChartMessage(QWidget* parent, const QString& text) {
    if (messageSink())
        messageSink()(parent, text);
    else
        QMessageBox::critical(parent, QStringLiteral("Strova"), text);
}

// The size is in pixels, not points, so the text grows with the lines when printTo scales the
// painter; a point size would also follow the printer's resolution and come out too large.
QFont chartFont() {
    QFont font(QStringLiteral("Times New Roman"));
    font.setStyleHint(QFont::Serif, QFont::PreferQuality);
    // A cell height of 14 pixels: the glyphs' own height is the cell less its leading.
    font.setPixelSize(12);
    font.setWeight(QFont::Normal);
    return font;
}

// Without a record data_ keeps its default values. With one, the chart works on figures already
// scaled by the pump count, not on the single pump of the catalogue.
CGraphTemplate::CGraphTemplate(const PumpDataRecord* record, QWidget* parent) : QDialog(parent) {
    if (record)
        data_ = scaledByPumpCount(*record);
    layout_ = new QVBoxLayout(this);
    canvas_ = new ChartCanvas(this);
    layout_->addWidget(canvas_);
    buttons_ = new QHBoxLayout;
    layout_->addLayout(buttons_);
    // The button belongs to the dialog but to no layout yet; addAcceptButtons gives it its place
    // in the row.
    copyButton_ = new QPushButton(QStringLiteral("Копировать >>>"), this);
    copyButton_->setObjectName(QStringLiteral("copy"));
    connect(copyButton_, &QPushButton::clicked, this, &CGraphTemplate::onCopyMenu);
    // The dialog takes the size its layout asks for and cannot be resized by the user, which suits
    // the fixed canvas.
    layout_->setSizeConstraint(QLayout::SetFixedSize);
}

// The plot area widened by margins for labels and captions. A QRect made from two points includes
// both, so right() and bottom() give back exactly these values.
QRect CGraphTemplate::frameRect() {
    const int left = kLeft - 3 * kStepX;
    const int top = kTop - 2 * kStepY;
    const int right = kRight + 3 * kStepX;
    const int bottom = static_cast<int>(kBottom + 1.6 * kStepY);
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

QString CGraphTemplate::CaptionPrefix() const {
    return QStringLiteral("Пересчет характеристик насоса : ");
}

void CGraphTemplate::textAt(QPainter& painter, double x, double y, const QString& text) {
    // x and y are the top left corner of the text, not its baseline. The generous rectangle and
    // TextDontClip keep long text from being cut.
    painter.drawText(QRectF(x, y, 2000, 100), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text);
}

void CGraphTemplate::textAt(QPainter& painter, double x, double y, const std::string& text) {
    textAt(painter, x, y, QString::fromStdString(text));
}

void CGraphTemplate::DrawChart(QPainter& painter) {
    painter.setFont(chartFont());
    painter.fillRect(frameRect(), Qt::white);
    painter.setPen(Qt::black);
    textAt(painter, kOriginX + 55, kOriginY + 5, QStringLiteral("Тип насоса :"));
    textAt(painter, kOriginX + 145, kOriginY + 5, data_.pumpType);
}

// Units per grid step divided by pixels per step give units per pixel: with 50 units on a 25-pixel
// step, x = 100 lies 50 pixels right of the origin. y is subtracted because pixel rows count
// downwards. Both units must be nonzero, so the scale has to be set first.
QPointF CGraphTemplate::plotPoint(double x, double y, int originX, int originY) const {
    const double xPerPixel = xUnits_ / kStepX;
    const double yPerPixel = yUnits_ / kStepY;
    return {originX + x / xPerPixel, originY - y / yPerPixel};
}

// Samples the fit once per pixel of plot width, from xMin_ up to one step short of xMax_.
void CGraphTemplate::DrawParabola(QPainter& painter, const QuadraticFit& fit, int originX, int originY) {
    const int n = kRight - kLeft;
    const double dx = (xMax_ - xMin_) / n;
    const double xPerPixel = xUnits_ / kStepX;
    const double yPerPixel = yUnits_ / kStepY;
    // Written as a negation so that NaN is turned away along with zero and negative scales.
    if (!(xPerPixel > 0) || !(yPerPixel > 0))
        return;
    auto pixelY = [&](double x) { return originY - fit.at(x) / yPerPixel; };
    QPainterPath path;
    // The path needs a starting point even when the curve begins outside the plot, so the first
    // one is moved to the nearest edge.
    const double startY = std::clamp(pixelY(xMin_), double(kTop), double(kBottom));
    path.moveTo(static_cast<int>(originX + xMin_ / xPerPixel), static_cast<int>(startY));
    for (int i = 0; i < n; ++i) {
        const double x = xMin_ + i * dx;
        const double y = pixelY(x);
        // Points above or below the plot are left out, and the path then runs straight to the next
        // visible point.
        if (y >= kTop && y <= kBottom)
            path.lineTo(static_cast<int>(originX + x / xPerPixel), static_cast<int>(y));
    }
    painter.drawPath(path);
}

// Needs xUnits_ to be set already. The zone is painted before the lines so that the grid stays
// visible on top of it.
void CGraphTemplate::DrawZoneAndGrid(QPainter& painter) {
    const double xPerPixel = xUnits_ / kStepX;
    if (xPerPixel > 0) {
        const int zoneLeft = static_cast<int>(kLeft + data_.flowMin / xPerPixel);
        const int zoneRight = static_cast<int>(kLeft + data_.flowMax / xPerPixel);
        painter.fillRect(QRect(QPoint(zoneLeft, kTop), QPoint(zoneRight, kBottom)), kZoneColour);
    }
    painter.setPen(QPen(kGridColour, 1, Qt::SolidLine));
    // One loop draws both directions. It runs to kCellsY, so the vertical lines are complete as
    // long as kCellsX is not larger.
    for (int i = 1; i <= kCellsY; ++i) {
        // Even lines reach 5 pixels past the plot as ticks, matching the labels, which stand at
        // every second step.
        const int tick = i % 2 == 0 ? 5 : 0;
        if (i <= kCellsX)
            painter.drawLine(kLeft + kStepX * i, kTop, kLeft + kStepX * i, kBottom + tick);
        painter.drawLine(kLeft - tick, kBottom - kStepY * i, kRight + tick, kBottom - kStepY * i);
    }
}

// Pass axesDrawn as false for the first curve of a picture and true for the rest: a second false
// would paint the zone and grid over curves already drawn. A null pen means the usual pen of the
// kind.
void CGraphTemplate::DrawCurve(QPainter& painter, CurveKind kind, const QuadraticFit& fit, bool axesDrawn,
                               const QPen* pen) {
    if (!axesDrawn) {
        painter.setPen(Qt::black);
        xMin_ = 0;
        yMin_ = 0;
        xUnits_ = 0;
        yUnits_ = 0;
        xMax_ = MaxOfTen(data_.flow);
        xUnits_ = NiceStep(0, xMax_, kCellsX);
        DrawZoneAndGrid(painter);
        painter.setPen(Qt::black);
        for (int p = 0; p <= 9; ++p)
            textAt(painter, kLeft + 2 * p * kStepX - kStepX / 2, kBottom + kStepY / 2,
                   formatC("%4lg", 2 * p * xUnits_));
        textAt(painter, kRight, kBottom + kStepY / 2, QStringLiteral("Q, т/ч"));
    }
    int originY = kBottom;
    switch (kind) {
    case CurveKind::Head:
        yMax_ = MaxOfTen(data_.head);
        yUnits_ = NiceStep(0, yMax_, kCellsY - 9);
        painter.setPen(kHeadColour);
        // Here too a label stands at every second step: k = 3 is 6 steps up and reads 6 * yUnits_.
        for (int k = 0; k <= 7; ++k)
            textAt(painter, kLeft - 35, kBottom - kStepY / 2 - 2 * k * kStepY,
                   formatC("%4g", 2 * k * yUnits_));
        textAt(painter, kLeft - 1.5 * kStepX, kBottom - 16 * kStepY, QStringLiteral("H, м"));
        break;
    case CurveKind::Power:
        yMax_ = MaxOfTen(data_.power);
        // Twelve steps is the height DrawAxes gives the lower right axis.
        yUnits_ = NiceStep(0, yMax_, 12);
        painter.setPen(kPowerColour);
        for (int k = 0; k <= 5; ++k)
            textAt(painter, kRight + 7, kBottom - kStepY / 2 - 2 * k * kStepY,
                   formatC("%4g", 2 * k * yUnits_));
        textAt(painter, kRight + 3, kBottom - 11.9 * kStepY, QStringLiteral("N, кВт"));
        break;
    case CurveKind::Efficiency:
        // Efficiency has a fixed scale of 10 % per step, so 100 % takes 10 steps. Its zero lies 14
        // steps above the bottom, hence the k + 7 in the labels: k = 0 stands at step 14, k = 5 at
        // step 24.
        yUnits_ = 10;
        painter.setPen(kEfficiencyColour);
        for (int k = 0; k <= 5; ++k)
            textAt(painter, kRight + 7, kBottom - kStepY / 2 - 2 * (k + 7) * kStepY, formatC("%3d", 20 * k));
        textAt(painter, kRight + 3, kTop - 1.5 * kStepY, QStringLiteral("КПД, %"));
        originY = kBottom - 14 * kStepY;
        break;
    }
    // The label pen is put back afterwards, so the curve's thick pen does not leak into later text
    // or lines.
    const QPen previous = painter.pen();
    painter.setPen(pen ? *pen : CurvePen(kind));
    // drawPath also fills with the current brush, which would colour the area under the curve.
    painter.setBrush(Qt::NoBrush);
    DrawParabola(painter, fit, kLeft, originY);
    painter.setPen(previous);
}

QPen CGraphTemplate::CurvePen(CurveKind kind) const {
    const QColor colour = kind == CurveKind::Head    ? kHeadColour
                          : kind == CurveKind::Power ? kPowerColour
                                                     : kEfficiencyColour;
    return QPen(colour, 3, Qt::SolidLine);
}

// The right side carries two axes, power up to step 12 and efficiency from step 14, and the gap
// between them keeps the scales apart.
void CGraphTemplate::DrawAxes(QPainter& painter) {
    painter.setPen(QPen(Qt::black, 2, Qt::SolidLine));
    painter.drawLine(kLeft, kTop, kLeft, kBottom);
    painter.drawLine(kLeft, kBottom, kRight, kBottom);
    painter.drawLine(kRight, kBottom - 12 * kStepY, kRight, kBottom);
    painter.drawLine(kRight, kBottom - 14 * kStepY, kRight, kTop);
}

void CGraphTemplate::ToggleReportMode() {
    // Flips between 0 and 1, so the member must hold nothing else. The button names the view a
    // click leads to, not the current one.
    reportMode_ = 1 - reportMode_;
    if (reportButton_)
        reportButton_->setText(reportMode_ == 1 ? QStringLiteral("График") : QStringLiteral("Отчет"));
    repaintChart();
}

// Puts the buttons in the row in the order accept, copy, report, cancel, and returns the accept
// button for the caller to adjust. Meant to be called once, as a second call would add the new
// buttons again.
QPushButton* CGraphTemplate::addAcceptButtons() {
    auto add = [this](const QString& text, const char* name) {
        auto* button = new QPushButton(text, this);
        button->setObjectName(QString::fromLatin1(name));
        buttons_->addWidget(button);
        return button;
    };
    QPushButton* accept = add(QStringLiteral("Принять"), "accept");
    connect(accept, &QPushButton::clicked, this, &QDialog::accept);
    buttons_->addWidget(copyButton_);
    reportButton_ = add(QStringLiteral("Отчет"), "report");
    connect(reportButton_, &QPushButton::clicked, this, &CGraphTemplate::ToggleReportMode);
    QPushButton* cancel = add(QStringLiteral("Отмена"), "cancel");
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons_->addStretch();
    return accept;
}

void CGraphTemplate::repaintChart() {
    canvas_->update();
}

// Holds one message at a time; a later call before the dialog is shown replaces the earlier text.
// If the dialog is already visible, showEvent is called directly with null to deliver it.
void CGraphTemplate::reportAfterShow(const QString& message) {
    pendingMessage_ = message;
    if (isVisible())
        showEvent(nullptr);
}

void CGraphTemplate::showEvent(QShowEvent* event) {
    // A null event comes from reportAfterShow, and there is then nothing for the base class to
    // handle.
    if (event)
        QDialog::showEvent(event);
    if (pendingMessage_.isEmpty())
        return;
    const QString message = pendingMessage_;
    // Cleared before the timer is set, so showing the dialog again does not repeat the message.
    pendingMessage_.clear();
    // The zero timer lets the show event finish before a modal box opens. With `this` as context,
    // the call is dropped if the dialog is destroyed first.
    QTimer::singleShot(0, this, [this, message] { showChartMessage(this, message); });
}

void CGraphTemplate::onCopyMenu() {
    QMenu menu(this);
    menu.addAction(QStringLiteral("На принтер"), this, &CGraphTemplate::onPrint);
    menu.addAction(QStringLiteral("В буфер обмена"), this, &CGraphTemplate::copyToClipboard);
    menu.addAction(QStringLiteral("В файл..."), this, &CGraphTemplate::onSaveFile);
    menu.exec(copyButton_->mapToGlobal(QPoint(copyButton_->width(), 0)));
}

void CGraphTemplate::onPrint() {
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    // The chart is a single picture on one page, so a selection or page range has no meaning here.
    dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    if (dialog.exec() == QDialog::Accepted)
        printTo(printer);
}

bool CGraphTemplate::printTo(QPrinter& printer) {
    const QRect frame = frameRect();
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    // The scale is a whole number, rounded down: 4700 pixels of width over a right edge at 900
    // give 5. Landscape is fitted by height and portrait by width; the other direction is not
    // checked.
    int k = printer.pageLayout().orientation() == QPageLayout::Landscape ? page.height() / frame.bottom()
                                                                         : page.width() / frame.right();
    // A page smaller than the chart would give 0 and shrink the drawing to nothing.
    k = std::max(k, 1);
    printer.setDocName(QStringLiteral("Характеристики насоса : ") + QString::fromStdString(data_.pumpType));
    printer.setCreator(QStringLiteral("Strova"));
    QPainter painter;
    if (!painter.begin(&printer)) {
        showChartMessage(this, QStringLiteral("Error StartDoc"));
        return false;
    }
    painter.scale(k, k);
    DrawChart(painter);
    // Ended by hand, because a failure in the painter's destructor would go unreported.
    if (!painter.end()) {
        showChartMessage(this, QStringLiteral("Error EndDoc"));
        return false;
    }
    return true;
}

QByteArray CGraphTemplate::chartSvg() {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    const QRect frame = frameRect();
    // One more than the edge, since pixels count from 0. The equal view box keeps one chart unit
    // to one SVG unit.
    generator.setSize(QSize(frame.right() + 1, frame.bottom() + 1));
    generator.setViewBox(QRect(0, 0, frame.right() + 1, frame.bottom() + 1));
    generator.setTitle(QStringLiteral("Характеристики насоса : ") + QString::fromStdString(data_.pumpType));
    QPainter painter(&generator);
    DrawChart(painter);
    // The generator writes the SVG to the buffer when painting ends, so the bytes are incomplete
    // before this.
    painter.end();
    return bytes;
}

QImage CGraphTemplate::chartImage() {
    const QRect frame = frameRect();
    QImage image(frame.right() + 1, frame.bottom() + 1, QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels, and DrawChart's white background covers just
    // frameRect.
    image.fill(Qt::white);
    QPainter painter(&image);
    DrawChart(painter);
    painter.end();
    return image;
}

void CGraphTemplate::copyToClipboard() {
    QClipboard* clipboard = QApplication::clipboard();
    if (!clipboard) {
        showChartMessage(this, QStringLiteral("Невозможно открыть буфер обмена"));
        return;
    }
    auto* data = new QMimeData;
    data->setImageData(chartImage());
    // The same data object offers the picture as image and as SVG, and the receiving program takes
    // the form it understands.
    data->setData(QStringLiteral("image/svg+xml"), chartSvg());
    if (reportMode_ == 1)
        data->setText(QString::fromStdString(WriteReport()));
    // The clipboard takes ownership of the data, so it is not deleted here.
    clipboard->setMimeData(data);
}

// Report mode wins over the file name: it writes text whatever the ending. Otherwise .txt gives
// the report, .pdf goes through printTo, and any other ending gets SVG. A failure is shown to the
// user here, so callers need not report it again.
bool CGraphTemplate::saveToFile(const QString& path) {
    if (reportMode_ == 1 || path.endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive)) {
        QFile file(path);
        const std::string report = WriteReport();
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(report.data(), static_cast<qint64>(report.size())) !=
                static_cast<qint64>(report.size()) ||
            !file.flush()) {
            showChartMessage(this, QStringLiteral("Не удалось записать файл ") + path);
            return false;
        }
        return true;
    }
    if (path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) {
        // Opening the file first lets a bad path be reported by name instead of as a print error.
        // It also empties an existing file, and it is closed again before the printer opens it.
        QFile probe(path);
        if (!probe.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            showChartMessage(this, QStringLiteral("Не удалось записать файл ") + path);
            return false;
        }
        probe.close();
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        return printTo(printer);
    }
    QFile file(path);
    const QByteArray svg = chartSvg();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(svg) != svg.size() ||
        !file.flush()) {
        showChartMessage(this, QStringLiteral("Не удалось записать файл ") + path);
        return false;
    }
    return true;
}

void CGraphTemplate::onSaveFile() {
    QString path;
    if (reportMode_ == 1)
        path = QFileDialog::getSaveFileName(this, QString(), QStringLiteral("otchet.txt"),
                                            QStringLiteral("Текстовые файлы (*.txt)"));
    else
        path = QFileDialog::getSaveFileName(this, QString(), QStringLiteral("graph.svg"),
                                            QStringLiteral("Рисунки SVG (*.svg);;Документы PDF (*.pdf)"));
    // The path is empty when the user cancels.
    if (!path.isEmpty())
        saveToFile(path);
}

} // namespace pelta::dialogs::pumps
