#pragma once
// The three pump chart dialogs: the catalogue chart (CGraph), the nominal and
// recalculated characteristic (CGraphApr) and the impeller trimming
// (CGraphR).

#include "dialogs/pumps/pumpchart.h"

class QCheckBox;
class QLabel;
class QRadioButton;

namespace pelta::dialogs::pumps {

// The fitted head, power and efficiency curves of a catalogue pump.
class CGraph : public CGraphTemplate {
    Q_OBJECT
public:
    CGraph(const PumpDataRecord* record, QWidget* parent);
    void DrawChart(QPainter& painter) override;
    QString CaptionPrefix() const override;
    const QuadraticFit& fit(CurveKind kind) const { return fits_[static_cast<int>(kind)]; }

private:
    std::array<QuadraticFit, 3> fits_{};
};

// The nominal and the given characteristic; "Принять" (1) hands back the six fits.
class CGraphApr : public CGraphTemplate {
    Q_OBJECT
public:
    CGraphApr(const PumpDataRecord* record, QWidget* parent);
    void DrawChart(QPainter& painter) override;
    std::string WriteReport() const override;
    QString CaptionPrefix() const override;
    const ApproximationFits& fits() const { return fits_; }
    void setNominalShown(bool shown);
    void setGivenShown(bool shown);

private:
    QPen givenPen(CurveKind kind) const;
    void drawReport(QPainter& painter);
    void showRecordInRadios();

    PumpDataRecord record_; // flows as given, not multiplied by the count
    ApproximationFits fits_;
    std::array<bool, 6> shown_{};
    QCheckBox* nominalBox_ = nullptr;
    QCheckBox* givenBox_ = nullptr;
    QRadioButton* unregulated_ = nullptr;
    QRadioButton* regulated_ = nullptr;
    QRadioButton* nominalImpeller_ = nullptr;
    QRadioButton* trimmedImpeller_ = nullptr;
};

// The impeller trimming for a duty point picked with the right button;
// "Принять" (1) hands back the trimmed diameter.
class CGraphR : public CGraphTemplate {
    Q_OBJECT
public:
    CGraphR(const PumpDataRecord* record, QWidget* parent);
    void DrawChart(QPainter& painter) override;
    std::string WriteReport() const override;
    QString CaptionPrefix() const override;

    // Picks the duty point at a pixel of the chart, as the right button does.
    void pickPoint(QPoint pixel);
    const TrimmingResult& result() const { return result_; }
    int dutyFlow() const { return dutyFlow_; }
    int dutyHead() const { return dutyHead_; }
    double trimmedDiameter() const { return result_.diameter; }
    const QuadraticFit& headFit() const { return headFit_; }
    // Flow and head under a pixel of the chart.
    double flowAt(int x) const;
    double headAt(int y) const;
    QPushButton* acceptButton() const { return acceptButton_; }

    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void drawPlot(QPainter& painter);
    void drawReport(QPainter& painter);

    PumpDataRecord record_;
    QuadraticFit headFit_;
    TrimmingResult result_;
    bool picked_ = false;
    bool calculated_ = false;
    QPoint pickedPixel_{-1, -1};
    int dutyFlow_ = -1;
    int dutyHead_ = -1;
    bool dragging_ = false;
    QPoint crosshair_{-1, -1};
    QPushButton* acceptButton_ = nullptr;
};

} // namespace pelta::dialogs::pumps
