/*
 * Projects latitude and longitude to plane metres with a power series in the longitude offset from
 * a zone's central meridian, and formats the result as text. gaussKrugerReadout converts world
 * units to degrees and calls gaussKrugerForward, which adds the series terms to the arc length
 * from meridianArc. Both take the zone from gaussKrugerZone when none is given.
 */
#include "gis/core/gausskruger.h"

#include <cmath>
#include <cstdio>

#include "gis/core/mercator.h"

namespace pelta::gis {

namespace {

constexpr double kRadiansPerDegree = 0.017453292519943295;

// Meridian arc length from the equator on the Krasovsky ellipsoid, metres, for
// a latitude in radians. 6367558.49687 is a/(1+n)·(1 + n²/4 + n⁴/64).
double meridianArc(double phi) {
    return 6367558.49687 * phi - 16036.48027 * std::sin(2.0 * phi) + 16.828067 * std::sin(4.0 * phi) -
           0.021975 * std::sin(6.0 * phi);
}

} // namespace

int gaussKrugerZone(double longitude) {
    if (!std::isfinite(longitude))
        return 1; // no zone to find; the projection of such a point is NaN anyway
    // fmod keeps the sign of its input, hence the shift below: -170 becomes 190, which falls in
    // zone 32.
    double east = std::fmod(longitude, 360.0);
    if (east < 0.0)
        east += 360.0;
    int zone = static_cast<int>(east / 6.0) + 1;
    return zone > 60 ? 60 : zone; // east rounds up to 360.0 only for tiny negative input
}

void gaussKrugerForward(int zone, double latitude, double longitude, double& x, double& y) {
    if (zone < 0)
        zone = gaussKrugerZone(longitude);

    const double a = kKrasovskyA;
    const double b = kKrasovskyB;
    const double e2 = (a * a - b * b) / (a * a);
    const double second_e2 = (a * a - b * b) / (b * b);

    double delta = longitude - (6.0 * zone - 3.0);
    // Brings the offset into [-180, 180). Longitude -2 in zone 60 (central meridian 357) starts as
    // -359 and becomes 1.
    if (delta >= 180.0 || delta < -180.0)
        delta -= 360.0 * std::floor((delta + 180.0) / 360.0);

    const double phi = latitude * kRadiansPerDegree;
    const double l = delta * kRadiansPerDegree;

    const double sin_phi = std::sin(phi);
    const double cos_phi = std::cos(phi);
    const double cos3 = cos_phi * cos_phi * cos_phi;
    const double cos5 = cos3 * cos_phi * cos_phi;
    const double n = a / std::sqrt(1.0 - e2 * sin_phi * sin_phi);
    const double tan_phi = std::tan(phi);
    const double t2 = tan_phi * tan_phi;
    const double eta2 = second_e2 * cos_phi * cos_phi;

    const double l2 = l * l;
    const double l3 = l2 * l;
    const double l4 = l2 * l2;
    const double l5 = l4 * l;
    const double l6 = l4 * l2;

    // Only even powers of l appear in x, so it is the same on both sides of the central meridian;
    // y has odd powers and changes sign before the false easting is added.
    x = meridianArc(phi) + n * sin_phi * cos_phi * l2 / 2.0 +
        n * sin_phi * cos3 * (5.0 - t2 + 9.0 * eta2 + 4.0 * eta2 * eta2) * l4 / 24.0 +
        n * sin_phi * cos5 * (61.0 - 58.0 * t2 + t2 * t2) * l6 / 720.0;
    y = n * cos_phi * l + n * cos3 * (1.0 - t2 + eta2) * l3 / 6.0 +
        n * cos5 * (5.0 - 18.0 * t2 + t2 * t2 + 14.0 * eta2 - 58.0 * t2 * eta2) * l5 / 120.0 +
        zone * 1000000.0 + 500000.0;
}

std::string gaussKrugerReadout(double worldX, double worldY) {
    const double longitude = worldX * 1e-7;
    const double latitude = mercatorLatitude(-worldY * 1e-7);
    double x = 0.0, y = 0.0;
    // Zone -1 makes the projection choose the zone from this same longitude, so the easting's
    // prefix agrees with the zone number printed below.
    gaussKrugerForward(-1, latitude, longitude, x, y);
    char text[96];
    std::snprintf(text, sizeof text, "X=%lld Y=%lld (зона %d)", std::llround(x), std::llround(y),
                  gaussKrugerZone(longitude));
    return text;
}

} // namespace pelta::gis
