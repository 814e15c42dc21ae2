#pragma once
// The fonts the profile keeps (Windows font descriptions) as Qt fonts and
// back, for every window that shows or stores one.

#include <QFont>

#include "dbaccess/fontprofile.h"

namespace pelta::results {

// A description of the profile's fonts as a QFont; "Arial" and "MS Sans Serif" become Liberation Sans.
QFont toQFont(const dbaccess::FontDescription& font);
dbaccess::FontDescription toFontDescription(const QFont& font);

} // namespace pelta::results
