#pragma once
// What a table window asks of the scheme view that opened it.

#include <QtPlugin>

#include <string>

#include "results/tablecommands.h"

namespace pelta::results {

class TableWindowOwner {
public:
    virtual ~TableWindowOwner() = default;
    // Shows the element of `table` whose key is `nomer`.
    virtual void showTableElement(const std::string& table, long nomer) = 0;
    // Shows the point (scheme units).
    virtual void showSchemePoint(double x, double y) = 0;
    // Shows the element the key record names.
    virtual void showKeyedElement(const SchemeKeyRecord& keys) = 0;
    // Brings the scheme's window to the front.
    virtual void activateSchemeWindow() = 0;
};

} // namespace pelta::results

#define PeltaTableWindowOwner_iid "pelta.results.TableWindowOwner/1"
Q_DECLARE_INTERFACE(pelta::results::TableWindowOwner, PeltaTableWindowOwner_iid)
