#pragma once
// Forward Gauss–Krüger projection on the Krasovsky ellipsoid
// (a = 6378245 m, f = 1/298.3), six-degree zones, scale 1 on the central meridian.

#include <string>

namespace pelta::gis {

// Semi-major and semi-minor axes of the Krasovsky ellipsoid, in metres.
inline constexpr double kKrasovskyA = 6378245.0;
inline constexpr double kKrasovskyB = kKrasovskyA * 0.9966476701307408;

// The zone whose six-degree strip holds `longitude` (degrees, any turn):
// 1 for [0°, 6°), 7 for [36°, 42°), 32 for [186°, 192°) = [-174°, -168°), up to 60;
// 1 for a longitude that is not a finite number.
int gaussKrugerZone(double longitude);

// Projects `latitude` and `longitude` (degrees) into zone `zone` (central meridian
// 6 × zone − 3). A negative zone is replaced by gaussKrugerZone(longitude).
// `x` receives the northing and `y` the easting in metres; the easting carries the
// false easting zone × 1000000 + 500000. The longitude difference to the central
// meridian is taken within one turn, so zones across 180° work. No failure path.
void gaussKrugerForward(int zone, double latitude, double longitude, double& x, double& y);

// The status-bar readout of a point in geographic units (longitude × 1e7 as
// x, the negated Mercator ordinate in degrees × 1e7 as y): "X=<northing>
// Y=<easting> (зона <n>)", whole metres in the zone of the longitude.
std::string gaussKrugerReadout(double worldX, double worldY);

} // namespace pelta::gis
