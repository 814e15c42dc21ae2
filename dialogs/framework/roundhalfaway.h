#pragma once
// The library's rounding of a value to an integer: halves away from zero
// (2.5 gives 3, -2.5 gives -3), as the platform's text numbers round.

#include "platform/text/numtext.h"

namespace pelta::dialogs {

using text::roundHalfAway;

} // namespace pelta::dialogs
