// Dense comparison with PROJ's transverse Mercator for the Pulkovo 1942
// Gauss-Krüger zones, and with its spherical Mercator. Built only when PROJ is
// installed; the library itself never uses PROJ.

#include "gis/core/gausskruger.h"
#include "gis/core/mercator.h"

#include <gtest/gtest.h>
#include <proj.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

namespace {

using pelta::gis::gaussKrugerForward;
using pelta::gis::mercatorLatitude;
using pelta::gis::mercatorOrdinate;

// Lets unique_ptr release the context through PROJ's own function, also when a failed ASSERT
// leaves the test early.
struct ContextDeleter {
    void operator()(PJ_CONTEXT* context) const { proj_context_destroy(context); }
};
// The same for a transform, which must be destroyed before the context it was created in.
struct TransformDeleter {
    void operator()(PJ* transform) const { proj_destroy(transform); }
};
using ContextPtr = std::unique_ptr<PJ_CONTEXT, ContextDeleter>;
using TransformPtr = std::unique_ptr<PJ, TransformDeleter>;

TEST(ProjComparison, GaussKrugerWithinAMillimetreInZonesFourToThirtyTwo) {
    // Declared ahead of the transforms: locals are destroyed in reverse order, so the context
    // outlives them.
    ContextPtr context(proj_context_create());
    ASSERT_TRUE(context);
    double worst = 0.0;
    int points = 0;
    for (int zone = 4; zone <= 32; ++zone) {
        // The codes carry the zone in two digits, so zone 7 needs the extra zero of EPSG:28407.
        const std::string target = "EPSG:284" + std::string(zone < 10 ? "0" : "") + std::to_string(zone);
        // Latitude, longitude in; northing, easting out: the authorities' axis order.
        TransformPtr transform(proj_create_crs_to_crs(context.get(), "EPSG:4284", target.c_str(), nullptr));
        // A null transform ends the test here, before proj_trans is reached, and the message gives
        // PROJ's reason.
        ASSERT_TRUE(transform) << target << ": "
                               << proj_context_errno_string(context.get(), proj_context_errno(context.get()));
        // Zone 7 has its meridian at 39°, zone 31 at 183°.
        const double centralMeridian = 6.0 * zone - 3.0;
        for (double latitude = 36.0; latitude <= 84.0; latitude += 2.0) {
            // Steps of 0.25 are exact in binary, so the loop hits both edges and the meridian
            // itself. With 29 zones, 25 latitudes and 25 offsets that makes 18,125 points.
            for (double offset = -3.0; offset <= 3.0; offset += 0.25) {
                double longitude = centralMeridian + offset;
                // Brings zones 30 to 32 back into ±180: 183° becomes -177°, so the wrapping in the
                // code under test is exercised too.
                if (longitude > 180.0)
                    longitude -= 360.0;
                PJ_COORD in = proj_coord(latitude, longitude, 0.0, 0.0);
                PJ_COORD out = proj_trans(transform.get(), PJ_FWD, in);
                double x = 0.0, y = 0.0;
                gaussKrugerForward(zone, latitude, longitude, x, y);
                // PROJ's first output is the northing, which is also the x of gaussKrugerForward;
                // the larger of the two axis errors counts.
                const double difference = std::max(std::fabs(x - out.xy.x), std::fabs(y - out.xy.y));
                EXPECT_LT(difference, 0.001) << target << " at " << latitude << ", " << longitude;
                // Collected for the summary line only; the pass or fail is decided point by point
                // above.
                worst = std::max(worst, difference);
                ++points;
            }
        }
    }
    std::printf("Gauss-Krüger against PROJ: %d points, largest difference %.3g mm\n", points, worst * 1000.0);
}

TEST(ProjComparison, MercatorBothWays) {
    ContextPtr context(proj_context_create());
    // A sphere whose radius is 180/π gives the Mercator ordinate in degrees.
    TransformPtr merc(proj_create(context.get(), "+proj=merc +R=57.29577951308232"));
    ASSERT_TRUE(merc);
    for (double latitude = -85.0; latitude <= 85.0; latitude += 2.5) {
        // A projection created from a +proj string takes longitude first and radians. The
        // longitude of 10° is arbitrary, as only the y of the result is compared.
        PJ_COORD geographic = proj_coord(proj_torad(10.0), proj_torad(latitude), 0.0, 0.0);
        PJ_COORD plane = proj_trans(merc.get(), PJ_FWD, geographic);
        EXPECT_NEAR(mercatorOrdinate(latitude), plane.xy.y, 1e-9) << latitude;
        // Fed with PROJ's own ordinate rather than ours, so an error of the forward function
        // cannot hide one of the inverse.
        PJ_COORD back = proj_trans(merc.get(), PJ_INV, proj_coord(0.0, plane.xy.y, 0.0, 0.0));
        EXPECT_NEAR(mercatorLatitude(plane.xy.y), proj_todeg(back.lp.phi), 1e-11) << latitude;
    }
}

} // namespace

namespace {

// Northing and easting read back from a readout text.
std::pair<double, double> readoutMetres(const std::string& text) {
    double x = 0.0, y = 0.0;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and does not compile in a
    // function that returns one. On a mismatch the coordinates not read stay zero.
    EXPECT_EQ(std::sscanf(text.c_str(), "X=%lf Y=%lf", &x, &y), 2) << text;
    return {x, y};
}

TEST(ProjComparison, StatusReadoutOfGeographicUnitsMatchesPulkovoZones) {
    ContextPtr context(proj_context_create());
    struct Case {
        double latitude, longitude;
        int zone;
        double northing, easting; // by hand from the zone's formula; 0: PROJ only
    } cases[] = {{55.0, 37.0, 7, 6099167.0, 7372018.0},
                 {55.0, 39.0, 7, 0.0, 7500000.0},
                 {55.0, 36.0, 7, 0.0, 0.0},
                 {55.0, 35.99, 6, 0.0, 0.0},
                 {60.0, 30.3, 6, 0.0, 0.0}};
    for (const Case& c : cases) {
        // The view's geographic units: longitude × 1e7, the negated Mercator ordinate × 1e7.
        const std::string text =
            pelta::gis::gaussKrugerReadout(c.longitude * 1e7, -mercatorOrdinate(c.latitude) * 1e7);
        // The zone is picked by the readout from the longitude, so its number in the text is
        // checked before the coordinates are compared in that zone.
        EXPECT_NE(text.find("(зона " + std::to_string(c.zone) + ")"), std::string::npos) << text;
        const auto [x, y] = readoutMetres(text);
        // Appending a single digit is enough, since the cases use zones 6 and 7 only.
        const std::string target = "EPSG:2840" + std::to_string(c.zone);
        TransformPtr transform(proj_create_crs_to_crs(context.get(), "EPSG:4284", target.c_str(), nullptr));
        ASSERT_TRUE(transform);
        const PJ_COORD out =
            proj_trans(transform.get(), PJ_FWD, proj_coord(c.latitude, c.longitude, 0.0, 0.0));
        // The readout is held to the metre, the precision of the figures worked by hand.
        EXPECT_NEAR(x, out.xy.x, 1.0) << text;
        EXPECT_NEAR(y, out.xy.y, 1.0) << text;
        if (c.northing != 0.0)
            EXPECT_NEAR(x, c.northing, 1.0) << text;
        if (c.easting != 0.0)
            EXPECT_NEAR(y, c.easting, 1.0) << text;
    }
}

} // namespace
