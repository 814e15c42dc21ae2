// What a table window opened over the scheme asks of the view: an element
// of a table by key, a point, an element named by its key texts, and the
// scheme's window brought forward.
#include <QMdiArea>
#include <QMdiSubWindow>

#include "app/gui/schemeview/peltaview.h"

namespace pelta::app {

void CPeltaView::showTableElement(const std::string& table, long nomer) {
    ShowElement(table, nomer);
    activateSchemeWindow();
}

void CPeltaView::showSchemePoint(double x, double y) {
    ensurePointVisible(x, y);
    activateSchemeWindow();
}

void CPeltaView::showKeyedElement(const results::SchemeKeyRecord& keys) {
    activateSchemeWindow();
    locate(SchemeFindRequest{keys});
}

void CPeltaView::activateSchemeWindow() {
    if (QMdiSubWindow* sub = ownSubWindow()) {
        if (QMdiArea* area = sub->mdiArea())
            area->setActiveSubWindow(sub);
        return;
    }
    activateWindow();
}

} // namespace pelta::app
