/*
 * Three chart dialogs share one pattern: the constructor fits the curves and builds the controls,
 * and DrawChart later paints from the stored results without fitting again. The two recalculating
 * dialogs keep record_, the record as given, beside the base's data_, whose flows are already
 * multiplied by the pump count. In CGraphApr the check boxes only choose which of the six stored
 * fits are drawn. In CGraphR the canvas's mouse events arrive through eventFilter: a right click
 * goes to pickPoint, which stores the trimming result that plot and report both read, while a left
 * drag only moves a crosshair.
 */
#include "dialogs/pumps/pumpcharts.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/text/numtext.h"

namespace pelta::dialogs::pumps {

using text::formatC;

namespace {

// Listed in the order of the enum values, which index the fit arrays: Head 0, Power 1, Efficiency
// 2.
constexpr CurveKind kKinds[] = {CurveKind::Head, CurveKind::Power, CurveKind::Efficiency};

// The owner widget deletes the button, so the returned pointer need not be kept. The object name
// lets the button be found with findChild.
QPushButton* addButton(QHBoxLayout* row, QWidget* owner, const QString& text, const char* name) {
    auto* button = new QPushButton(text, owner);
    button->setObjectName(QString::fromLatin1(name));
    row->addWidget(button);
    return button;
}

} // namespace

// ---------------------------------------------------------------- CGraph

CGraph::CGraph(const PumpDataRecord* record, QWidget* parent) : CGraphTemplate(record, parent) {
    bool complete = true;
    // fitCurve stands left of && so that it runs for each curve even after an earlier one has
    // failed. With the operands swapped, one bad curve would leave the later ones unfitted.
    for (CurveKind kind : kKinds)
        complete = fitCurve(data_, kind, fits_[static_cast<int>(kind)]) && complete;
    if (!complete)
        reportAfterShow(QString::fromUtf8(kIncompleteDataMessage));
    QPushButton* ok = addButton(buttons_, this, QStringLiteral("OK"), "ok");
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    buttons_->addWidget(copyButton_);
    buttons_->addStretch();
    setObjectName(QStringLiteral("CGraph"));
    // The caption uses the virtual CaptionPrefix, which reaches this class's version only from
    // this constructor on. Called from the base constructor it would give the base's text.
    setChartCaption();
}

QString CGraph::CaptionPrefix() const {
    return QStringLiteral("Характеристики насоса : ");
}

void CGraph::DrawChart(QPainter& painter) {
    CGraphTemplate::DrawChart(painter);
    painter.setPen(QPen(Qt::black, 1));
    // The first curve is passed false for axesDrawn and the following ones true, so Head has to
    // stay first.
    DrawCurve(painter, CurveKind::Head, fits_[0], false);
    DrawCurve(painter, CurveKind::Power, fits_[1], true);
    DrawCurve(painter, CurveKind::Efficiency, fits_[2], true);
    DrawAxes(painter);
}

// ---------------------------------------------------------------- CGraphApr

CGraphApr::CGraphApr(const PumpDataRecord* record, QWidget* parent)
    : CGraphTemplate(record, parent), record_(record ? *record : PumpDataRecord{}) {
    // approximate multiplies the flows by the pump count itself, so it gets record_ and not data_.
    // With data_ and three pumps, a flow of 100 would count as 900 instead of 300.
    fits_ = approximate(record_);
    if (fits_.singular)
        reportAfterShow(QString::fromUtf8(kIncompleteDataMessage));

    auto* controls = new QHBoxLayout;
    layout_->insertLayout(1, controls);
    auto* curves = new QGroupBox(QStringLiteral("Характеристики"), this);
    auto* curvesLayout = new QVBoxLayout(curves);
    nominalBox_ = new QCheckBox(QStringLiteral("Номинальные"), curves);
    nominalBox_->setObjectName(QStringLiteral("nominal"));
    givenBox_ = new QCheckBox(QStringLiteral("Заданные"), curves);
    givenBox_->setObjectName(QStringLiteral("given"));
    curvesLayout->addWidget(nominalBox_);
    curvesLayout->addWidget(givenBox_);
    controls->addWidget(curves);

    // Builds one titled pair of radio buttons and hands the two pointers back through the
    // reference parameters. Radio buttons exclude each other within one parent, so the separate
    // box keeps drive and impeller independent.
    auto radioGroup = [&](const QString& title, QRadioButton*& first, const QString& firstText,
                          QRadioButton*& second, const QString& secondText) {
        auto* box = new QGroupBox(title, this);
        auto* boxLayout = new QVBoxLayout(box);
        first = new QRadioButton(firstText, box);
        second = new QRadioButton(secondText, box);
        boxLayout->addWidget(first);
        boxLayout->addWidget(second);
        controls->addWidget(box);
        for (QRadioButton* radio : {first, second})
            connect(radio, &QRadioButton::clicked, this, &CGraphApr::showRecordInRadios);
    };
    radioGroup(QStringLiteral("Привод"), unregulated_, QStringLiteral("Нерегулируемый"), regulated_,
               QStringLiteral("Частотно \nрегулируемый"));
    radioGroup(QStringLiteral("Колесо"), nominalImpeller_, QStringLiteral("Номинальное"), trimmedImpeller_,
               QStringLiteral("Срезанное"));
    controls->addStretch();
    // Runs after both groups exist, because it dereferences all four radio pointers.
    showRecordInRadios();

    addAcceptButtons();

    // Connected before the boxes are checked: shown_ starts all false, and it is the toggled
    // signals of the two setChecked calls below that turn the curves on.
    connect(nominalBox_, &QCheckBox::toggled, this, &CGraphApr::setNominalShown);
    connect(givenBox_, &QCheckBox::toggled, this, &CGraphApr::setGivenShown);
    nominalBox_->setChecked(true);
    givenBox_->setChecked(true);
    setObjectName(QStringLiteral("CGraphApr"));
    setChartCaption();
}

QString CGraphApr::CaptionPrefix() const {
    return QStringLiteral("Пересчет характеристик насоса : ");
}

// Puts the radios back to what the record says. It is also the slot for a click on them, so they
// show the drive and impeller but cannot change them. setChecked does not emit clicked, so this
// does not call itself.
void CGraphApr::showRecordInRadios() {
    (record_.unregulatedDrive ? unregulated_ : regulated_)->setChecked(true);
    (record_.nominalImpeller ? nominalImpeller_ : trimmedImpeller_)->setChecked(true);
}

// Even indexes hold the nominal curves: 0 head, 2 power, 4 efficiency. Works both as the slot of
// the check box and as a direct call.
void CGraphApr::setNominalShown(bool shown) {
    for (int i = 0; i < 6; i += 2)
        shown_[i] = shown;
    // On a direct call this brings the box into line, and its toggled signal enters this method
    // once more. By then box and argument agree, so the nesting ends there.
    if (nominalBox_->isChecked() != shown)
        nominalBox_->setChecked(shown);
    repaintChart();
}

// The odd indexes 1, 3 and 5 hold the given curves; otherwise this works like setNominalShown.
void CGraphApr::setGivenShown(bool shown) {
    for (int i = 1; i < 6; i += 2)
        shown_[i] = shown;
    if (givenBox_->isChecked() != shown)
        givenBox_->setChecked(shown);
    repaintChart();
}

QPen CGraphApr::givenPen(CurveKind kind) const {
    // An unscaled given curve is a copy of the nominal one, so it takes the nominal pen instead of
    // suggesting a second characteristic.
    if (!fits_.scaled[2 * static_cast<int>(kind) + 1])
        return CurvePen(kind);
    const QColor colour = kind == CurveKind::Head    ? QColor(205, 0, 0)
                          : kind == CurveKind::Power ? QColor(0, 113, 6)
                                                     : QColor(108, 108, 205);
    return QPen(colour, 1, Qt::SolidLine);
}

void CGraphApr::DrawChart(QPainter& painter) {
    CGraphTemplate::DrawChart(painter);
    textAt(painter, kOriginX + 270, kOriginY + 5, CaptionPrefix());
    // The report is painted here and not in a separate widget, so outputs that go through
    // DrawChart show it as well.
    if (reportMode_ == 1) {
        drawReport(painter);
        return;
    }
    painter.setPen(QPen(Qt::black, 1));
    // Whether a curve has been drawn yet, despite the name. Either check box may be off, so the
    // curve that gets axesDrawn false is found at run time; with Nominal off it is the given head
    // curve.
    bool first = false;
    for (CurveKind kind : kKinds) {
        const int index = 2 * static_cast<int>(kind);
        if (shown_[index]) {
            DrawCurve(painter, kind, fits_.fits[index], first);
            first = true;
        }
        if (shown_[index + 1]) {
            const QPen pen = givenPen(kind);
            DrawCurve(painter, kind, fits_.fits[index + 1], first, &pen);
            first = true;
        }
    }
    // With both boxes off no curve has been drawn, and the axes are left out too.
    if (first)
        DrawAxes(painter);
}

void CGraphApr::drawReport(QPainter& painter) {
    painter.setPen(Qt::black);
    auto at = [&](int x, int y, const std::string& text) {
        textAt(painter, kOriginX + x, kOriginY + y, text);
    };
    auto row = [&](int y, const char* caption, const std::string& value) {
        at(15, y, caption);
        at(400, y, value);
    };
    row(40, "Количество насосов : ", formatC("%4d", record_.pumpCount));
    row(60, "Номинальный диаметр рабочего колеса, мм", formatC("%4.3f", record_.nominalDiameter));
    row(80, "Заданный диаметр рабочего колеса, мм", formatC("%4.3f", record_.givenDiameter));
    row(100, "Номинальная частота вращения, 1/мин", formatC("%4.3f", record_.nominalSpeed));
    row(120, "Заданная частота вращения, 1/мин", formatC("%4.3f", record_.givenSpeed));
    at(200, 140, "Рабочая зона :");
    // The zone limits in data_ are flows of the whole pump group, and so is the flow axis of this
    // fit. The limits in record_ would be too small by the pump count.
    const QuadraticFit& head = fits_.nominal(CurveKind::Head);
    auto border = [&](int y, const char* side, double flow) {
        at(15, y, side);
        // The gaps in these strings leave room for the numbers, which are painted over them at x
        // 170 and 300. Changing the text or the font means moving those positions.
        at(130, y, "напор -              м,");
        at(250, y, "расход -                  т/ч");
        at(170, y, formatC("%5.2f", head.at(flow)));
        at(300, y, formatC("%5.2f", flow));
    };
    border(160, "Левая  граница: ", data_.flowMin);
    border(180, "Правая граница: ", data_.flowMax);
    at(170, 200, "Уравнения характеристик:");
    at(50, 220, "Номинальный режим:");
    at(350, 220, "Заданный режим:");
    const char* formats[] = {"H = %4.2f + %4.2f Q + %4.2f Q^2", "N = %4.2f + %4.2f Q + %4.2f Q^2",
                             "КПД = %4.2f + %4.2f Q + %4.2f Q^2"};
    for (int kind = 0; kind < 3; ++kind) {
        // Each curve takes two text rows, equation and deviation, hence 40 pixels a curve: y is
        // 240, 280 and 320, and the closing line at 360 follows directly.
        const int y = 240 + 40 * kind;
        const QuadraticFit& nominal = fits_.fits[2 * kind];
        const QuadraticFit& given = fits_.fits[2 * kind + 1];
        at(15, y, formatC(formats[kind], nominal.a0, nominal.a1, nominal.a2));
        at(300, y, formatC(formats[kind], given.a0, given.a1, given.a2));
        at(15, y + 20, formatC("(Макс. ошибка аппроксимации - %4.6f)", nominal.deviation));
        at(250, y + 20, formatC("(Макс. ошибка аппроксимации - %4.6f)", given.deviation));
    }
    at(120, 360, "где    [H] = м.вод.ст;    [Q] = т/ч;    [КПД] = проценты");
}

std::string CGraphApr::WriteReport() const {
    return approximationReport(record_, fits_);
}

// ---------------------------------------------------------------- CGraphR

CGraphR::CGraphR(const PumpDataRecord* record, QWidget* parent)
    : CGraphTemplate(record, parent), record_(record ? *record : PumpDataRecord{}) {
    xMin_ = 0;
    yMin_ = 0;
    // The 1.2 leaves a fifth of headroom above the largest point. For a largest flow of 110 the
    // range is 132, or 6.6 a cell, which NiceStep raises to 7.
    xMax_ = 1.2 * MaxOfTen(data_.flow);
    yMax_ = 1.2 * MaxOfTen(data_.head);
    xUnits_ = NiceStep(0, xMax_, kCellsX);
    yUnits_ = NiceStep(0, yMax_, kCellsY);
    if (!fitCurve(data_, CurveKind::Head, headFit_))
        reportAfterShow(QString::fromUtf8(kIncompleteDataMessage));

    auto* hint =
        new QLabel(QStringLiteral("Подсказка: Для выбора режимной точки необходимо произвести щелчок "
                                  "правой кнопкой мыши по полю графика в необходимом месте."),
                   this);
    hint->setWordWrap(true);
    // Word wrap needs a width limit here, or the long hint could stretch the dialog beyond the
    // chart.
    hint->setMaximumWidth(canvas_->width());
    layout_->insertWidget(1, hint);
    acceptButton_ = addAcceptButtons();
    // There is no diameter to return until pickPoint has found one.
    acceptButton_->setEnabled(false);
    canvas_->installEventFilter(this);
    // Without tracking, move events arrive only while a button is held, which is all the crosshair
    // needs.
    canvas_->setMouseTracking(false);
    setObjectName(QStringLiteral("CGraphR"));
    setChartCaption();
}

QString CGraphR::CaptionPrefix() const {
    return QStringLiteral("Пересчет характеристик насоса : ");
}

// Inverse of the plot scale: kLeft is 65 and a cell 20 pixels, so with 7 units a cell pixel 165
// gives 100 * 7 / 20 = 35.
double CGraphR::flowAt(int x) const {
    return (x - kLeft) * xUnits_ / kStepX;
}

// Pixel y grows downwards, so the distance is taken up from kBottom (376). With 3 units a cell of
// 14 pixels, pixel 306 gives 70 * 3 / 14 = 15.
double CGraphR::headAt(int y) const {
    return (kBottom - y) * yUnits_ / kStepY;
}

void CGraphR::pickPoint(QPoint pixel) {
    // The border itself does not count as plot; a click on or outside it changes nothing.
    if (!(pixel.x() > kLeft && pixel.x() < kRight && pixel.y() > kTop && pixel.y() < kBottom))
        return;
    picked_ = true;
    pickedPixel_ = pixel;
    // The cast drops the fraction, so 35.7 becomes 35 and a point less than one unit from an axis
    // becomes 0, which the check below turns down with a message.
    dutyFlow_ = static_cast<int>(flowAt(pixel.x()));
    dutyHead_ = static_cast<int>(headAt(pixel.y()));
    QString message;
    if (dutyFlow_ > 0 && dutyHead_ > 0) {
        result_ =
            calculateTrimming(dutyFlow_, dutyHead_, headFit_, record_.nominalSpeed, record_.nominalDiameter);
        calculated_ = true;
        // A missing diameter also leaves met false, so it is tested first to give the more exact
        // message. The negated comparison catches NaN as well.
        if (!(record_.nominalDiameter > 0))
            message = QString::fromUtf8(kNoNominalDiameterReport);
        else if (!result_.met)
            message = QString::fromUtf8(kNoIntersectionMessage);
    } else {
        message = QString::fromUtf8(kPointTooSmallMessage);
    }
    // Without a nominal diameter there is no diameter to hand back.
    acceptButton_->setEnabled(calculated_ && result_.met && record_.nominalDiameter > 0);
    // The repaint is requested before the message, so that an open message box does not hold back
    // the new drawing.
    repaintChart();
    if (!message.isEmpty())
        showChartMessage(this, message);
}

// In report mode, cancelling or pressing Esc leaves the report and keeps the dialog open; only
// from the plot does it close.
void CGraphR::reject() {
    if (reportMode_ == 1) {
        ToggleReportMode();
        return;
    }
    CGraphTemplate::reject();
}

bool CGraphR::eventFilter(QObject* watched, QEvent* event) {
    if (watched != canvas_)
        return CGraphTemplate::eventFilter(watched, event);
    auto inside = [](QPoint p) { return p.x() > kLeft && p.x() < kRight && p.y() > kTop && p.y() < kBottom; };
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint p = mouse->position().toPoint();
        // Handled before the report mode test below, so a duty point can be picked in either mode;
        // pickPoint checks the bounds.
        if (mouse->button() == Qt::RightButton) {
            pickPoint(p);
            return true;
        }
        if (mouse->button() == Qt::LeftButton && reportMode_ == 0) {
            dragging_ = true;
            // (-1, -1) means there is no position to show: drawPlot then paints the Q and H labels
            // without values or lines.
            crosshair_ = inside(p) ? p : QPoint(-1, -1);
            canvas_->update();
            return true;
        }
        break;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint p = mouse->position().toPoint();
        // Outside the plot the crosshair stays at its last valid position, so the readouts never
        // leave the axes' range.
        if (dragging_ && inside(p)) {
            crosshair_ = p;
            canvas_->update();
        }
        return dragging_;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && dragging_) {
            dragging_ = false;
            crosshair_ = QPoint(-1, -1);
            canvas_->update();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return CGraphTemplate::eventFilter(watched, event);
}

void CGraphR::DrawChart(QPainter& painter) {
    CGraphTemplate::DrawChart(painter);
    textAt(painter, kOriginX + 270, kOriginY + 5, QStringLiteral("Расчет диаметра обточки"));
    if (reportMode_ == 1)
        drawReport(painter);
    else
        drawPlot(painter);
}

void CGraphR::drawPlot(QPainter& painter) {
    painter.setPen(Qt::black);
    textAt(painter, kRight, kBottom + kStepY / 2, QStringLiteral("Q, т/ч"));
    painter.setPen(QColor(255, 0, 0));
    textAt(painter, kOriginX, kOriginY + kStepY, QStringLiteral("H, м  "));
    DrawZoneAndGrid(painter);
    painter.setPen(QPen(Qt::black, 2, Qt::SolidLine));
    painter.drawLine(kLeft, kTop, kLeft, kBottom);
    painter.drawLine(kLeft, kBottom, kRight, kBottom);
    painter.setPen(Qt::black);
    // Every second grid line is labelled. With 7 units a cell the texts run 14, 28 and so on up to
    // 126.
    for (int j = 1; j <= 9; ++j)
        textAt(painter, kLeft + 2 * j * kStepX - kStepX / 2 - 10, kBottom + kStepY / 2,
               formatC("%6.0lf", 2 * j * xUnits_));
    for (int g = 0; g <= 11; ++g)
        textAt(painter, kLeft - 35, kBottom - kStepY / 2 - 2 * g * kStepY,
               formatC("%6.0lf", 2 * g * yUnits_));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(255, 0, 0), 2, Qt::SolidLine));
    DrawParabola(painter, headFit_, kLeft, kBottom);
    if (calculated_ && result_.met) {
        painter.setPen(QPen(QColor(215, 0, 215), 2, Qt::SolidLine));
        // The fields are deviation, a0, a1, a2, so only the square term is set: H = parabola *
        // Q^2, the curve from the origin through the duty point.
        DrawParabola(painter, QuadraticFit{0, 0, 0, result_.parabola}, kLeft, kBottom);
    }
    if (dragging_) {
        // The crosshair and the readouts are an overlay of this repaint.
        const QPoint p = crosshair_;
        painter.setPen(Qt::black);
        textAt(painter, kOriginX + 450, kOriginY + 290, QStringLiteral("Q  :"));
        textAt(painter, kOriginX + 450, kOriginY + 310, QStringLiteral("H  :"));
        if (p.x() >= 0) {
            textAt(painter, kOriginX + 470, kOriginY + 290, formatC("%6.0lf", flowAt(p.x())));
            textAt(painter, kOriginX + 470, kOriginY + 310, formatC("%6.0lf", headAt(p.y())));
            painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
            painter.drawLine(p.x(), kTop, p.x(), kBottom);
            painter.drawLine(kLeft, p.y(), kRight, p.y());
        }
    }
}

void CGraphR::drawReport(QPainter& painter) {
    painter.setPen(Qt::black);
    auto at = [&](int x, int y, const std::string& text) {
        textAt(painter, kOriginX + x, kOriginY + y, text);
    };
    // Results show as a dash until a crossing has been found, so default values are never printed
    // as if calculated.
    auto value = [&](const char* format, double number) {
        return calculated_ && result_.met ? formatC(format, number) : std::string("—");
    };
    at(15, 60, "Номинальный диаметр рабочего колеса, мм");
    at(440, 60, formatC("%4d", static_cast<int>(record_.nominalDiameter)));
    at(15, 80, "Номинальная частота вращения, 1/мин");
    at(440, 80, formatC("%4d", static_cast<int>(record_.nominalSpeed)));
    at(15, 100, "Диаметр обточенного рабочего колеса,  мм");
    at(440, 100, value("%4.02f", result_.diameter));
    at(15, 140, formatC("Режимная точка :  Q = %5d т/ч ;    H = %5d м", dutyFlow_, dutyHead_));
    at(15, 160,
       "Точка на номинальной характеристике : Q = " + value("%5.0lf", result_.curveFlow) +
           " т/ч ;    H = " + value("%5.0lf", result_.curveHead) + " м");
    at(15, 200, "Коэффициент быстроходности, об/мин");
    textAt(painter, 440, 200, value("%5.0lf", result_.specificSpeed));
    at(15, 220, "Полученная относительна величина обточки :");
    textAt(painter, 440, 220, value("%8.6lf", result_.relative));
    at(15, 240, "Допустимая относительна величина обточки :");
    textAt(painter, 440, 240, value("%8.4lf", result_.allowed));
    // Before the first calculation there is no verdict to give, neither a refusal nor an error.
    if (!calculated_)
        return;
    // met is false both for a missing diameter and for curves that do not cross; the diameter
    // decides which text appears.
    if (!result_.met) {
        painter.setPen(QColor(255, 0, 0));
        at(15, 280, record_.nominalDiameter > 0 ? kNoIntersectionMessage : kNoNominalDiameterReport);
    } else if (result_.trimmingAllowed) {
        painter.setPen(QColor(0, 255, 0));
        at(150, 280, "Обточка допустима");
    } else {
        painter.setPen(QColor(255, 0, 0));
        at(150, 280, "Обточка недопустима");
    }
}

std::string CGraphR::WriteReport() const {
    return trimmingReport(record_, dutyFlow_, dutyHead_, result_);
}

} // namespace pelta::dialogs::pumps
