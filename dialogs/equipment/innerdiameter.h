#pragma once
// The inner diameter of a pipe from a design flow of water and an allowed
// specific pressure drop: the smallest diameter, in steps of 1 mm from 2 mm,
// whose friction loss (Altshul's friction factor) lies within 10 % of the
// allowed drop, and the water velocity at it. Both are shown with "%.3g";
// the diameter kept is the shown text read back, so it holds three
// significant digits.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace pelta::dialogs {

// One temperature of the water table: density in kg/m³, kinematic viscosity
// in 10⁻⁶ m²/s, and the texts of the two lists.
struct WaterProperties {
    double temperature;
    double density;
    double viscosity;
    const char* densityText;
    const char* viscosityText;
};

// Water at 60 … 180 °C. At 140 °C the density is 926.1 kg/m³ (IAPWS-IF97 on
// the saturation line), and every viscosity is written with its power of ten.
inline constexpr std::array<WaterProperties, 9> kWaterTable{{
    {60, 983.2, 0.478, "983.2  кг/м^3 (при 60 °С)", "0.478*10^(-6) м^2/с (при 60 °С)"},
    {70, 977.8, 0.416, "977.8 кг/м^3 (при 70 °С)", "0.416*10^(-6) м^2/с (при 70 °С)"},
    {80, 971.8, 0.367, "971.8 кг/м^3 (при 80 °С)", "0.367*10^(-6) м^2/с (при 80 °С)"},
    {90, 965.3, 0.328, "965.3 кг/м^3 (при 90 °С)", "0.328*10^(-6) м^2/с (при 90 °С)"},
    {100, 958.4, 0.296, "958.4 кг/м^3 (при 100 °С)", "0.296*10^(-6) м^2/с (при 100 °С)"},
    {120, 943.4, 0.246, "943.4 кг/м^3 (при 120 °С)", "0.246*10^(-6) м^2/с (при 120 °С)"},
    {140, 926.1, 0.212, "926.1 кг/м^3 (при 140 °С)", "0.212*10^(-6) м^2/с (при 140 °С)"},
    {160, 907.5, 0.192, "907.5 кг/м^3 (при 160 °С)", "0.192*10^(-6) м^2/с (при 160 °С)"},
    {180, 887.0, 0.174, "887.0 кг/м^3 (при 180 °С)", "0.174*10^(-6) м^2/с (при 180 °С)"},
}};

// Units of the flow and of the drop, by their list item.
enum class FlowUnit { KilogramsPerSecond = 0, TonnesPerHour = 1 };
enum class DropUnit { PascalsPerMetre = 0, MetresPerMetre = 1 };
inline constexpr const char* kFlowUnitTexts[] = {"кг/с", "т/ч"};
inline constexpr const char* kDropUnitTexts[] = {"Па/м", "м/м"};

// The factor to kg/s (1/3.6 for t/h) and to Pa/m (1/0.000102 for metres of
// water per metre).
double flowUnitFactor(FlowUnit unit);
double dropUnitFactor(DropUnit unit);

// The largest diameter tried, m.
inline constexpr double kLargestDiameter = 1.392;

struct InnerDiameterInput {
    double flow = 0;      // kg/s
    double drop = 0;      // Pa/m
    double density = 0;   // kg/m³
    double viscosity = 0; // m²/s
    double roughness = 0; // m
};

struct InnerDiameter {
    std::string diameterText; // mm, "%.3g"
    std::string velocityText; // m/s, "%.3g"
    double diameter = 0;      // mm, the text read back
};

// The search; nothing when a value makes a formula meaningless (zero density,
// viscosity, flow or drop) or no diameter up to 1.392 m is within 10 %.
std::optional<InnerDiameter> searchInnerDiameter(const InnerDiameterInput& input);

// The search over the dialog's inputs: texts read as numbers from their
// start (0 when they begin with none) and the list items; nothing also for
// an item outside its list.
std::optional<InnerDiameter> searchInnerDiameter(std::string_view flowText, int flowUnit,
                                                 std::string_view dropText, int dropUnit, int waterItem,
                                                 std::string_view roughnessText);

} // namespace pelta::dialogs
