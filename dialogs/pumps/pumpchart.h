#pragma once
// The base of the pump chart dialogs: the pump's characteristic scaled to its
// group of parallel pumps, the fixed chart grid, the fitted curves drawn with
// QPainter, and the "Копировать >>>" menu that sends the same drawing to a
// printer, the clipboard or a file. Derived dialogs draw their own content
// and, where they have one, a text report.
//
// Fits are made when the record or the inputs change, never while painting;
// messages are shown from commands or after the dialog is shown, never from
// a paint event.

#include <QDialog>
#include <QPen>
#include <functional>
#include <string>

#include "dialogs/pumps/pumpcurves.h"

class QPainter;
class QPrinter;
class QPushButton;
class QHBoxLayout;
class QVBoxLayout;

namespace pelta::dialogs::pumps {

// Where the charts' messages go (a message box unless a test replaces it).
using ChartMessageSink = std::function<void(QWidget* parent, const QString& text)>;
void setChartMessageSink(ChartMessageSink sink);
void showChartMessage(QWidget* parent, const QString& text);

class CGraphTemplate : public QDialog {
    Q_OBJECT
public:
    // Text origin and plot geometry, pixels.
    static constexpr int kOriginX = 20;
    static constexpr int kOriginY = 10;
    static constexpr int kStepX = 20;
    static constexpr int kStepY = 14;
    static constexpr int kCellsX = 20;
    static constexpr int kCellsY = 24;
    static constexpr int kLeft = kOriginX + 45;
    static constexpr int kTop = kOriginY + 30;
    static constexpr int kRight = kLeft + kStepX * kCellsX;
    static constexpr int kBottom = kTop + kStepY * kCellsY;

    // `record` may be null: nothing is copied.
    CGraphTemplate(const PumpDataRecord* record, QWidget* parent);

    // The rectangle DrawChart fills.
    static QRect frameRect();

    virtual void DrawChart(QPainter& painter);
    virtual std::string WriteReport() const { return {}; }
    virtual QString CaptionPrefix() const;

    void ToggleReportMode();
    int reportMode() const { return reportMode_; }
    // The record the chart shows (flows multiplied by the pump count).
    const PumpDataRecord& shownRecord() const { return data_; }

    // Outputs of the copy menu, each drawn by DrawChart.
    // Prints on `printer` scaled to its printable width (height in landscape).
    bool printTo(QPrinter& printer);
    // The chart as SVG, or as PDF when the name ends in ".pdf"; in report mode the report text.
    bool saveToFile(const QString& path);
    void copyToClipboard();
    QByteArray chartSvg();
    QImage chartImage();

    // The widget the chart is drawn on.
    QWidget* canvas() const { return canvas_; }

    // Pixel position of a data point on the current axes (for tests and overlays).
    QPointF plotPoint(double x, double y, int originX = kLeft, int originY = kBottom) const;

protected:
    void DrawCurve(QPainter& painter, CurveKind kind, const QuadraticFit& fit, bool axesDrawn,
                   const QPen* pen = nullptr);
    void DrawAxes(QPainter& painter);
    virtual QPen CurvePen(CurveKind kind) const;
    void DrawParabola(QPainter& painter, const QuadraticFit& fit, int originX, int originY);
    // The working zone and the grey grid of the plot.
    void DrawZoneAndGrid(QPainter& painter);
    // Text with its top-left corner at (x, y).
    static void textAt(QPainter& painter, double x, double y, const QString& text);
    static void textAt(QPainter& painter, double x, double y, const std::string& text);

    // The caption: CaptionPrefix, the type and the name; derived constructors call it.
    void setChartCaption() {
        setWindowTitle(CaptionPrefix() + QString::fromStdString(data_.pumpType) + QStringLiteral(" ( ") +
                       QString::fromStdString(data_.pumpName) + QStringLiteral(" )"));
    }
    // "Принять" (returned), "Копировать >>>", "Отчет" and "Отмена" in the button row.
    QPushButton* addAcceptButtons();
    // Shown once, after the dialog is shown.
    void reportAfterShow(const QString& message);
    void showEvent(QShowEvent* event) override;
    void onCopyMenu();
    void onPrint();
    void onSaveFile();
    void repaintChart();

    QVBoxLayout* layout_ = nullptr;
    QHBoxLayout* buttons_ = nullptr;
    QPushButton* copyButton_ = nullptr;
    QPushButton* reportButton_ = nullptr; // reads "График" in report mode
    QWidget* canvas_ = nullptr;
    PumpDataRecord data_;
    int reportMode_ = 0;
    double xMin_ = 0, xMax_ = 0, yMin_ = 0, yMax_ = 0, xUnits_ = 0, yUnits_ = 0;

private:
    QString pendingMessage_;
};

// The font of the charts.
QFont chartFont();

} // namespace pelta::dialogs::pumps
