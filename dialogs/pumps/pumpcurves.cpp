/*
 * Calculations behind the pump charts, without widgets or shared state: each function works from
 * its arguments. Characteristics are fitted as y = a0 + a1 Q + a2 Q^2 by least squares over the
 * points marked as given. approximate first multiplies the flows by the pump count, fits each
 * curve and then converts a copy to the given speed and diameter. calculateTrimming instead
 * crosses the head fit with a parabola through the duty point to get a trimmed diameter. Both
 * results have a text report, cut to a fixed size.
 */
#include "dialogs/pumps/pumpcurves.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/text/numtext.h"

namespace pelta::dialogs::pumps {

using text::formatC;

namespace {

// The report buffer of the charts holds this many bytes with its terminating zero.
constexpr std::size_t kReportLimit = 10000;

std::string limited(std::string report) {
    if (report.size() >= kReportLimit) {
        // report[end] is the first byte to go. If it continues a UTF-8 character, end moves back
        // to that character's lead byte and the whole character is dropped: a two-byte letter at
        // 9998 and 9999 leaves 9998 bytes.
        std::size_t end = kReportLimit - 1;
        while (end > 0 && (static_cast<unsigned char>(report[end]) & 0xC0) == 0x80)
            --end; // never cut a character in two
        report.resize(end);
    }
    return report;
}

} // namespace

// Solves the three normal equations by Cramer's rule; note that y comes before x. A null mask uses
// all points. On false, fit is left untouched, which callers rely on to keep earlier values.
bool FitQuadratic(const PointValues& y, const PointValues& x, QuadraticFit& fit, const PointMask* use) {
    double n = 0, sx = 0, sx2 = 0, sx3 = 0, sx4 = 0, sy = 0, sxy = 0, sx2y = 0;
    for (int i = 0; i < kPointCount; ++i) {
        if (use && !(*use)[i])
            continue;
        n += 1;
        sx += x[i];
        sx2 += std::pow(x[i], 2);
        sx3 += std::pow(x[i], 3);
        sx4 += std::pow(x[i], 4);
        sy += y[i];
        sxy += x[i] * y[i];
        sx2y += std::pow(x[i], 2) * y[i];
    }
    // The determinant of the normal equations. Flows 0, 1, 2 give 270 + 255 - 125 - 153 - 243 = 4;
    // three equal flows give 0, as does an empty mask, since a quadratic needs three different
    // flows.
    const double d =
        2 * sx * sx2 * sx3 + n * sx2 * sx4 - std::pow(sx2, 3) - std::pow(sx, 2) * sx4 - n * std::pow(sx3, 2);
    if (d == 0 || !std::isfinite(d))
        return false;
    const double a0 = (sy * (sx2 * sx4 - std::pow(sx3, 2)) + sxy * (sx2 * sx3 - sx * sx4) +
                       sx2y * (sx * sx3 - std::pow(sx2, 2))) /
                      d;
    const double a1 =
        (sy * (sx2 * sx3 - sx * sx4) + sxy * (n * sx4 - std::pow(sx2, 2)) + sx2y * (sx * sx2 - n * sx3)) / d;
    const double a2 = (sy * (sx * sx3 - std::pow(sx2, 2)) + sxy * (sx * sx2 - n * sx3) +
                       sx2y * (n * sx2 - std::pow(sx, 2))) /
                      d;

    // Deviations are given in percent of the largest value used: a residual of 0.5 against a
    // largest value of 50 is 1. Starting at 0 sends data without a positive value to the special
    // case below.
    double ymax = 0;
    for (int i = 0; i < kPointCount; ++i)
        if (!use || (*use)[i])
            ymax = std::max(ymax, y[i]);
    double deviation = 0;
    for (int i = 0; i < kPointCount; ++i) {
        if (use && !(*use)[i])
            continue;
        const double residual = std::fabs(a2 * x[i] * x[i] + a1 * x[i] + a0 - y[i]);
        // All values 0 or below: any residual is an unbounded deviation.
        const double relative =
            ymax > 0 ? residual * 100 / ymax : (residual > 0 ? std::numeric_limits<double>::infinity() : 0.0);
        deviation = std::max(deviation, relative);
    }
    fit = QuadraticFit{deviation, a0, a1, a2};
    return true;
}

// Whole units per cell, always above the exact quotient when that is not negative, so the range
// fits with room to spare: 6.6 gives 7, and 6 also gives 7. Above 10 it goes up to a multiple of
// ten: 23.4 gives 24, then 30.
double NiceStep(double minimum, double maximum, int cells) {
    const double t = (maximum - minimum) / cells;
    long i = static_cast<long>(t) + 1;
    if (i > 10 && i % 10 != 0)
        i = (i / 10 + 1) * 10;
    return static_cast<double>(i);
}

double MaxOfTen(const PointValues& values) {
    // Starts from a real value and not from 0, so that a list of negative values gives its own
    // largest.
    double largest = values[0];
    for (double value : values)
        largest = std::max(largest, value);
    return largest;
}

PointValues ScaleByPumpCount(const PointValues& source, int count) {
    PointValues destination{};
    for (int i = 0; i < kPointCount; ++i)
        destination[i] = count * source[i];
    return destination;
}

// Parallel pumps add their flows at the same head, so only the flows and the zone limits are
// multiplied. Apply it once only. A count of 0 makes all flows 0, and the fits then fail.
PumpDataRecord scaledByPumpCount(const PumpDataRecord& record) {
    PumpDataRecord scaled = record;
    scaled.flow = ScaleByPumpCount(record.flow, record.pumpCount);
    scaled.flowMin = record.flowMin * record.pumpCount;
    scaled.flowMax = record.flowMax * record.pumpCount;
    return scaled;
}

// Returns a reference into the record, which must outlive it.
const PointValues& curveValues(const PumpDataRecord& record, CurveKind kind) {
    switch (kind) {
    case CurveKind::Head:
        return record.head;
    case CurveKind::Power:
        return record.power;
    case CurveKind::Efficiency:
        break;
    }
    return record.efficiency;
}

PointMask curveMask(const PumpDataRecord& record, CurveKind kind) {
    const PointMask& values = kind == CurveKind::Head    ? record.headGiven
                              : kind == CurveKind::Power ? record.powerGiven
                                                         : record.efficiencyGiven;
    PointMask mask{};
    // A point counts only if both its value and its flow were given; half a pair would pull the
    // curve towards a meaningless point.
    for (int i = 0; i < kPointCount; ++i)
        mask[i] = values[i] && record.flowGiven[i];
    return mask;
}

bool fitCurve(const PumpDataRecord& record, CurveKind kind, QuadraticFit& fit) {
    const PointMask mask = curveMask(record, kind);
    return FitQuadratic(curveValues(record, kind), record.flow, fit, &mask);
}

SimilarityRatios similarityRatios(const PumpDataRecord& record) {
    SimilarityRatios ratios;
    // A speed of 1200 against a nominal 1500 gives 0.8. A nominal value of 0 gives infinity or NaN
    // here, which recalculateFit turns away.
    ratios.kn = record.unregulatedDrive ? 1.0 : record.givenSpeed / record.nominalSpeed;
    ratios.kd = record.nominalImpeller ? 1.0 : record.givenDiameter / record.nominalDiameter;
    return ratios;
}

// Converts the fit in place by the similarity laws, with flow scaled by kn * kd. On false nothing
// has been changed, so the caller still holds the nominal curve.
bool recalculateFit(CurveKind kind, const PumpDataRecord& record, QuadraticFit& fit) {
    const auto [kn, kd] = similarityRatios(record);
    // 0/0 (nothing nominal given) is no ratio either.
    if (kn == 0 || kd == 0 || !std::isfinite(kn) || !std::isfinite(kd))
        return false;
    switch (kind) {
    case CurveKind::Head:
        // Head scales with (kn * kd)^2. Written in the scaled flow, a1 keeps one factor and a2
        // none, which is why a2 is not multiplied. At kn 0.8 and kd 1, an a0 of 50 becomes 32.
        fit.a0 *= kn * kn * kd * kd;
        fit.a1 *= kn * kd;
        // The loss in the piping grows with Q^2, so subtracting its coefficient from a2 takes it
        // off the head at every flow.
        if (record.pipingResistanceUsed == 1)
            fit.a2 -= record.pipingResistance;
        break;
    case CurveKind::Power:
        fit.a0 *= std::pow(kn, 3) * std::pow(kd, 5);
        fit.a1 *= kn * kn * std::pow(kd, 4);
        fit.a2 *= kn * std::pow(kd, 3);
        break;
    case CurveKind::Efficiency:
        // The efficiency value itself is kept and only moves to the scaled flow, so a0 stays and
        // the other terms are divided.
        fit.a1 /= kn * kd;
        fit.a2 /= kn * kn * kd * kd;
        break;
    }
    return true;
}

// A curve that cannot be fitted keeps both its fits from previous and sets singular; the remaining
// curves are still worked out.
ApproximationFits approximate(const PumpDataRecord& record, const ApproximationFits& previous) {
    ApproximationFits result = previous;
    result.singular = false;
    result.scaled = {};
    const PumpDataRecord group = scaledByPumpCount(record);
    for (CurveKind kind : {CurveKind::Head, CurveKind::Power, CurveKind::Efficiency}) {
        const int index = 2 * static_cast<int>(kind);
        QuadraticFit fit = previous.fits[index];
        if (!fitCurve(group, kind, fit)) {
            result.singular = true;
            continue;
        }
        // The nominal fit is stored before recalculateFit changes the local copy, which then
        // becomes the given fit at the odd index.
        result.fits[index] = fit;
        result.scaled[index + 1] = recalculateFit(kind, record, fit);
        result.fits[index + 1] = fit;
    }
    return result;
}

std::string approximationReport(const PumpDataRecord& record, const ApproximationFits& fits) {
    // The fits are over group flows, so the zone limits put into them must be multiplied as well.
    const PumpDataRecord group = scaledByPumpCount(record);
    const QuadraticFit& head = fits.nominal(CurveKind::Head);
    std::string report = "Пересчет характеристик насоса : \n";
    report += "Тип насоса :" + record.pumpType + "\n";
    report += "Количество насосов : " + formatC("\t%4d", record.pumpCount) + "\n";
    report += "Номинальный диаметр рабочего колеса, мм" + formatC("\t%4.3f", record.nominalDiameter) + "\n";
    report += "Заданный диаметр рабочего колеса, мм" + formatC("\t%4.3f", record.givenDiameter) + "\n";
    report += "Номинальная частота вращения, 1/мин" + formatC("\t%4.3f", record.nominalSpeed) + "\n";
    report += "Заданная частота вращения, 1/мин" + formatC("\t%4.3f", record.givenSpeed) + "\n";
    report += "Рабочая зона :\n";
    auto border = [&](const char* side, double flow) {
        report += std::string(side) + "напор - " + formatC("%5.2f", head.at(flow)) + " м " + "расход - " +
                  formatC("%5.2f", flow) + "т/ч" + "\n";
    };
    border("Левая  граница: ", group.flowMin);
    border("Правая граница: ", group.flowMax);
    report += "Уравнения характеристик:\n";
    auto equations = [&](bool given) {
        const char* formats[] = {"H = %4.2f + %4.2f Q + %4.2f Q^2  ", "N = %4.2f + %4.2f Q + %4.2f Q^2  ",
                                 "КПД = %4.2f + %4.2f Q + %4.2f Q^2  "};
        for (int kind = 0; kind < 3; ++kind) {
            const QuadraticFit& fit = fits.fits[2 * kind + (given ? 1 : 0)];
            report += formatC(formats[kind], fit.a0, fit.a1, fit.a2);
            report += "(Макс. ошибка аппроксимации - " + formatC("%4.6f)", fit.deviation) + "\n";
        }
    };
    report += "Номинальный режим: \n";
    equations(false);
    report += "Заданный режим: \n";
    equations(true);
    return limited(report);
}

// The largest permitted cut as a share of the diameter. The limit 120 belongs to its own band,
// while 200 and 300 fall into the next one: 120 gives 0.20 but 200 gives 0.11.
double allowedTrimming(double ns) {
    if (ns <= 120)
        return 0.20;
    if (ns < 200)
        return 0.15;
    if (ns < 300)
        return 0.11;
    if (ns < 350)
        return 0.09;
    if (ns == 350)
        return 0.07;
    return 0;
}

// Below 150 the diameter follows the flow, from there on its square root. For flows 80 and 100 and
// a diameter of 300 that is 240 or about 268.3. curveFlow must be above 0.
double trimmedDiameter(double ns, double dutyFlow, double curveFlow, double nominalDiameter) {
    if (ns < 150)
        return dutyFlow * nominalDiameter / curveFlow;
    return std::sqrt(dutyFlow / curveFlow) * nominalDiameter;
}

TrimmingResult calculateTrimming(int dutyFlow, int dutyHead, const QuadraticFit& headFit, double nominalSpeed,
                                 double nominalDiameter) {
    TrimmingResult result;
    if (dutyFlow <= 0 || dutyHead <= 0 || !(nominalDiameter > 0 && std::isfinite(nominalDiameter)))
        return result;
    const double q = dutyFlow;
    const double h = dutyHead;
    // Parabola H = p Q^2 through the duty point. For Q 80, H 32 and a head curve 60 - 0.001 Q^2, p
    // is 0.005, d is -0.006 and the root term 10000, so the curves cross at Q 100, H 50.
    result.parabola = h / (q * q);
    const double d = headFit.a2 - result.parabola;
    // Equal square terms leave no quadratic to solve, and the division below would fail.
    if (d == 0)
        return result;
    const double b = headFit.a1 / d;
    const double root = 0.25 * b * b - headFit.a0 / d;
    if (root < 0 || !std::isfinite(root))
        return result;
    // The larger of the two solutions. When a0 is positive and d negative, it is the only positive
    // one.
    const double q1 = -0.5 * b + std::sqrt(root);
    if (q1 <= 0)
        return result; // the parabolas meet at no positive flow
    result.met = true;
    result.curveFlow = q1;
    result.curveHead = headFit.at(q1);
    // Dividing the root of the flow by 60 equals dividing the flow by 3600 under the root, which
    // turns an hourly flow into one per second.
    result.specificSpeed = 3.65 * nominalSpeed * (std::sqrt(q) / 60) / std::pow(h, 0.75);
    result.diameter = trimmedDiameter(result.specificSpeed, q, q1, nominalDiameter);
    result.relative = nominalDiameter != 0 ? (nominalDiameter - result.diameter) / nominalDiameter : 0.0;
    result.allowed = allowedTrimming(result.specificSpeed);
    result.trimmingAllowed = result.relative <= result.allowed;
    return result;
}

std::string trimmingReport(const PumpDataRecord& record, int dutyFlow, int dutyHead,
                           const TrimmingResult& result) {
    auto value = [&](const char* format, double number) {
        return result.met ? formatC(format, number) : std::string(" —");
    };
    std::string report = "Расчет диаметра обточки\n";
    report += "Тип насоса :" + record.pumpType + "\n";
    report += "Номинальный диаметр рабочего колеса, мм" + formatC("\t%4.3f", record.nominalDiameter) + "\n";
    report += "Номинальная частота вращения, 1/мин" + formatC("\t%4.3f", record.nominalSpeed) + "\n";
    report += "Диаметр обточенного рабочего колеса,  мм" + value("\t%4.2f", result.diameter) + "\n";
    report += "Режимная точка :" + formatC("  Q =%5d", dutyFlow) + "т/ч" + formatC(";    H = %5d", dutyHead) +
              " м \n";
    report += "Точка на номинальной характеристике :" + value("  Q = %5.0lf", result.curveFlow) + "т/ч" +
              value(";    H = %5.0lf", result.curveHead) + " м \n";
    report += "Коэффициент быстроходности, об/мин" + value(" %5.0lf", result.specificSpeed) + "\n";
    report += "Полученная относительная величина обточки : " + value("%8.6lf", result.relative) + "\n";
    report += "Допустимая относительная величина обточки : " + value("%8.4lf", result.allowed) + "\n";
    // Tested before met, which is false in this case too; otherwise a missing diameter would be
    // reported as curves that do not cross.
    if (!(record.nominalDiameter > 0 && std::isfinite(record.nominalDiameter)))
        report += kNoNominalDiameterReport;
    else if (!result.met)
        report += kNoIntersectionMessage;
    else
        report += result.trimmingAllowed ? "Обточка допустима" : "Обточка НЕДОПУСТИМА";
    return limited(report);
}

} // namespace pelta::dialogs::pumps
