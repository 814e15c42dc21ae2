/*
 * Pins both Mercator directions to known values, then to each other.
 */
#include "gis/core/mercator.h"

#include <gtest/gtest.h>

namespace {

using pelta::gis::mercatorLatitude;
using pelta::gis::mercatorOrdinate;

TEST(Mercator, KnownValues) {
    EXPECT_NEAR(mercatorOrdinate(0.0), 0.0, 1e-14); // tan(π/4) rounds just below 1
    EXPECT_NEAR(mercatorLatitude(0.0), 0.0, 1e-14);
    // The edge of the tile square: atan(sinh(π)) in degrees.
    EXPECT_NEAR(mercatorLatitude(180.0), 85.0511287798066, 1e-12);
    EXPECT_NEAR(mercatorLatitude(-180.0), -85.0511287798066, 1e-12);
    // The tolerance is looser than for the inverse, because at this latitude the ordinate grows
    // about 11.6 times as fast as the latitude and magnifies rounding.
    EXPECT_NEAR(mercatorOrdinate(85.0511287798066), 180.0, 1e-9);
    // ln(tan(67.5°)) in degrees.
    EXPECT_NEAR(mercatorOrdinate(45.0), 50.49898671052621, 1e-12);
}

TEST(Mercator, InverseUndoesForward) {
    for (double latitude : {-85.0, -60.5, -1e-6, 0.0, 12.25, 55.75, 70.0, 85.05}) {
        EXPECT_NEAR(mercatorLatitude(mercatorOrdinate(latitude)), latitude, 1e-11) << latitude;
        // The projection is symmetric about the equator, so negating the latitude must only negate
        // the ordinate.
        EXPECT_NEAR(mercatorOrdinate(-latitude), -mercatorOrdinate(latitude), 1e-11) << latitude;
    }
}

} // namespace
