/*
 * Checks the Gauss-Krüger projection and its choice of zone against figures computed with PROJ, to
 * the millimetre. The output pair is northing first, then easting, and the easting carries the
 * zone number in its millions. A negative zone argument asks for the zone of the longitude, so
 * several tests run the same point both ways and expect identical results. The remaining cases
 * cover wrapped and non-finite longitudes, high latitudes and the southern hemisphere.
 */
#include "gis/core/gausskruger.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using pelta::gis::gaussKrugerForward;
using pelta::gis::gaussKrugerZone;

// The projected coordinates are in metres.
constexpr double kMillimetre = 0.001;

TEST(GaussKruger, WorkedFiguresOfZoneSeven) {
    double x = 0.0;
    double y = 0.0;
    // 55° N, 37° E, zone chosen from the longitude: zone 7, central meridian 39°.
    gaussKrugerForward(-1, 55.0, 37.0, x, y);
    // The easting is 7 × 1,000,000 for the zone plus 500,000, less about 127,982 m because 37°
    // lies two degrees west of the meridian.
    EXPECT_NEAR(x, 6099167.0, 1.0);
    EXPECT_NEAR(y, 7372018.0, 1.0);
    // Same point from PROJ: echo "55 37" | cs2cs -f %.5f EPSG:4284 EPSG:28407
    EXPECT_NEAR(x, 6099167.23950, kMillimetre);
    EXPECT_NEAR(y, 7372018.49120, kMillimetre);

    // On the central meridian the easting is the false easting exactly.
    gaussKrugerForward(-1, 55.0, 39.0, x, y);
    // Exact equality holds because the offset from the meridian is zero, so the terms that depend
    // on it must vanish without a rounding residue.
    EXPECT_EQ(y, 7500000.0);
}

TEST(GaussKruger, ZoneFromLongitude) {
    struct Case {
        double longitude;
        int zone;
    };
    // Zones are six degrees wide, count from Greenwich eastwards and include their western edge:
    // 36.0 gives 36 / 6 + 1 = 7, and 35.99 is still 6. Other longitudes are first wrapped into
    // 0..360: -171 becomes 189, and 189 / 6 = 31.5 gives zone 32; 720.5 becomes 0.5, zone 1.
    const Case cases[] = {
        {36.0, 7},    {35.99, 6},   {0.0, 1},     {5.999, 1},   {18.0, 4},
        {180.0, 31},  {186.0, 32},  {359.99, 60}, {-171.0, 32}, // Chukotka east of 180°
        {-174.0, 32}, {-180.0, 31}, {-0.5, 60},   {720.5, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gaussKrugerZone(c.longitude), c.zone) << "longitude " << c.longitude;
    // A longitude that is not finite has no zone; the answer is pinned to 1 so that callers still
    // get a valid number.
    EXPECT_EQ(gaussKrugerZone(std::nan("")), 1);
    EXPECT_EQ(gaussKrugerZone(HUGE_VAL), 1);
}

TEST(GaussKruger, NegativeZoneMeansZoneOfTheLongitude) {
    double autoX = 0.0, autoY = 0.0, zoneX = 0.0, zoneY = 0.0;
    // The longitude wraps to 187.5, which lies in zone 32, 1.5° west of its meridian at 189°.
    gaussKrugerForward(-1, 64.0, -172.5, autoX, autoY);
    gaussKrugerForward(32, 64.0, -172.5, zoneX, zoneY);
    EXPECT_EQ(autoX, zoneX);
    EXPECT_EQ(autoY, zoneY);
    // Without the wrap, floor(-172.5 / 6) + 1 would give -28. The window of 80 km suits the
    // offset: 1.5° at 64° N is roughly 73 km.
    EXPECT_NEAR(autoY, 32500000.0, 80000.0); // zone 32, not a zone with a negative number
}

// The meridian arc must hold to the millimetre up to the north of the zones; a
// leading coefficient of 6367558.49587 (0.001 low) is 1.5 mm short at 85°.
// echo "85 39" | cs2cs -f %.5f EPSG:4284 EPSG:28407
TEST(GaussKruger, MeridianArcAtHighLatitude) {
    double x = 0.0, y = 0.0;
    // 39° is the central meridian of zone 7, so the northing here is the meridian arc alone.
    gaussKrugerForward(7, 85.0, 39.0, x, y);
    EXPECT_NEAR(x, 9443672.72000, kMillimetre);
    EXPECT_EQ(y, 7500000.0);
}

// Pulkovo 1942 / Gauss-Krüger zones 4 to 32 (EPSG:28404 .. EPSG:28432), three points
// per zone up to the zone edges (±3°), computed with PROJ 9.1.1:
//   for z in 4 .. 32:  printf "lat lon\n..." | cs2cs -f %.5f EPSG:4284 EPSG:284$z
// (cs2cs takes latitude first and gives northing, easting for these systems.)
struct ReferencePoint {
    // The zone is passed explicitly, because a point on the eastern edge belongs by its longitude
    // to the next zone.
    int zone;
    double latitude;
    // East is positive and the range is ±180, so points of zones 31 and 32 beyond 180° are written
    // as negative longitudes.
    double longitude;
    double northing;
    // Includes the zone prefix and the 500 km false easting, as gaussKrugerForward returns it.
    double easting;
};

// The point sets repeat every three zones: zones 4, 7 and 10, for example, share latitudes and
// offsets from their meridians. Their northings are therefore equal and their eastings differ only
// in the millions, which makes a fault in the zone arithmetic easy to tell from one in the series.
const ReferencePoint kPulkovoZones[] = {
    {4, 38, 18, 4211822.29461, 4236468.79902},          {4, 47, 23.25, 5209796.73065, 4671125.83511},
    {4, 56, 23.9, 6212468.77608, 4680913.12212},        {5, 65, 27.5, 7211558.01019, 5523587.96322},
    {5, 74, 28, 8215724.72795, 5530778.33642},          {5, 83, 27, 9220305.97922, 5500000.00000},
    {6, 41.5, 30.5, 4599202.65014, 6291247.89225},      {6, 52.25, 31.25, 5792706.00208, 6380486.78267},
    {6, 69.75, 36, 7744072.39229, 6615892.41489},       {7, 38, 36, 4211822.29461, 7236468.79902},
    {7, 47, 41.25, 5209796.73065, 7671125.83511},       {7, 56, 41.9, 6212468.77608, 7680913.12212},
    {8, 65, 45.5, 7211558.01019, 8523587.96322},        {8, 74, 46, 8215724.72795, 8530778.33642},
    {8, 83, 45, 9220305.97922, 8500000.00000},          {9, 41.5, 48.5, 4599202.65014, 9291247.89225},
    {9, 52.25, 49.25, 5792706.00208, 9380486.78267},    {9, 69.75, 54, 7744072.39229, 9615892.41489},
    {10, 38, 54, 4211822.29461, 10236468.79902},        {10, 47, 59.25, 5209796.73065, 10671125.83511},
    {10, 56, 59.9, 6212468.77608, 10680913.12212},      {11, 65, 63.5, 7211558.01019, 11523587.96322},
    {11, 74, 64, 8215724.72795, 11530778.33642},        {11, 83, 63, 9220305.97922, 11500000.00000},
    {12, 41.5, 66.5, 4599202.65014, 12291247.89225},    {12, 52.25, 67.25, 5792706.00208, 12380486.78267},
    {12, 69.75, 72, 7744072.39229, 12615892.41489},     {13, 38, 72, 4211822.29461, 13236468.79902},
    {13, 47, 77.25, 5209796.73065, 13671125.83511},     {13, 56, 77.9, 6212468.77608, 13680913.12212},
    {14, 65, 81.5, 7211558.01019, 14523587.96322},      {14, 74, 82, 8215724.72795, 14530778.33642},
    {14, 83, 81, 9220305.97922, 14500000.00000},        {15, 41.5, 84.5, 4599202.65014, 15291247.89225},
    {15, 52.25, 85.25, 5792706.00208, 15380486.78267},  {15, 69.75, 90, 7744072.39229, 15615892.41489},
    {16, 38, 90, 4211822.29461, 16236468.79902},        {16, 47, 95.25, 5209796.73065, 16671125.83511},
    {16, 56, 95.9, 6212468.77608, 16680913.12212},      {17, 65, 99.5, 7211558.01019, 17523587.96322},
    {17, 74, 100, 8215724.72795, 17530778.33642},       {17, 83, 99, 9220305.97922, 17500000.00000},
    {18, 41.5, 102.5, 4599202.65014, 18291247.89225},   {18, 52.25, 103.25, 5792706.00208, 18380486.78267},
    {18, 69.75, 108, 7744072.39229, 18615892.41489},    {19, 38, 108, 4211822.29461, 19236468.79902},
    {19, 47, 113.25, 5209796.73065, 19671125.83511},    {19, 56, 113.9, 6212468.77608, 19680913.12212},
    {20, 65, 117.5, 7211558.01019, 20523587.96322},     {20, 74, 118, 8215724.72795, 20530778.33642},
    {20, 83, 117, 9220305.97922, 20500000.00000},       {21, 41.5, 120.5, 4599202.65014, 21291247.89225},
    {21, 52.25, 121.25, 5792706.00208, 21380486.78267}, {21, 69.75, 126, 7744072.39229, 21615892.41489},
    {22, 38, 126, 4211822.29461, 22236468.79902},       {22, 47, 131.25, 5209796.73065, 22671125.83511},
    {22, 56, 131.9, 6212468.77608, 22680913.12212},     {23, 65, 135.5, 7211558.01019, 23523587.96322},
    {23, 74, 136, 8215724.72795, 23530778.33642},       {23, 83, 135, 9220305.97922, 23500000.00000},
    {24, 41.5, 138.5, 4599202.65014, 24291247.89225},   {24, 52.25, 139.25, 5792706.00208, 24380486.78267},
    {24, 69.75, 144, 7744072.39229, 24615892.41489},    {25, 38, 144, 4211822.29461, 25236468.79902},
    {25, 47, 149.25, 5209796.73065, 25671125.83511},    {25, 56, 149.9, 6212468.77608, 25680913.12212},
    {26, 65, 153.5, 7211558.01019, 26523587.96322},     {26, 74, 154, 8215724.72795, 26530778.33642},
    {26, 83, 153, 9220305.97922, 26500000.00000},       {27, 41.5, 156.5, 4599202.65014, 27291247.89225},
    {27, 52.25, 157.25, 5792706.00208, 27380486.78267}, {27, 69.75, 162, 7744072.39229, 27615892.41489},
    {28, 38, 162, 4211822.29461, 28236468.79902},       {28, 47, 167.25, 5209796.73065, 28671125.83511},
    {28, 56, 167.9, 6212468.77608, 28680913.12212},     {29, 65, 171.5, 7211558.01019, 29523587.96322},
    {29, 74, 172, 8215724.72795, 29530778.33642},       {29, 83, 171, 9220305.97922, 29500000.00000},
    {30, 41.5, 174.5, 4599202.65014, 30291247.89225},   {30, 52.25, 175.25, 5792706.00208, 30380486.78267},
    {30, 69.75, 180, 7744072.39229, 30615892.41489},    {31, 38, 180, 4211822.29461, 31236468.79902},
    {31, 47, -174.75, 5209796.73065, 31671125.83511},   {31, 56, -174.1, 6212468.77608, 31680913.12212},
    {32, 65, -170.5, 7211558.01019, 32523587.96322},    {32, 74, -170, 8215724.72795, 32530778.33642},
    {32, 83, -171, 9220305.97922, 32500000.00000},
};

TEST(GaussKruger, AgreesWithProjInEveryPulkovoZone) {
    // The failure text names zone and point, since the loop runs through the whole table inside
    // one test.
    for (const ReferencePoint& p : kPulkovoZones) {
        double x = 0.0, y = 0.0;
        gaussKrugerForward(p.zone, p.latitude, p.longitude, x, y);
        EXPECT_NEAR(x, p.northing, kMillimetre)
            << "zone " << p.zone << " at " << p.latitude << ", " << p.longitude;
        EXPECT_NEAR(y, p.easting, kMillimetre)
            << "zone " << p.zone << " at " << p.latitude << ", " << p.longitude;

        // Inside its own strip the point gives the same figures with the zone left to the longitude.
        if (gaussKrugerZone(p.longitude) == p.zone) {
            double autoX = 0.0, autoY = 0.0;
            gaussKrugerForward(-1, p.latitude, p.longitude, autoX, autoY);
            // Exact equality is fair here, because both calls work with the same zone and the same
            // point.
            EXPECT_EQ(autoX, x);
            EXPECT_EQ(autoY, y);
        }
    }
}

TEST(GaussKruger, SouthernHemisphereHasNegativeNorthing) {
    // echo "-45 40" | cs2cs -f %.5f EPSG:4284 EPSG:28407
    double x = 0.0, y = 0.0;
    // The point is one degree east of the meridian at 39°, hence an easting of about 78.8 km above
    // 7,500,000. The northing counts down from zero at the equator, with no false northing added.
    gaussKrugerForward(7, -45.0, 40.0, x, y);
    EXPECT_NEAR(x, -4985518.86135, kMillimetre);
    EXPECT_NEAR(y, 7578848.15780, kMillimetre);
}

} // namespace
