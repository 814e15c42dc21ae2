/*
 * Answers a scheme view's registry requests through the main window that holds the view. The
 * registry calls look that window up afresh from the view, so a view standing outside a MainFrame
 * gets empty strings, null pointers or false. Look-ups return entries owned by the frame's network
 * registry. The show calls choose between two sheets of the same pages, one in the registry bar
 * and one in the page bar, make the chosen place visible and then select the entry. The card calls
 * open database windows and translate the outcome into an end code, 1 for opened and 2 for not
 * opened, unless the frame's own card function supplies the code.
 */
#include "app/gui/frame/schemeregistryservices.h"

#include <QBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <cmath>

#include "app/gui/frame/dockingbar.h"
#include "app/gui/frame/mainframe.h"
#include "app/gui/schemeview/peltaview.h"
#include "model/networkgraph.h"
#include "operation/distributionnetworks.h"
#include "operation/gui/distributionnetworkspage.h"
#include "operation/gui/trunklinespage.h"
#include "operation/gui/trunksectionspage.h"
#include "operation/networkregistry.h"
#include "platform/fs/folders.h"

namespace pelta::app {

namespace {

// One index serves both showRegistryPage and the tab widget of the registry bar, so the
// distribution page has to stand at the same position in both places.
constexpr int kDistributionTab = 2;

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
        // The search fills this local copy, whose address would dangle after the return. Its code
        // is therefore looked up once more, and the caller gets the registry's own entry, or null
        // if the registry does not know the code.
        operation::DistributionSectionEntry found;
        if (!operation::findDistribNetOfNode(f->networkRegistry().distributionSections(), graph, &node,
                                             found))
            return nullptr;
        return f->networkRegistry().findDistributionSection(found.code);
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
        if (MainFrame* f = frame())
            f->refreshDirectoryPages();
    }
    bool showTrunkLine(const operation::TrunkRegistryEntry& line) override {
        MainFrame* f = frame();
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
        // A visible page bar means that the user works with the second sheet, so the section is
        // selected there; otherwise the sheet of the registry bar takes it and that bar is shown.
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
    // Asks about the sheet of the registry bar alone; a distribution page that exists just in the
    // page bar's sheet does not count.
    bool distributionPageExists(QString* reason) override {
        return distributionPage(false, reason) != nullptr;
    }
    bool showDistributionNetwork(model::ElementRecord& node, bool secondBar, QString* reason) override {
        // The page is asked for before the frame is tested: without a frame distributionPage also
        // returns null and fills `reason`, so the caller has a text to show for both failures.
        operation::CDistribNetsPage* page = distributionPage(secondBar, reason);
        MainFrame* f = frame();
        if (!page || !f)
            return false;
        if (secondBar) {
            f->showRegistryPage(kDistributionTab);
        } else {
            // With the page bar hidden, secondBarShown turns false and showTrunkSection also goes
            // to the registry bar's sheet from now on.
            if (f->registryPageBar())
                f->registryPageBar()->hide();
            if (f->registryBar())
                f->registryBar()->show();
            QTabWidget* sheet = f->registrySheet(false).sheet;
            sheet->setTabVisible(kDistributionTab, true);
            sheet->setCurrentIndex(kDistributionTab);
        }
        page->HighlightNetwork(&node);
        return true;
    }
    bool secondBarShown() override {
        MainFrame* f = frame();
        return f && f->registryPageBar() && f->registryPageBar()->isVisible();
    }
    // The program's card of the rows; without one (a frame alone), their table.
    int showCard(const std::string& database, const std::string& table, const dao::SqlText& query,
                 const std::string&) override {
        // The frame's card function, when one is set, decides the end code itself. An empty
        // database path ends with 2 before that function is called.
        if (MainFrame* f = frame(); f && f->databaseCard())
            return database.empty() ? 2 : f->databaseCard()(&view_, database, table, inlineSql(query));
        return showTable(database, table, query) ? 1 : 2;
    }
    int showCardWithTable(const std::string& database, const std::string& table, const dao::SqlText& query,
                          const std::string&, std::function<void()> onTable) override {
        // The card goes through the view's table window here, not through the frame's card
        // function, and the method returns while the card is still open.
        QWidget* card =
            database.empty() ? nullptr : view_.OpenDatabaseTableWindow(database, table, inlineSql(query));
        if (!card)
            return 2;
        // A card whose layout is no box layout, or a call with an empty `onTable`, gets no button
        // but still counts as shown.
        if (auto* box = qobject_cast<QBoxLayout*>(card->layout()); box && onTable) {
            auto* button = new QPushButton(QStringLiteral("Таблица"), card);
            button->setObjectName(QStringLiteral("cardTableButton"));
            auto* row = new QHBoxLayout;
            row->addStretch(1);
            row->addWidget(button);
            box->addLayout(row);
            // The card is the context object, so the connection ends with it. `onTable` runs long
            // after this call has returned and must not refer to the caller's local variables.
            QObject::connect(button, &QPushButton::clicked, card, std::move(onTable));
        }
        return 1;
    }
    bool showTable(const std::string& database, const std::string& table,
                   const dao::SqlText& query) override {
        return !database.empty() &&
               view_.OpenDatabaseTableWindow(database, table, inlineSql(query)) != nullptr;
    }

private:
    MainFrame* frame() { return qobject_cast<MainFrame*>(view_.window()); }
    operation::CDistribNetsPage* distributionPage(bool floating, QString* reason) {
        MainFrame* f = frame();
        operation::CDistribNetsPage* page = f ? f->registrySheet(floating).networks : nullptr;
        // `reason` is written just on failure and may be null, so a caller can keep its own text
        // there for the good case.
        if (!page && reason)
            *reason = QStringLiteral("страница распредсетей реестра не создана");
        return page;
    }

    // Held by reference and not watched: the view has to outlive the services made for it.
    CPeltaView& view_;
};

} // namespace

std::unique_ptr<SchemeRegistryServices> makeFrameRegistryServices(CPeltaView& view) {
    return std::make_unique<FrameRegistryServices>(view);
}

} // namespace pelta::app
