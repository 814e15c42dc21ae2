/*
 * Answers a scheme view's registry questions and brings registry pages forward, working through
 * the main frame that holds the view. The frame is looked up again on each call, so a view whose
 * window is not a `MainFrame` gets empty, null or false answers. The frame has two registry
 * sheets: `registrySheet(false)` goes with `registryBar`, and `registrySheet(true)` with
 * `registryPageBar`. The calls that show a page choose between them, open the bar and tab, then
 * ask the page to select the entry.
 */
#include "app/gui/schemeregistryservices.h"

#include <QMetaObject>
#include <QTabWidget>
#include <cmath>

#include "app/gui/dockingbar.h"
#include "app/gui/mainframe.h"
#include "app/gui/peltaview.h"
#include "model/networkgraph.h"
#include "operation/gui/trunklinespage.h"
#include "operation/gui/trunksectionspage.h"
#include "operation/networkregistry.h"
#include "platform/fs/folders.h"

namespace pelta::app {

namespace {

// Must match the order in which `createRegistrySheet` adds its tabs.
constexpr int kDistributionTab = 2;
// The method a distribution-networks page offers to select the network of a node.
constexpr const char* kHighlightMethod = "highlightNetworkOfNode(QString,QString)";

class FrameRegistryServices : public SchemeRegistryServices {
public:
    explicit FrameRegistryServices(CPeltaView& view) : view_(view) {}

    std::string psPath() override {
        MainFrame* f = frame();
        return f ? f->networkRegistry().databasePath() : std::string();
    }
    std::string accountsPath() override {
        MainFrame* f = frame();
        if (!f)
            return {};
        // The file name is matched without regard to case; an empty path comes back when the
        // program folder has no such file, and `showTable` refuses an empty path.
        const auto found = fs::findNoCase(f->programFolder(), "PS2.mdb");
        return found ? found->string() : std::string();
    }
    const operation::TrunkRegistryEntry* trunkLineOf(model::ElementRecord& node) override {
        MainFrame* f = frame();
        return f ? f->networkRegistry().findTrunkLineOfElement(&node) : nullptr;
    }
    const operation::TrunkRegistryEntry* trunkSectionOf(model::ElementRecord& node) override {
        MainFrame* f = frame();
        return f ? f->networkRegistry().findTrunkSectionOfElement(&node) : nullptr;
    }
    const operation::TrunkRegistryEntry* trunkSectionByNumber(int number) override {
        MainFrame* f = frame();
        return f ? f->networkRegistry().findFirstSectionOfTrunkLine(number) : nullptr;
    }
    const operation::DistributionSectionEntry* distributionNetworkOf(model::CNetworkGraph& graph,
                                                                     model::ElementRecord& node) override {
        MainFrame* f = frame();
        if (!f)
            return nullptr;
        // Matches by place, not by identity: a node belongs to a network when it lies within 10
        // units of the network's connection node. An offset of (6, 8) gives exactly 10 and
        // matches, while (7, 8) gives about 10.6 and doesn't. The first network in iteration order
        // wins, even if a later one is nearer. Networks whose connection node isn't in this graph
        // are passed over.
        for (const auto& [key, network] : f->networkRegistry().distributionSections()) {
            model::ElementRecord* connection = graph.FindByNameAll(network.connectionNode);
            if (connection && std::hypot(connection->position.x - node.position.x,
                                         connection->position.y - node.position.y) <= 10.0)
                return &network;
        }
        return nullptr;
    }
    const operation::DistributionSectionEntry* distributionNetwork(int key) override {
        MainFrame* f = frame();
        return f ? f->networkRegistry().findDistributionSection(key) : nullptr;
    }
    void reloadDistributionNetworks() override {
        if (MainFrame* f = frame())
            f->networkRegistry().loadDistributionSections();
    }
    void refreshPages() override {
        MainFrame* f = frame();
        if (!f)
            return;
        // Both sheets show the same registry, so both are refreshed, whichever bar is visible.
        for (bool floating : {false, true}) {
            const RegistrySheet& sheet = f->registrySheet(floating);
            if (sheet.lines)
                sheet.lines->Refresh();
            if (sheet.sections)
                sheet.sections->Refresh();
        }
    }
    bool showTrunkLine(const operation::TrunkRegistryEntry& line) override {
        MainFrame* f = frame();
        // Lines are always shown on the second sheet, unlike sections, which follow the bar that
        // is visible.
        if (!f || !f->registrySheet(true).lines)
            return false;
        f->showRegistryPage(0);
        f->registrySheet(true).lines->SelectLine(line);
        return true;
    }
    bool showTrunkSection(const operation::TrunkRegistryEntry& section) override {
        MainFrame* f = frame();
        if (!f)
            return false;
        // The sheet is chosen by the state of the second bar before anything is shown: if it is
        // visible the section is selected there, otherwise on the first sheet.
        const bool second = f->registryPageBar() && f->registryPageBar()->isVisible();
        const RegistrySheet& sheet = f->registrySheet(second);
        if (!sheet.sections)
            return false;
        if (second) {
            f->showRegistryPage(1);
        } else {
            if (f->registryBar())
                f->registryBar()->show();
            sheet.sheet->setTabVisible(1, true);
            sheet.sheet->setCurrentIndex(0);
        }
        sheet.sections->SelectSection(section);
        return true;
    }
    bool distributionPageExists(QString* reason) override {
        return distributionPage(false, reason) != nullptr;
    }
    bool showDistributionNetwork(model::ElementRecord& node, bool secondBar, QString* reason) override {
        // The page is checked before any bar or tab changes, so a refusal leaves the frame as it
        // was and the caller has its reason.
        QWidget* page = distributionPage(secondBar, reason);
        MainFrame* f = frame();
        if (!page || !f)
            return false;
        if (secondBar) {
            f->showRegistryPage(kDistributionTab);
        } else {
            // With the second bar hidden, `secondBarShown` turns false, and a later
            // `showTrunkSection` goes to the first sheet too.
            if (f->registryPageBar())
                f->registryPageBar()->hide();
            if (f->registryBar())
                f->registryBar()->show();
            QTabWidget* sheet = f->registrySheet(false).sheet;
            sheet->setTabVisible(kDistributionTab, true);
            sheet->setCurrentIndex(kDistributionTab);
        }
        // Called by name because the page is known here only as a QWidget. The name and the two
        // QString arguments must agree with `kHighlightMethod`, which `distributionPage` has
        // already looked for. The result says whether the call could be made, not whether a
        // network was found.
        return QMetaObject::invokeMethod(page, "highlightNetworkOfNode",
                                         Q_ARG(QString, QString::fromStdString(node.key.kod)),
                                         Q_ARG(QString, QString::fromStdString(node.key.uzel)));
    }
    bool secondBarShown() override {
        MainFrame* f = frame();
        return f && f->registryPageBar() && f->registryPageBar()->isVisible();
    }
    int showCard(const std::string& database, const std::string& table, const dao::SqlText& query,
                 const std::string&) override {
        // The answer is 1 when the table window opened and 2 when it didn't; the last argument
        // plays no part.
        return showTable(database, table, query) ? 1 : 2;
    }
    bool showTable(const std::string& database, const std::string& table,
                   const dao::SqlText& query) override {
        return !database.empty() &&
               view_.OpenDatabaseTableWindow(database, table, inlineSql(query)) != nullptr;
    }

private:
    MainFrame* frame() { return qobject_cast<MainFrame*>(view_.window()); }
    QWidget* distributionPage(bool floating, QString* reason) {
        MainFrame* f = frame();
        QTabWidget* sheet = f ? f->registrySheet(floating).sheet : nullptr;
        QWidget* page =
            sheet && sheet->count() > kDistributionTab ? sheet->widget(kDistributionTab) : nullptr;
        // `indexOfMethod` needs the normalized signature, without spaces or a return type. The
        // plain list that `createRegistrySheet` puts on this tab has no such method, so it is
        // refused like a missing page.
        if (page && page->metaObject()->indexOfMethod(kHighlightMethod) >= 0)
            return page;
        // `reason` may be null, and it is written only on refusal.
        if (reason)
            *reason = QStringLiteral("страница распредсетей реестра ещё не входит в программу");
        return nullptr;
    }

    CPeltaView& view_;
};

} // namespace

// The services keep a reference to the view, so the view must outlive them.
std::unique_ptr<SchemeRegistryServices> makeFrameRegistryServices(CPeltaView& view) {
    return std::make_unique<FrameRegistryServices>(view);
}

} // namespace pelta::app
