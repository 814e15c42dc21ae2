#pragma once
// Doubles the engine stores are cut to 7 significant digits: printed with
// "%.7g" and read back, in the C locale whatever the user's locale is.

namespace pelta::engine {

double roundToSevenDigits(double value);

} // namespace pelta::engine
