/*
 * Computes section resistance and inverts it: roughnessFromTest calls sectionResistance over and
 * over, narrowing a bracket until the computed value meets the measured one. That search relies on
 * resistance growing with roughness. Separately, readStandardPipes loads the catalogue rows whose
 * inner diameters chooseStandardPipe then scans, and two text builders word the outcome for the
 * user.
 */
#include "dialogs/pages/pipecalc.h"

#include <cmath>
#include <limits>

#include "dialogs/framework/daowork.h"
#include "dialogs/framework/databaseset.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/recordset.h"
#include "platform/dao/sqltext.h"
#include "platform/text/numtext.h"

namespace pelta::dialogs {

namespace {

// The starting bracket of 98.95 falls below this width after 24 halvings.
constexpr double kBisectionWidth = 0.00001;

} // namespace

double sectionResistance(double length, double diameter, double localSum, double localShare, double k) {
    // A ratio below 1 has a negative logarithm whose square would still give a plausible number,
    // and exactly 1 would divide by zero. The negated test below also catches NaN.
    const double relative = 3.715 * diameter / k;
    // log10 of 1 or less: no friction factor; a larger k only grows the resistance.
    if (!(relative > 1))
        return std::numeric_limits<double>::infinity();
    // For a diameter of 100 and k of 0.5 the ratio is 743, its logarithm about 2.871 and lambda
    // about 0.0303.
    const double logarithm = std::log10(relative);
    const double lambda = 0.25 / (logarithm * logarithm);
    const double b = 6949880.0 * lambda / std::pow(diameter, 5);
    // A positive share replaces the local sum, which is then ignored: 0.2 lengthens the section by
    // a fifth.
    if (localShare > 0)
        return length * (1 + localShare) * b;
    // The local sum becomes an equivalent length: a sum of 2 at diameter 100 and lambda 0.0303
    // adds about 6.6.
    return (length + 0.001 * diameter * localSum / lambda) * b;
}

double sectionResistance(const SectionValues& section, double k) {
    return sectionResistance(section.length, section.diameter, section.localSum, section.localShare, k);
}

double roughnessFromTest(double length, double diameter, double localSum, double localShare, double flow,
                         double head) {
    // Guards the divisions by flow below; the negated comparison also rejects a NaN diameter.
    if (head == 0 || flow == 0 || !(diameter > 0))
        return 0;
    const double measured = head / flow / flow;
    const auto resistance = [&](double k) {
        return sectionResistance(length, diameter, localSum, localShare, k);
    };
    if (measured < resistance(kRoughnessLow))
        return kRoughnessLow;
    // For small diameters the resistance at the upper bound is infinite, so this test fails and
    // the bisection moves down from the infinite part.
    if (measured > resistance(kRoughnessHigh))
        return kRoughnessHigh;
    double lower = kRoughnessLow;
    double upper = kRoughnessHigh;
    double middle = 0;
    do {
        middle = (lower + upper) * 0.5;
        // The first middle is 49.525; a measured value at or above its resistance means a rougher
        // pipe, so the lower half is dropped.
        if (measured - resistance(middle) >= 0)
            lower = middle;
        else
            upper = middle;
    } while (upper - lower > kBisectionWidth);
    return middle;
}

double roughnessFromTest(const SectionValues& section, double flow, double head) {
    return roughnessFromTest(section.length, section.diameter, section.localSum, section.localShare, flow,
                             head);
}

double resistanceRatioPercent(const SectionValues& section, double k) {
    return 100 * sectionResistance(section, k) / sectionResistance(section, kNormativeRoughness);
}

std::optional<double> mixingRatioFromTemperatures(double t1, double t2, double t3) {
    if (t3 == t2)
        return std::nullopt;
    // With 150, 70 and 95 this gives 55 / 25 = 2.2.
    return (t1 - t3) / (t3 - t2);
}

std::optional<double> mixingRatioFromFlows(double flow, double ownFlow) {
    if (ownFlow == 0)
        return std::nullopt;
    return flow / ownFlow;
}

bool readStandardPipes(CDaoWork& work, const std::string& standard, std::vector<StandardPipeRow>& rows) {
    rows.clear();
    if (!work.SelectDatabase(StandardEquipmentDatabase))
        return false;
    // The column order fixes the indexes 0 to 4 used when the rows are read.
    dao::SqlText select("SELECT ");
    select.field("kod_truba")
        .sql(",")
        .field("diamVne")
        .sql(",")
        .field("diametr")
        .sql(",")
        .field("tol")
        .sql(",")
        .field("diametr_usl")
        .sql(" FROM ")
        .table(kStandardPipeTable)
        .sql(" WHERE  ")
        .field("stand")
        .sql(" = ")
        .value(dao::Variant(standard));
    if (!work.OpenRecordset(select, dao::RecordsetType::Snapshot))
        return false;
    const auto real = [](const dao::Variant& value) {
        return value.isNullish() ? std::string() : text::formatC("%.15g", value.toDouble());
    };
    bool read = true;
    try {
        for (dao::Recordset* rs = work.recordset(); !rs->isEOF(); rs->moveNext()) {
            StandardPipeRow row;
            row.code = rs->value(0).isNullish() ? std::string() : rs->value(0).toText();
            row.outer = real(rs->value(1));
            row.inner = real(rs->value(2));
            row.wall = real(rs->value(3));
            row.nominal = real(rs->value(4));
            // A null diameter becomes 0, which the search passes over for any positive d.
            row.innerValue = rs->value(2).isNullish() ? 0.0 : rs->value(2).toDouble();
            rows.push_back(std::move(row));
        }
    } catch (const dao::DaoException&) {
        // Rows read before the error are dropped, so the caller never gets a partial catalogue.
        rows.clear();
        read = false;
    }
    work.CloseRecordset();
    return read;
}

StandardPipeChoice chooseStandardPipe(const std::vector<double>& diameters, double d) {
    StandardPipeChoice choice;
    for (std::size_t i = 0; i < diameters.size(); ++i) {
        const double v = diameters[i];
        if (v == d)
            return {i, true};
        // For 50, 100, 80, 80 and d = 60 the choice moves from row 1 to row 2 and ends at row 3,
        // because equal diameters replace the earlier one.
        if (v >= d && (!choice.row || v <= diameters[*choice.row]))
            choice.row = i;
    }
    return choice;
}

std::string nearestLargerQuestion(const std::string& standard, double d) {
    return "Согласно выбранному стандарту (" + standard + "), \nтрубы с внутренним диаметром " +
           text::formatC("%.15g", d) + " нет.\nВыбрать ближайший больший диаметр?";
}

std::string noLargerMessage(const std::string& standard, double d) {
    return "Согласно выбранному стандарту (" + standard + "), \nтрубы с внутренним диаметром, большим " +
           text::formatC("%.15g", d) + " нет.\n";
}

} // namespace pelta::dialogs
