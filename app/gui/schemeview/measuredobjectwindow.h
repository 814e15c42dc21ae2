#pragma once
// The window of a measured object, opened by the scheme view's tool 12797.
// The program installs it (the window sits above this library); without one
// the tool says the window is missing.

#include <QWidget>
#include <functional>
#include <string>

namespace pelta::dao {
class Database;
}

namespace pelta::app {

// Opens the window modally for record `key` of `table` of the scheme database.
using MeasuredObjectWindow =
    std::function<void(QWidget* parent, dao::Database& scheme, const std::string& table, long key)>;
void setMeasuredObjectWindow(MeasuredObjectWindow window);
const MeasuredObjectWindow& measuredObjectWindow();

} // namespace pelta::app
