#pragma once
// Highlighting parts of the shown network: the objects of one calculation
// scheme, heat-supply-system object, district, heat source, trunk line,
// distribution network or balance owner are selected; pipe sections and
// consumers take the colour of the band a result value falls in; the nodes
// of a saved direction are selected along the paths between them. Only the
// loaded network changes, except for the saved directions, which live in
// "Направления" of the scheme database.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/shell/colorranges.h"
#include "model/nodekey.h"
#include "platform/text/codepage.h"

namespace pelta::dao {
class Database;
}
namespace pelta::model {
class CNetworkGraph;
class CSchemeModel;
struct ElementRecord;
struct SectionLink;
} // namespace pelta::model

namespace pelta::app {

// Scheme code kod_rs → the name of its group (district, source, trunk line ...).
using SchemeCodeMap = std::map<std::string, std::string, text::Cp1251Less>;

// The colours the value bands gave the links (supply and return pipe) and the
// nodes of one graph, 0xRRGGBB; they last until the network is read again.
class SchemeColours {
public:
    // Forgets every colour; they now belong to `graph`.
    void reset(const model::CNetworkGraph* graph);
    const model::CNetworkGraph* graph() const { return graph_; }
    void setLink(const model::SectionLink* link, int pipe, std::uint32_t colour);
    void setNode(const model::ElementRecord* node, std::uint32_t colour);
    // The colour of pipe 0 (supply) or 1 (return) of a link, of a node; none when not coloured.
    std::optional<std::uint32_t> link(const model::SectionLink* link, int pipe) const;
    std::optional<std::uint32_t> node(const model::ElementRecord* node) const;
    bool empty() const { return links_.empty() && nodes_.empty(); }

private:
    const model::CNetworkGraph* graph_ = nullptr;
    std::unordered_map<const model::SectionLink*, std::array<std::int64_t, 2>> links_;
    std::unordered_map<const model::ElementRecord*, std::uint32_t> nodes_;
};

// Where the registry keeps which trunk line and which distribution network a
// scheme code belongs to; the registry installs the real one.
class RegistrySchemeMaps {
public:
    virtual ~RegistrySchemeMaps() = default;
    // kod_rs → trunk-line name; kod_rs → distribution-network name.
    virtual SchemeCodeMap trunkLines() = 0;
    virtual SchemeCodeMap distributionNetworks() = 0;
    // Whether the map can be given; `reason` says why not.
    virtual bool hasTrunkLines(std::string* /*reason*/) const { return true; }
    virtual bool hasDistributionNetworks(std::string* /*reason*/) const { return true; }
};

// Selects every placed node (x not 0) that passes `test` and every link at it.
// The number of nodes selected.
int selectNodesWithLinks(model::CNetworkGraph& graph,
                         const std::function<bool(const model::ElementRecord&)>& test);
// Selects the links whose both ends are placed nodes with a code that `map`
// gives `chosen`, and those ends. The number of links selected.
int selectLinksInGroup(model::CNetworkGraph& graph, const SchemeCodeMap& map, const std::string& chosen);
// The node-and-links rule over the nodes whose code `map` gives `chosen`.
int selectNodesInGroup(model::CNetworkGraph& graph, const SchemeCodeMap& map, const std::string& chosen);

// The texts of `column` of every row of `table`, in table order; empty when
// the table or the column cannot be read.
std::vector<std::string> columnTexts(dao::Database& database, const std::string& table,
                                     const std::string& column);
// The second column of every row of "B10_Виды объектов расчетной схемы".
std::vector<std::string> systemObjectKinds(dao::Database& auxiliary);
// name_rs (kod_rs when empty) of the distinct schemes of "Расчетная схема"
// whose pc_object is `kind`.
std::vector<std::string> schemesOfObjectKind(dao::Database& database, int kind);
// kod_rs → name_rs (kod_rs when empty) over "Расчетная схема".
SchemeCodeMap schemeNames(dao::Database& database);

// Selects the pipe sections of the owner named `owner` ("Организация") whose
// both ends are placed, with their ends. The number of links selected.
int selectOwnerSections(model::CNetworkGraph& graph, dao::Database& database, const std::string& owner);

// Colours the pipe sections by `field` of UT_OUT (a13 by its absolute value):
// the supply pipe by `supply`, the return pipe by `back`; rows of inner
// schemes are skipped. False when the table or the field cannot be read.
bool colourSectionsByValue(model::CNetworkGraph& graph, dao::Database& database, const std::string& field,
                           const RangeGroup& supply, const RangeGroup& back, SchemeColours& colours);
// Colours the consumers by `field` of PT_OUT in the same way.
bool colourConsumersByValue(model::CNetworkGraph& graph, dao::Database& database, const std::string& field,
                            const RangeGroup& group, SchemeColours& colours);

// The names of the saved directions; their nodes in table order.
std::vector<std::string> directionNames(dao::Database& database);
std::vector<model::NodeKey> directionNodes(dao::Database& database, const std::string& name);
// Deletes the rows of one direction in one write; false after telling why.
bool deleteDirection(model::CSchemeModel& model, const std::string& name);
// Selects the nodes of a direction and the paths between consecutive ones
// that the graph holds (a missing node is passed over); `shown` sees each
// node found. The last node found, or null.
model::ElementRecord* selectDirection(model::CNetworkGraph& graph, const std::vector<model::NodeKey>& nodes,
                                      const std::function<void(model::ElementRecord&)>& shown = {});

} // namespace pelta::app
