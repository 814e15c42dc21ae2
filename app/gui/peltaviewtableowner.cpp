// What a table window opened over the scheme asks of the view: an element
// of a table by key, a point, an element named by its key texts, and the
// scheme's window brought forward.
#include <QMdiArea>
#include <QMdiSubWindow>

#include "app/gui/peltaview.h"
#include "app/gui/schemedocument.h"
#include "dbaccess/dbfile.h"
#include "model/networkgraph.h"
#include "model/schememodel.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/dao/sqltext.h"

namespace pelta::app {

namespace {

// The row's text of `field`, trailing blanks cut; empty when the table has no such field.
std::string rowText(const dao::Recordset& row, std::string_view field) {
    const int index = row.fieldIndex(field);
    if (index < 0 || row.value(index).isNullish())
        return {};
    std::string text = row.value(index).toText();
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

double rowNumber(const dao::Recordset& row, std::string_view field) {
    const int index = row.fieldIndex(field);
    return index < 0 || row.value(index).isNullish() ? 0.0 : row.value(index).toDouble();
}

// A node as a row names it: the key itself (a blank kind tried as supply
// first), then the same code and name with a blank kind.
model::ElementRecord* findRowNode(model::CNetworkGraph& graph, const std::string& kod,
                                  const std::string& uzel, std::string pr) {
    if (pr.empty() || pr == " ")
        pr = "П";
    if (model::ElementRecord* node = graph.FindNodeAnyPipe(model::makeNodeKey(kod, uzel, pr)))
        return node;
    return graph.FindNodeAnyPipe(model::makeNodeKey(kod, uzel, model::kCommonPipe));
}

// Opens the row of `table` whose nomer is `nomer`; false when the table or the row is missing.
bool openRow(dao::Recordset& row, const std::string& table, long nomer) {
    try {
        row.open(dao::SqlText("SELECT * FROM ")
                     .table(table)
                     .sql(" WHERE ")
                     .field("nomer")
                     .sql(" = ")
                     .value(static_cast<std::int64_t>(nomer)),
                 dao::RecordsetType::Snapshot);
        return !row.isEOF();
    } catch (const dao::DaoException&) {
        return false;
    }
}

// The element of `table` whose key is `nomer`, shown and made current; an
// element of another inner scheme has that scheme shown first.
void showTableRow(CPeltaView& view, const std::string& table, long nomer) {
    model::CSchemeModel* network = view.document().model();
    if (!network || !network->schemeDb || !network->schemeDb->GetDatabase())
        return;
    dao::Database& database = *network->schemeDb->GetDatabase();
    auto row = std::make_unique<dao::Recordset>(database);
    if (!openRow(*row, table, nomer))
        return;
    // An element of another inner scheme: that scheme is shown first.
    const model::NodeKey owner =
        model::makeNodeKey(rowText(*row, "kod_p"), rowText(*row, "uzel_p"), rowText(*row, "pr_p"));
    const model::ElementRecord* shownComposite = view.shownComposite();
    if (!owner.kod.empty() || shownComposite) {
        const bool same = shownComposite && shownComposite->key.kod == owner.kod &&
                          shownComposite->key.uzel == owner.uzel && shownComposite->key.kind == owner.kind;
        if (!same) {
            row.reset();
            model::ElementRecord* composite =
                owner.kod.empty() || !network->graph ? nullptr : network->graph->FindNodeAnyPipe(owner);
            if (composite)
                view.ShowScheme(composite);
            else
                view.ReturnToNetwork();
            row = std::make_unique<dao::Recordset>(database);
            if (!openRow(*row, table, nomer))
                return;
        }
    }
    model::CNetworkGraph* shown = view.graph();
    if (table == "Здание") {
        view.ensurePointVisible((rowNumber(*row, "x1") + rowNumber(*row, "x2")) / 2.0,
                                -(rowNumber(*row, "y1") + rowNumber(*row, "y2")) / 2.0);
    } else if (shown && !rowText(*row, "uzel").empty()) {
        if (model::ElementRecord* node =
                findRowNode(*shown, rowText(*row, "kod"), rowText(*row, "uzel"), rowText(*row, "pr"))) {
            view.ensurePointVisible(node->position.x, node->position.y);
            view.SetCurrentNode(node);
        }
    } else if (shown) {
        model::ElementRecord* a =
            findRowNode(*shown, rowText(*row, "kod1"), rowText(*row, "uzel1"), rowText(*row, "pr1"));
        model::ElementRecord* b =
            findRowNode(*shown, rowText(*row, "kod2"), rowText(*row, "uzel2"), rowText(*row, "pr2"));
        if (a && b) {
            const model::LinkRef link = model::CNetworkGraph::findLink(a, b);
            view.ensurePointVisible((a->position.x + b->position.x) / 2.0,
                                    (a->position.y + b->position.y) / 2.0);
            if (link)
                view.SetCurrentLink(link.link);
        }
    }
    row.reset();
    view.Redraw(true);
}

// The link between two nodes brought into view and made current.
void goToLinkBetween(CPeltaView& view, const model::NodeKey& first, const model::NodeKey& second) {
    model::CNetworkGraph* shown = view.graph();
    if (!shown)
        return;
    model::ElementRecord* a = shown->FindNodeAnyPipe(first);
    model::ElementRecord* b = shown->FindNodeAnyPipe(second);
    if (!a || !b)
        return;
    const model::LinkRef link = model::CNetworkGraph::findLink(a, b);
    view.ensurePointVisible((a->position.x + b->position.x) / 2.0, (a->position.y + b->position.y) / 2.0);
    if (link)
        view.SetCurrentLink(link.link);
}

// The link (uzel1 first), else the node, else the named node of a key record.
void findKeyedElement(CPeltaView& view, const results::SchemeKeyRecord& keys) {
    model::CNetworkGraph* shown = view.graph();
    if (!shown)
        return;
    // An empty kind is a common node here, one blank a supply node.
    auto kindOf = [](const std::string& pr, const char* blank) {
        return pr.empty() ? std::string(" ") : pr == " " ? std::string(blank) : pr;
    };
    if (!keys[7].empty()) {
        goToLinkBetween(view, model::makeNodeKey(keys[6], keys[7], kindOf(keys[8], " ")),
                        model::makeNodeKey(keys[9], keys[10], kindOf(keys[11], " ")));
    } else if (!keys[4].empty()) {
        model::ElementRecord* node =
            shown->FindNodeAnyPipe(model::makeNodeKey(keys[3], keys[4], kindOf(keys[5], "П")));
        if (!node)
            node = shown->FindNodeAnyPipe(model::makeNodeKey(keys[3], keys[4], model::kCommonPipe));
        if (!node)
            return;
        view.ensurePointVisible(node->position.x, node->position.y);
        view.SetCurrentNode(node);
    } else {
        model::ElementRecord* node = nullptr;
        for (int name = 12; name < 15 && !node; ++name)
            if (!keys[name].empty())
                node = shown->FindByNameAll(keys[name]);
        if (node)
            view.ensurePointVisible(node->position.x, node->position.y);
    }
}

} // namespace

void CPeltaView::showTableElement(const std::string& table, long nomer) {
    showTableRow(*this, table, nomer);
    activateSchemeWindow();
}

void CPeltaView::showSchemePoint(double x, double y) {
    ensurePointVisible(x, y);
    activateSchemeWindow();
}

void CPeltaView::showKeyedElement(const results::SchemeKeyRecord& keys) {
    activateSchemeWindow();
    findKeyedElement(*this, keys);
}

void CPeltaView::activateSchemeWindow() {
    for (QWidget* up = parentWidget(); up; up = up->parentWidget())
        if (auto* sub = qobject_cast<QMdiSubWindow*>(up)) {
            if (QMdiArea* area = sub->mdiArea())
                area->setActiveSubWindow(sub);
            return;
        }
    activateWindow();
}

} // namespace pelta::app
