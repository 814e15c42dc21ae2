#pragma once
// Spherical Mercator in degrees, as the web map tiles use it: the ordinate of a
// latitude is ln(tan(φ/2 + 45°)) expressed in degrees, so ±180 is the edge of
// the tile square (latitude ±85.0511287798°).

namespace pelta::gis {

// Mercator ordinate, in degrees, of `latitude` in degrees.
double mercatorOrdinate(double latitude);

// Inverse of mercatorOrdinate: latitude in degrees of an ordinate in degrees.
double mercatorLatitude(double ordinate);

} // namespace pelta::gis
