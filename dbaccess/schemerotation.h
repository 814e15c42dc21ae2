#pragma once
// The rotation of one open scheme: positions read from tables are turned by it,
// positions written back are turned back. Each scheme view keeps its own and
// hands it to the table readers and to MapShape; the default one is off.

#include "gis/core/point3.h"

namespace pelta::dbaccess {

using MapPoint = gis::Point3;

// A rectangle in whole scheme units (left <= right, top <= bottom when normalised).
struct SchemeRect {
    long left = 0;
    long top = 0;
    long right = 0;
    long bottom = 0;
    bool operator==(const SchemeRect&) const = default;
};

class SchemeRotation {
public:
    // Rotation off (angle 0, centre at the origin).
    SchemeRotation() = default;
    SchemeRotation(double centreX, double centreY, double angle) {
        setSchemeRotation(centreX, centreY, angle);
    }

    // Stores the centre and the angle (radians; 0 turns the rotation off) with
    // its cosine and sine.
    void setSchemeRotation(double centreX, double centreY, double angle);

    bool isOn() const { return angle_ != 0.0; }
    double angle() const { return angle_; }
    double centreX() const { return centreX_; }
    double centreY() const { return centreY_; }

    // Turns a point about the centre by the angle; the third value becomes 0.
    // Off: the point comes back unchanged, third value included.
    MapPoint rotatePoint(double x, double y, double third = 0.0) const;
    // The inverse of rotatePoint.
    MapPoint unrotatePoint(double x, double y, double third = 0.0) const;
    // Off: unchanged. On: the bounding rectangle of the four turned corners,
    // each coordinate truncated toward zero.
    SchemeRect rotateRect(long left, long top, long right, long bottom) const;

private:
    double centreX_ = 0.0;
    double centreY_ = 0.0;
    double angle_ = 0.0;
    double cos_ = 1.0;
    double sin_ = 0.0;
};

} // namespace pelta::dbaccess
