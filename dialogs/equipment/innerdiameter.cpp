/*
 * Finds a pipe diameter by trying candidates 1 mm apart and comparing each one's friction loss
 * with the allowed drop. The text overload checks the list items, converts the inputs to SI units
 * and hands them to the numeric overload, which does the search.
 */
#include "dialogs/equipment/innerdiameter.h"

#include <cmath>

#include "platform/text/numtext.h"

namespace pelta::dialogs {

namespace {

constexpr double kTiny = 1e-13;
constexpr double kInversePi = 0.3183098861827565;
constexpr double kTonnesPerHourFactor = 0.2777777777777778;
constexpr double kMetresOfWaterFactor = 9803.921568627451;
constexpr double kStep = 0.001;
constexpr double kBand = 0.1;

} // namespace

double flowUnitFactor(FlowUnit unit) {
    return unit == FlowUnit::TonnesPerHour ? kTonnesPerHourFactor : 1.0;
}

double dropUnitFactor(DropUnit unit) {
    return unit == DropUnit::MetresPerMetre ? kMetresOfWaterFactor : 1.0;
}

std::optional<InnerDiameter> searchInnerDiameter(const InnerDiameterInput& in) {
    // d grows by repeated addition, as the candidates near 1.392 m depend on it.
    double d = kStep;
    for (;;) {
        d += kStep;
        // Divisors are tested ahead of their divisions, and a size up to kTiny counts as zero; the
        // table's viscosities, about 2e-7 to 5e-7 m²/s, pass.
        if (std::fabs(in.density) <= kTiny)
            return std::nullopt;
        // Mass flow over density and circular area: 10 kg/s at 958.4 kg/m³ and d = 0.1 m gives
        // about 1.33 m/s.
        const double velocity = 4 * in.flow * kInversePi / (d * d * in.density);
        if (std::fabs(in.viscosity) <= kTiny)
            return std::nullopt;
        const double reynolds = d * velocity / in.viscosity;
        if (std::fabs(d) <= kTiny || std::fabs(reynolds) <= kTiny)
            return std::nullopt;
        const double lambda = 0.11 * std::pow(in.roughness / d + 68 / reynolds, 0.25);
        const double computedDrop = lambda * velocity * velocity * in.density / (2 * d);
        if (std::fabs(in.drop) <= kTiny)
            return std::nullopt;
        const double difference = std::fabs((in.drop - computedDrop) / in.drop);
        // Tested before the match, so a candidate over the limit is not returned; a NaN difference
        // fails the band test and also ends here.
        if (d > kLargestDiameter)
            return std::nullopt;
        if (difference < kBand) {
            InnerDiameter result;
            result.velocityText = text::formatC("%.3g", velocity);
            // From 1000 mm on this takes exponent form: 1234 mm gives "1.23e+03".
            result.diameterText = text::formatC("%.3g", d * 1000);
            result.diameter = text::parseDouble(result.diameterText);
            return result;
        }
    }
}

std::optional<InnerDiameter> searchInnerDiameter(std::string_view flowText, int flowUnit,
                                                 std::string_view dropText, int dropUnit, int waterItem,
                                                 std::string_view roughnessText) {
    // The items are checked first because they are cast to enums and used as a table index below.
    if (flowUnit < 0 || flowUnit > 1 || dropUnit < 0 || dropUnit > 1 || waterItem < 0 ||
        waterItem >= static_cast<int>(kWaterTable.size()))
        return std::nullopt;
    const WaterProperties& water = kWaterTable[static_cast<std::size_t>(waterItem)];
    InnerDiameterInput input;
    input.flow = text::parseDouble(flowText) * flowUnitFactor(static_cast<FlowUnit>(flowUnit));
    input.drop = text::parseDouble(dropText) * dropUnitFactor(static_cast<DropUnit>(dropUnit));
    input.density = water.density;
    input.viscosity = water.viscosity * 1e-6;
    input.roughness = text::parseDouble(roughnessText);
    return searchInnerDiameter(input);
}

} // namespace pelta::dialogs
