/*
 * Closed-form conversion in both directions without clamping: the forward ordinate grows ever
 * faster towards the poles, while the inverse keeps finite ordinates within ±90°.
 */
#include "gis/core/mercator.h"

#include <cmath>
#include <numbers>

namespace pelta::gis {

double mercatorOrdinate(double latitude) {
    const double phi = latitude * 0.017453292519943295;
    return std::log(std::tan(phi / 2.0 + std::numbers::pi / 4.0)) * 57.29577951308232;
}

double mercatorLatitude(double ordinate) {
    return std::atan(std::exp(ordinate * std::numbers::pi / 180.0)) * 360.0 / std::numbers::pi - 90.0;
}

} // namespace pelta::gis
