#pragma once
// The pictures of pelta's resources (drawn as SVG): one icon per command.

#include <QIcon>
#include <string_view>

namespace pelta::app {

// The icon ":/icons/<name>.svg"; a null icon for an empty name.
QIcon commandIcon(std::string_view name);
// The program's own icon.
QIcon programIcon();

} // namespace pelta::app
