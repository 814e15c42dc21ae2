#pragma once
// What any window of pelta asks the active scheme view to show: one element
// of a table by its key, a world point, or what a find request names. The
// view brings it into view and makes it current; then the next window of the
// MDI area becomes active.

#include <string>

#include "app/shell/schemelocate.h"

namespace pelta::app {

class SchemeLocator {
public:
    virtual ~SchemeLocator() = default;
    virtual void showElement(const std::string& table, long key) = 0;
    virtual void showPoint(double x, double y) = 0;
    virtual void findElement(const SchemeFindRequest& request) = 0;
};

} // namespace pelta::app
