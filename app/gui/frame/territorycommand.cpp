/*
 * Opens the 3-D view of a scheme's network and connects it to the main window. The 3-D window asks
 * a callback for its network and reports back through a host object, which writes to the status
 * panes and the protocol and finds the scheme window for a clicked node. For such a click
 * activateViewFor has to run before showNode, because it leaves the window it found in `shown_`
 * and showNode works on that one. The host keeps guarded pointers, since the frame, the area, the
 * document or a scheme window may be gone when the 3-D view calls.
 */
#include "app/gui/frame/territorycommand.h"

#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

#include "app/gui/frame/mainframe.h"
#include "app/gui/schemeview/peltaview.h"
#include "app/gui/schemeview/schemedocument.h"
#include "app/runs/protocolbar.h"
#include "model/networkgraph.h"
#include "model/schememodel.h"
#include "view/terrain3d/gui/glwindow.h"

namespace pelta::app {

namespace {

// Keys have an order but no equality here: two keys are the same when neither is less than the
// other.
bool sameKey(const model::NodeKey& a, const model::NodeKey& b) {
    return !model::nodeKeyLess(a, b) && !model::nodeKeyLess(b, a);
}

// The status panes and the protocol of the main frame, and the scheme
// windows of the document for a clicked node.
class TerritoryHostOfFrame : public terrain3d::GlViewHost {
public:
    TerritoryHostOfFrame(MainFrame& frame, QMdiArea& area, SchemeDocument& document)
        : frame_(&frame), area_(&area), document_(&document) {}

    void setPaneText(int index, const QString& text) override {
        if (frame_)
            frame_->pane(index)->setText(text);
    }

    bool activateViewFor(const model::NodeKey& subnet) override {
        // Cleared first, so that after a failed look-up showNode does nothing instead of moving
        // the window of an earlier click.
        shown_ = nullptr;
        if (!area_ || !document_)
            return false;
        if (document_->activateViewFor(subnet))
            return false; // the document's own look-up names no window to show the node in
        // A key with both parts empty stands for the whole network and matches a window without a
        // current subnet. If either part is filled, the window's current subnet must have the same
        // key.
        const bool whole = subnet.kod.empty() && subnet.uzel.empty();
        for (QMdiSubWindow* window : area_->subWindowList()) {
            auto* view = qobject_cast<CPeltaView*>(window->widget());
            if (!view || &view->document() != document_ || !view->model())
                continue;
            const model::ElementRecord* shownSubnet = view->model()->currentSubnet;
            if (whole ? shownSubnet == nullptr : shownSubnet && sameKey(shownSubnet->key, subnet)) {
                area_->setActiveSubWindow(window);
                shown_ = view;
                return true;
            }
        }
        return false;
    }

    void showNode(double x, double y, const model::NodeKey& node) override {
        if (!shown_ || !shown_->model() || !shown_->model()->graph)
            return;
        // The record is looked up in the graph of the window found, because SetCurrentNode needs a
        // record of that window's own network. A node unknown there leaves the view as it is.
        model::ElementRecord* record = shown_->model()->graph->FindNode(node);
        if (!record)
            return;
        shown_->ensurePointVisible(x, y);
        shown_->SetCurrentNode(record);
    }

    void protocol(const QString& line) override {
        if (frame_ && frame_->protocolView())
            frame_->protocolView()->showLine(line);
    }

private:
    QPointer<MainFrame> frame_;
    QPointer<QMdiArea> area_;
    QPointer<SchemeDocument> document_;
    QPointer<CPeltaView> shown_;
};

} // namespace

QMdiSubWindow* openTerritoryView(MainFrame& frame, QMdiArea& area, CPeltaView& owner) {
    SchemeDocument& document = owner.document();
    model::CSchemeModel* network = owner.model();
    // Tested before the document is touched, so a null return leaves its handed model and graph
    // unchanged.
    if (!network || !network->graph)
        return nullptr;
    document.document().handedModel = network;
    document.document().handedGraph = network->graph;
    QPointer<SchemeDocument> source(&document);
    QPointer<CPeltaView> shown(&owner);
    // The network of the scheme window it was opened from, or the document's when that window has closed.
    QMdiSubWindow* window = terrain3d::openGlWindow(
        area,
        [source, shown]() -> model::CSchemeModel* {
            // As long as the owner window lives its answer counts, even a null one; the document's
            // network is used after that window has been destroyed.
            if (shown)
                return shown->model();
            return source ? source->model() : nullptr;
        },
        std::make_unique<TerritoryHostOfFrame>(frame, area, document));
    terrain3d::CGlView* view = terrain3d::glViewOf(window);
    // A network read afresh replaces the scene; a document gone takes the window with it.
    QObject::connect(&document, &SchemeDocument::networkLoaded, view, &terrain3d::CGlView::ModelReplaced);
    QObject::connect(&document, &QObject::destroyed, window, &QMdiSubWindow::close);
    return window;
}

} // namespace pelta::app
