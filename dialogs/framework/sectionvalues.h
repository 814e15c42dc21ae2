#pragma once
// The values of a pipe section that the roughness calculator works with,
// handed from the page that opens the roughness picker: length in m, inner
// diameter in mm, the sum of the local resistance coefficients and the share
// of local losses in the friction losses. All 0 when the opener hands none.

namespace pelta::dialogs {

struct SectionValues {
    double length = 0;
    double diameter = 0;
    double localSum = 0;
    double localShare = 0;
};

} // namespace pelta::dialogs
