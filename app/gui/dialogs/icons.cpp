/*
 * Turns a command name into the path of an SVG in the program's resources.
 */
#include "app/gui/dialogs/icons.h"

#include <QString>

namespace pelta::app {

QIcon commandIcon(std::string_view name) {
    if (name.empty())
        return {};
    // The size goes along, as a string_view need not end in a zero.
    return QIcon(QStringLiteral(":/icons/") + QString::fromUtf8(name.data(), static_cast<int>(name.size())) +
                 QStringLiteral(".svg"));
}

QIcon programIcon() {
    return QIcon(QStringLiteral(":/icons/pelta.svg"));
}

} // namespace pelta::app
