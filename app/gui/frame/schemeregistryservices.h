#pragma once
// What the scheme view's registry commands ask of the registry work place:
// the PS database, the element lookups of the registry, the registry pages
// and the cards of registry rows. The main window's registry serves a view it
// holds; tests install fakes.

#include <QString>
#include <functional>
#include <string>

#include "platform/dao/sqltext.h"

namespace pelta::model {
class CNetworkGraph;
struct ElementRecord;
} // namespace pelta::model
namespace pelta::operation {
struct TrunkRegistryEntry;
struct DistributionSectionEntry;
} // namespace pelta::operation

namespace pelta::app {

class CPeltaView;

class SchemeRegistryServices {
public:
    virtual ~SchemeRegistryServices() = default;
    // The PS database ("База данных ПС"); empty: none chosen.
    virtual std::string psPath() = 0;
    // The customer accounts database "PS2.mdb" of the program folder; empty: none.
    virtual std::string accountsPath() = 0;
    // The trunk line, trunk section of a node (its chain left selected), or the section of a number.
    virtual const operation::TrunkRegistryEntry* trunkLineOf(model::ElementRecord& node) = 0;
    virtual const operation::TrunkRegistryEntry* trunkSectionOf(model::ElementRecord& node) = 0;
    virtual const operation::TrunkRegistryEntry* trunkSectionByNumber(int number) = 0;
    // The distribution network whose connection node lies within 10 units of the node.
    virtual const operation::DistributionSectionEntry* distributionNetworkOf(model::CNetworkGraph& graph,
                                                                             model::ElementRecord& node) = 0;
    virtual const operation::DistributionSectionEntry* distributionNetwork(int key) = 0;
    virtual void reloadDistributionNetworks() = 0;
    virtual void refreshPages() = 0;
    // The registry pages on an entry; false with `reason` when the page is missing.
    virtual bool showTrunkLine(const operation::TrunkRegistryEntry& line) = 0;
    virtual bool showTrunkSection(const operation::TrunkRegistryEntry& section) = 0;
    virtual bool showDistributionNetwork(model::ElementRecord& node, bool secondBar, QString* reason) = 0;
    virtual bool distributionPageExists(QString* reason) = 0;
    virtual bool secondBarShown() = 0;
    // The card of the rows `query` selects in `table` of `database`; the end code (2 cancel, 2005 accounts).
    virtual int showCard(const std::string& database, const std::string& table, const dao::SqlText& query,
                         const std::string& helpName) = 0;
    // The card as showCard, with a "Таблица" button that runs `onTable` while
    // the card stays open (a card that ends with 2005 runs nothing: the
    // caller acts on the end code).
    virtual int showCardWithTable(const std::string& database, const std::string& table,
                                  const dao::SqlText& query, const std::string& helpName,
                                  std::function<void()> onTable) {
        (void)onTable;
        return showCard(database, table, query, helpName);
    }
    // A table window on the rows; false when none opens.
    virtual bool showTable(const std::string& database, const std::string& table,
                           const dao::SqlText& query) = 0;
};

// The main window's registry serving `view`.
std::unique_ptr<SchemeRegistryServices> makeFrameRegistryServices(CPeltaView& view);

} // namespace pelta::app
