#pragma once
// The hydraulic resistance of a section from a head loss and a flow:
// S = P / G² (m·h²/t² from m and t/h).

#include <optional>
#include <string>
#include <string_view>

namespace pelta::dialogs {

// S = (P / G) / G; nothing when G is 0.
std::optional<double> resistanceFromHeadLoss(double head, double flow);

// The texts of the dialog: P and G read from their start (0 when they begin
// with no number); the resistance written "%4g", or "Деление на ноль".
inline constexpr const char* kDivisionByZero = "Деление на ноль";
std::optional<std::string> resistanceText(std::string_view headText, std::string_view flowText);

} // namespace pelta::dialogs
