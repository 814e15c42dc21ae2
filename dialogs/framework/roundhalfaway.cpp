/*
 * Cuts the fraction off by the cast, then steps one outward when it was at least one half.
 */
#include "dialogs/framework/roundhalfaway.h"

namespace pelta::dialogs {

int roundHalfAway(double value) {
    int rounded = static_cast<int>(value);
    if (rounded - value >= 0.5 && value < 0)
        --rounded;
    if (value - rounded >= 0.5 && value >= 0)
        ++rounded;
    return rounded;
}

} // namespace pelta::dialogs
