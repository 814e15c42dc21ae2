/*
 * Divides a head loss twice by the flow and formats the quotient.
 */
#include "dialogs/equipment/hydraulicresistance.h"

#include "platform/text/numtext.h"

namespace pelta::dialogs {

std::optional<double> resistanceFromHeadLoss(double head, double flow) {
    if (flow == 0)
        return std::nullopt;
    // Two divisions avoid forming flow * flow, which could underflow to 0 for a tiny flow; 10 m at
    // 200 t/h gives 0.00025.
    return head / flow / flow;
}

std::optional<std::string> resistanceText(std::string_view headText, std::string_view flowText) {
    // The dialog reads at most 99 characters of each.
    const std::optional<double> s = resistanceFromHeadLoss(text::parseDouble(headText.substr(0, 99)),
                                                           text::parseDouble(flowText.substr(0, 99)));
    if (!s)
        return std::nullopt;
    return text::formatC("%4g", *s);
}

} // namespace pelta::dialogs
