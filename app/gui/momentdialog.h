#pragma once
// The date and time of day the user gives for a moment of the measured
// values (in place of the time dialog until it is built): local time.

#include <QWidget>
#include <cstdint>
#include <optional>

namespace pelta::app {

// Seconds since 1970; none when cancelled. The dialog starts an hour back.
std::optional<std::int64_t> askMoment(QWidget* parent);

} // namespace pelta::app
