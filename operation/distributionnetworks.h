#pragma once
// The distribution networks of the registry ([Участки РС]) as the page
// "Распредсети" and the scheme view use them: the order of the networks of a
// head, the search of a network's connection node on a scheme, which network
// contains an element, and what showing one network selects and lists.
//
// A network is tied to the drawn network by texts only: its connection node
// (a text such as УТ-12(5): node 12 of trunk line 5) and its end node. The
// searches here read the loaded graphs and the registry's caches and never
// write a database; a node missing gives null, never a message (the page
// decides what to tell).

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "operation/networkregistry.h"
#include "operation/trunksectiontree.h"

namespace pelta::operation {

// Distance below which a node of one scheme stands for a node of another, in metres.
inline constexpr double kSameNodeDistance = 10.0;

// The two numbers of a node name: after its first ')' (a 'К' right after it
// skipped) or its first 'К', the number there ("%d") and the number after the
// next '/'; 0 for a number that is absent.
void parseNodeNumberPair(std::string_view text, int& first, int& second);

// Node names by their two numbers, then by the code page 1251 byte order.
bool nodeNameLess(std::string_view a, std::string_view b);
struct NodeNameLess {
    bool operator()(const std::string& a, const std::string& b) const { return nodeNameLess(a, b); }
};

// The text after the first "УТ ", then after the first "УТ-", cut after the first ')'.
std::string shortNodeName(std::string_view text);

// The characters of `text` that occur in `allowed`, in order.
std::string keepChars(std::string_view text, std::string_view allowed);

// The digits, brackets, commas and points of `text` (commas made points):
// the bracket number between '(' and the next ')', and the whole and fraction
// of the number before '(' split at the point. Returns the cleaned text.
std::string parseNodeNumbers(std::string_view text, int& whole, int& fraction, int& bracket);

// The networks of head `headCode` from the registry's cache as tree items
// (name, code), ordered by the numbers of their connection node (bracket,
// whole, fraction), then name, then code. Networks with equal keys stay two items.
std::vector<TreeItem> distributionNetworksOfHead(const DistributionSections& networks, int headCode);

// Where the search of a connection text ended.
enum class ConnectionSearch {
    NoBracket,      // no '(' once "УТ " and "УТ-" are removed
    NoCloseBracket, // a '(' without a ')'
    NotFound,
    Found,
};
struct ConnectionNode {
    ConnectionSearch search = ConnectionSearch::NotFound;
    model::ElementRecord* node = nullptr; // the node found, named or not
};

// The node of a connection text on `graph`: first a drawn node named "n(c)",
// "УТ n(c)" or "УТ-n(c)" in key order, then the node of key (М c, УТ-n) with a
// Cyrillic М, then with a Latin M (M c, УТ-n), (M c, УТ n), (M c, УТn) and
// (c M, УТn).
ConnectionNode locateConnectionNode(model::CNetworkGraph& graph, std::string_view connectionText);

// Every graph of `graph`'s model: `graph` itself, then each additional scheme.
std::vector<model::CNetworkGraph*> schemeGraphs(model::CNetworkGraph& graph);

// The network that contains `element`: for each network in code order, its
// connection node found by name on `graph` (and the additional schemes), the
// nearest node of the element's graph closer than kSameNodeDistance, and the
// fragment from it to the end node selected; true with `network` set when the
// element is selected then, the fragment left selected.
bool findDistribNetOfNode(const DistributionSections& networks, model::CNetworkGraph& graph,
                          model::ElementRecord* element, DistributionSectionEntry& network);

// The nodes of network `code`: the connection node by name, the end node by
// name or else by kod2/uzel2 (on `graph` and the additional schemes); false,
// both null, when the code is not in `networks`.
bool findDistribNetNodes(const DistributionSections& networks, model::CNetworkGraph& graph, int code,
                         model::ElementRecord*& connection, model::ElementRecord*& end, std::string& name);

// What showing a network lists and selects.
struct ShownNetwork {
    std::vector<std::string> endLines;          // connection node's name, end node's name or "kod uzel"
    std::vector<std::string> nodeLines;         // connection node's uzel, then "name kindname" in name order
    model::ElementRecord* connection = nullptr; // the connection node taken (null: nothing selected)
    std::string endKod, endUzel;                // an end node shown without a name
    std::map<std::string, model::ElementRecord*, NodeNameLess> nodes; // by name; the connection by uzel
};

// Shows network `code` on the schemes of `graph`'s model: the nearest node
// to its connection node over all schemes, when closer than kSameNodeDistance,
// and the fragment from it to the end node selected (the marks of all schemes
// cleared first), its selected nodes with a kind listed.
ShownNetwork showDistributionNetwork(const DistributionSections& networks, model::CNetworkGraph& graph,
                                     int code);

// Selects the networks of a head together: for each code the fragment from
// the node standing for its connection node to its end node; marks cleared first.
void selectDistributionNetworks(const DistributionSections& networks, model::CNetworkGraph& graph,
                                const std::vector<int>& codes);

// The selected nodes with coordinates and no kind over every scheme of `graph`'s model.
std::vector<model::ElementRecord*> unsetSelectedNodes(model::CNetworkGraph& graph);

} // namespace pelta::operation
