#pragma once
// The library's rounding of a value to an integer.

namespace pelta::dialogs {

// The nearest integer, halves rounded away from zero: 2.5 gives 3, -2.5 gives
// -3, 2.4 gives 2. The value is truncated towards zero first and moved by one
// when the cut-off part is half or more, so the result is exact for every
// value an int holds.
int roundHalfAway(double value);

} // namespace pelta::dialogs
