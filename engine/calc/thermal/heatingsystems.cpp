/*
 * Solves for the indoor temperature and the return water temperature at which the water, the
 * heating devices and the building exchange the same heat. The dependent variants share one scalar
 * Newton equation and differ in the coefficient c that places the mean water temperature; the
 * independent circuit solves two equations for its secondary temperatures. heatingRegime chooses
 * between them by the consumer's loads, converts Gcal/h to kcal/h on the way in and back on the
 * way out. When it cannot compute, the water leaves at its supply temperature with zero heat.
 */
#include "engine/calc/thermal/heatingsystems.h"

#include "engine/calc/hydraulics/numericroutines.h"
#include "engine/input/nodekey.h"
#include "engine/run/runcontext.h"

#include <algorithm>
#include <cmath>

namespace pelta::engine {

namespace {

// Qr^0.2 and its derivative by Qr; a relative heat at or below zero gives 0
// for both, so the residual stays finite where the building would not lose heat.
void relativeHeatPower(double relativeHeat, double& power, double& derivative) {
    // The derivative grows like Qr^-0.8 near zero and the power of a negative number is NaN, so
    // both are cut off just above zero.
    if (relativeHeat <= 1e-12) {
        power = 0.0;
        derivative = 0.0;
        return;
    }
    power = std::pow(relativeHeat, 0.2);
    derivative = 0.2 * power / relativeHeat;
}

// Indoor temperature x at which radiators whose mean water temperature is
// τ1 − c·Qr deliver Qr of their design heat: (τ1 − c·Qr − x)·Qr^0.2 = Qr·Δtd.
double radiatorIndoorTemperature(const HeatingDesign& design, double supply, double outdoor, double c) {
    // Normally negative, since the outdoor design temperature lies below the indoor one. With 18
    // indoors and -30 outdoors at design it is -1/48, so outdoor -6 and x = 18 give Qr =
    // (-24)·(-1/48) = 0.5.
    const double slope = 1.0 / (design.outdoorDesign - design.indoorDesign);
    const double meanDifference = design.meanDifference();
    const ScalarCallback residual = [&](double x, double& value, double& derivative) {
        const double relativeHeat = (outdoor - x) * slope;
        const double relativeHeatByX = -slope;
        double power = 0.0;
        double powerByQ = 0.0;
        relativeHeatPower(relativeHeat, power, powerByQ);
        const double meanMinusX = supply - c * relativeHeat - x;
        value = meanMinusX * power - relativeHeat * meanDifference;
        derivative = (-c * relativeHeatByX - 1.0) * power + meanMinusX * powerByQ * relativeHeatByX -
                     relativeHeatByX * meanDifference;
        // Newton divides by the derivative; a zero or non-finite one is replaced by 1 so the step
        // stays defined.
        if (derivative == 0.0 || !std::isfinite(derivative))
            derivative = 1.0;
    };
    double x = 0.0;
    solveScalarNewton(residual, -30.0, 80.0, 0.00001, x, 30);
    // A search that ends in NaN or infinity falls back to the design indoor temperature, so
    // radiatorRegime goes on with a finite Qr.
    return std::isfinite(x) ? x : design.indoorDesign;
}

HeatingResult radiatorRegime(const HeatingDesign& design, double supply, double outdoor, double flow,
                             double designLoad, double c) {
    HeatingResult result;
    // These presets are the answer for no flow or for equal design temperatures, where Qr would
    // divide by zero: the water passes uncooled and heat stays 0.
    result.returnTemperature = supply;
    result.mixedTemperature = supply;
    result.indoorTemperature = design.indoorDesign;
    if (flow <= 0.0 || design.outdoorDesign == design.indoorDesign)
        return result;
    const double x = radiatorIndoorTemperature(design, supply, outdoor, c);
    const double relativeHeat = (outdoor - x) / (design.outdoorDesign - design.indoorDesign);
    result.indoorTemperature = x;
    // The water loses Qr·Qd over flow G: Qr = 0.5, Qd = 100000 kcal/h and G = 2000 kg/h cool it by
    // 25 K, and heat becomes 50000 kcal/h.
    result.returnTemperature = supply - relativeHeat * designLoad / flow;
    result.heat = (supply - result.returnTemperature) * flow;
    return result;
}

} // namespace

double logMeanTemperatureDifference(double a, double b) {
    // Equal differences would give 0/0 below, so they are taken first. After the sign test the
    // ratio is positive, also for two negative arguments, and the logarithm exists.
    if (a == b)
        return a;
    if (a * b <= 0.0)
        return 0.0;
    return (a - b) / std::log(a / b);
}

HeatingDesign heatingDesignFromReal(const RealConsumerRecord& consumer, const DesignTempsRecord& design,
                                    double outdoorDesign) {
    // The values fill HeatingDesign by position, so this order must follow the order of its
    // fields.
    return {design.Tr_co_1_zco, design.Tr_co_2_zco, design.Tr_co_3_zco, consumer.Tr_tv_co, outdoorDesign};
}

HeatingDesign heatingDesignFromGeneral(const GeneralConsumerRecord& consumer, const DesignTempsRecord& design,
                                       double outdoorDesign) {
    // Differs from the real consumer in the source of the indoor temperature: Tr_tv_co_zco instead
    // of Tr_tv_co.
    return {design.Tr_co_1_zco, design.Tr_co_2_zco, design.Tr_co_3_zco, consumer.Tr_tv_co_zco, outdoorDesign};
}

HeatingResult directHeatingRegime(const HeatingDesign& design, double supply, double outdoor, double flow,
                                  double designLoad) {
    // The mean of supply and return is τ1 − Qr·Qd/(2G), hence c = Qd/(2G). At zero flow c is a
    // dummy, because radiatorRegime returns before using it.
    return radiatorRegime(design, supply, outdoor, flow, designLoad,
                          flow > 0.0 ? designLoad / (2.0 * flow) : 0.0);
}

HeatingResult mixedHeatingRegime(const HeatingDesign& design, double supply, double outdoor, double flow,
                                 double designLoad, double mixingCoefficient) {
    const double u = mixingCoefficient;
    // The devices work between τ3 and τ2, which puts their mean (2u+1)/(u+1) half-drops below τ1.
    // For 150/70 and u = 2.2 that is 1.6875·40 = 67.5, so 82.5, the mean of 95 and 70. With u = 0
    // the factor is 1, as for direct feeding.
    const double c = flow > 0.0 && u != -1.0 ? (2.0 * u + 1.0) / (u + 1.0) * designLoad / (2.0 * flow) : 0.0;
    HeatingResult result = radiatorRegime(design, supply, outdoor, flow, designLoad, c);
    // Mixes u parts of return water with one part of supply water; u = -1 would divide by zero and
    // leaves τ3 at the supply temperature.
    if (u != -1.0)
        result.mixedTemperature = (result.returnTemperature * u + supply) / (u + 1.0);
    return result;
}

std::optional<IndependentHeatingResult>
independentHeatingRegime(ThermalContext& context, std::optional<char32_t> exchangerOrientation,
                         const RealConsumerRecord& consumer, const DesignTempsRecord& design, double flow,
                         double designLoad, double supply, double outdoor) {
    // Cleared on entry so that the flag tells about this call and not an earlier one.
    context.effectivenessCapped = false;
    const HeatSystemRecord* system = context.lookups.heatSystem();
    if (system == nullptr) {
        context.reportFatal("Не создан объект \"Система теплоснабжения\"\n");
        return std::nullopt;
    }
    const std::string name = bracketNodeName(consumer.kod, consumer.uzel);
    const double secondaryDrop = design.Tr_co_1m_nco - design.Tr_co_2m_nco;
    // Each of these values is a divisor below or, for equal indoor and outdoor design
    // temperatures, removes the heat loss that ties Qr to the indoor temperature.
    if (secondaryDrop == 0.0 || designLoad == 0.0 || flow <= 0.0 || system->t_or == consumer.Tr_tv_co) {
        context.reportDataError(name, "Независимая система отопления не определена расчетными данными для " +
                                          name + "\n");
        return std::nullopt;
    }
    const double networkFlow = flow / 1000.0;                              // W1, t/h
    // Gcal/h times 1000 over K gives t/h: 0.5 Gcal/h at a 25 K drop needs 20 t/h.
    const double secondaryFlow = consumer.otopln * 1000.0 / secondaryDrop; // W2, t/h
    const double tin = consumer.Tr_tv_co;
    const double tor = system->t_or;
    const double meanDifference = (design.Tr_co_1m_nco + design.Tr_co_2m_nco) / 2.0 - tin;
    // A missing orientation is handled like 'П': entering network water is paired with leaving
    // secondary water, and leaving network water with returning secondary water.
    const bool straight = !exchangerOrientation || *exchangerOrientation == U'П';
    const double logMean = straight ? logMeanTemperatureDifference(design.Tr_to_1_nco - design.Tr_co_1m_nco,
                                                                   design.Tr_to_2_nco - design.Tr_co_2m_nco)
                                    : logMeanTemperatureDifference(design.Tr_to_1_nco - design.Tr_co_2m_nco,
                                                                   design.Tr_co_1m_nco - design.Tr_to_2_nco);
    const double smaller = std::min(networkFlow, secondaryFlow);
    const double larger = std::max(networkFlow, secondaryFlow);
    const double ratio = larger > 0.0 ? smaller / larger : 0.0;
    double denominator = 0.35 * ratio + 0.65;
    // This is Φ = Q/(Δtlog·√(W1·W2)) with each W written as Q over its own temperature drop, so Q
    // cancels out.
    const double phi =
        logMean != 0.0
            ? std::sqrt(std::fabs((design.Tr_to_1_nco - design.Tr_to_2_nco) * secondaryDrop)) / logMean
            : 0.0;
    if (logMean != 0.0 && phi != 0.0)
        denominator += std::sqrt(ratio) / phi;
    double effectiveness = 1.0 / denominator;
    // The formula can exceed 1 at unequal flows: ratio 0.04 and Φ = 2 give 1/(0.1 + 0.014 + 0.65)
    // = 1.31. No exchanger passes more than the full inlet difference, so it is cut to 1 and the
    // context is told.
    if (effectiveness > 1.0) {
        context.effectivenessCapped = true;
        effectiveness = 1.0;
    }
    const double w2 = secondaryFlow * 1000.0;
    const double k = w2 / designLoad; // dQr/dx1
    const double rise = tin - tor;
    // The unknowns are x[0], the secondary return, and x[1], the secondary supply. The first
    // equation balances the radiators with the building's loss, the second the secondary circuit
    // with the exchanger.
    const DenseSystemCallback callback = [&](int, const double* x, double* jacobian, double* residual) {
        const double relativeHeat = (x[1] - x[0]) * k;
        // Qr follows from the secondary drop, and the building's loss at that Qr fixes the indoor
        // temperature, which therefore needs no unknown of its own.
        const double indoor = outdoor + rise * relativeHeat;
        double power = 0.0;
        double powerByQ = 0.0;
        relativeHeatPower(relativeHeat, power, powerByQ);
        const double mean = (x[0] + x[1]) / 2.0;
        const double radiator = (mean - indoor) * power - relativeHeat * meanDifference;
        const double exchanger = w2 * (x[1] - x[0]) - effectiveness * smaller * 1000.0 * (supply - x[0]);
        // d(radiator)/dQr for the parts through Qr.
        const double byQ = -rise * power + (mean - indoor) * powerByQ - meanDifference;
        // Column-major: J[row + n·column].
        jacobian[0] = 0.5 * power + byQ * -k;
        // The half comes from the mean water temperature; Qr rises by k with x[1] and falls by k
        // with x[0], hence the opposite signs of the byQ parts.
        jacobian[2] = 0.5 * power + byQ * k;
        jacobian[1] = -w2 + effectiveness * smaller * 1000.0;
        jacobian[3] = w2;
        // The right-hand side is the negated residual, so the solution of the linear system is the
        // Newton step itself.
        residual[0] = -radiator;
        residual[1] = -exchanger;
    };
    // The start values must differ: equal ones give Qr = 0, where relativeHeatPower returns zeros.
    double x[2] = {40.0, 100.0};
    int errorCode = 0;
    solveNewtonDense(callback, x, 2, 0.00001, 0.00001, 3000, errorCode, context.run);
    if (!std::isfinite(x[0]) || !std::isfinite(x[1])) {
        context.reportDataError(name, "Независимая система отопления не определена расчетными данными для " +
                                          name + "\n");
        return std::nullopt;
    }
    IndependentHeatingResult result;
    result.secondaryReturn = x[0];
    result.secondarySupply = x[1];
    result.secondaryMixed = x[1];
    // The network water gives up what the secondary water takes: a 25 K drop at 20 t/h cools 10
    // t/h by 50 K.
    result.returnTemperature = supply - (x[1] - x[0]) * secondaryFlow / networkFlow;
    result.indoorTemperature = rise * (supply - result.returnTemperature) * flow / designLoad + outdoor;
    return result;
}

HeatingRegimeResult heatingRegime(ThermalContext& context, const RealConsumerRecord& consumer,
                                  const DesignTempsRecord& design, double flow, double outdoor, double supply,
                                  bool skip) {
    HeatingRegimeResult result;
    result.returnTemperature = supply;
    if (skip || (consumer.otoplz == 0.0 && consumer.otopln == 0.0) || flow == 0.0)
        return result;
    double factor = 1.0;
    if (context.useWind()) {
        if (const CalcSchemeRecord* scheme = context.lookups.findCalcScheme(consumer.kod)) {
            if (const auto graph = context.lookups.graphTemperaturesAt4(scheme->kod_ist, outdoor)) {
                // The factor scales the design load of whichever system is used; t1 = 130, t2 = 70
                // and tv = 100 give 0.5. Without a scheme, a graph or a spread between t1 and t2
                // it stays 1.
                if (graph->t1 != graph->t2)
                    factor = (graph->tv - graph->t2) / (graph->t1 - graph->t2);
            }
        }
    }
    const HeatSystemRecord* system = context.lookups.heatSystem();
    if (system == nullptr) {
        context.reportFatal("Не создан объект \"Система теплоснабжения\"\n");
        return result;
    }
    // An independent load takes precedence: when both loads are set, otoplz is not used here.
    if (consumer.otopln != 0.0) {
        const auto independent = independentHeatingRegime(context, std::nullopt, consumer, design, flow,
                                                          consumer.otopln * factor * 1e6, supply, outdoor);
        // The callee has already written the message; the preset result, supply temperature and
        // zero heat, is returned.
        if (!independent)
            return result;
        result.returnTemperature = independent->returnTemperature;
        result.indoorTemperature = independent->indoorTemperature;
    } else {
        const HeatingDesign heatingDesign = heatingDesignFromReal(consumer, design, system->t_or);
        // radiatorRegime would pass the water through silently in this case, so the message is
        // given here first.
        if (heatingDesign.outdoorDesign == heatingDesign.indoorDesign) {
            const std::string name = bracketNodeName(consumer.kod, consumer.uzel);
            context.reportDataError(
                name, "Расчетная температура внутреннего воздуха равна расчетной температуре наружного "
                      "воздуха для " +
                          name + "\n");
            return result;
        }
        const double load = consumer.otoplz * factor * 1e6;
        const HeatingResult heating =
            consumer.uf > 0.0 ? mixedHeatingRegime(heatingDesign, supply, outdoor, flow, load, consumer.uf)
                              : directHeatingRegime(heatingDesign, supply, outdoor, flow, load);
        result.returnTemperature = heating.returnTemperature;
        result.indoorTemperature = heating.indoorTemperature;
    }
    // Computed from the temperature drop for both kinds of system: 50 K at 10000 kg/h is 0.5
    // Gcal/h.
    result.heat = (supply - result.returnTemperature) * flow * 1e-6;
    return result;
}

} // namespace pelta::engine
