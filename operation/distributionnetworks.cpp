/*
 * Ties registry networks, which know their nodes only as texts, to nodes drawn on the schemes. The
 * text functions pull numbers out of node names so that lists sort by number and not by byte. The
 * scheme functions turn an entry into a connection node and an end node, move from the connection
 * node to the nearest node of the graph in question, and let SelectFragment mark what lies
 * between. The `selected` marks in the graphs are the shared state: showing, selecting and
 * searching all overwrite them, and unsetSelectedNodes reads whatever the last selection left. The
 * node pointers handed out point into the graphs.
 */
#include "operation/distributionnetworks.h"

#include <algorithm>
#include <optional>
#include <tuple>

#include "model/networkgraph.h"
#include "model/schememodel.h"
#include "operation/registrytexts.h"
#include "operation/schemeregistry.h"
#include "platform/text/codepage.h"
#include "platform/text/numtext.h"
#include "platform/text/utf8.h"

namespace pelta::operation {

namespace {

constexpr std::string_view kLetterK = "К";

void eraseAll(std::string& text, std::string_view what) {
    // `at` stays where the text was cut, so a match formed there by the joined remainder is
    // removed too. `what` must not be empty, or the loop would not end.
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at))
        text.erase(at, what.size());
}

bool hasPosition(const model::ElementRecord& node) {
    // A node at exactly (0, 0) counts as having no coordinates; one zero coordinate alone is
    // accepted.
    return node.position.x != 0 || node.position.y != 0;
}

// The node found when it stands closer than kSameNodeDistance.
model::ElementRecord* sameNode(const std::optional<NearestNode>& nearest) {
    // The limit is exclusive: with kSameNodeDistance at 10, a node 9.9 m away is taken and one at
    // 10.0 m is not.
    return nearest && nearest->metres < kSameNodeDistance ? nearest->node : nullptr;
}

} // namespace

void parseNodeNumberPair(std::string_view text, int& first, int& second) {
    first = second = 0;
    const std::size_t bracket = text.find(')');
    const std::size_t letter = text.find(kLetterK);
    std::string_view rest;
    // The bracket wins only when it comes before the letter. "УТ-12(5)К3/2" is read after the ')'
    // and gives 3 and 2, while "К4(2)" is read after the letter and gives 4 and 0.
    if (bracket != std::string_view::npos && (letter == std::string_view::npos || bracket < letter)) {
        rest = text.substr(bracket + 1);
        if (rest.starts_with(kLetterK))
            rest.remove_prefix(kLetterK.size());
    } else if (letter != std::string_view::npos) {
        rest = text.substr(letter + kLetterK.size());
    } else {
        // With neither mark in the text both numbers stay 0, so such names sort together with
        // those numbered 0.
        return;
    }
    first = text::atoiC(rest);
    if (const std::size_t slash = rest.find('/'); slash != std::string_view::npos)
        second = text::atoiC(rest.substr(slash + 1));
}

// Numbers decide first, so "К2" comes before "К10", which byte order would reverse. The final text
// comparison keeps different names with equal numbers apart, which matters because NodeNameLess
// orders map keys: names that tie here share one entry.
bool nodeNameLess(std::string_view a, std::string_view b) {
    int a1 = 0, a2 = 0, b1 = 0, b2 = 0;
    parseNodeNumberPair(a, a1, a2);
    parseNodeNumberPair(b, b1, b2);
    if (a1 != b1)
        return a1 < b1;
    if (a2 != b2)
        return a2 < b2;
    return text::compareCp1251(a, b) < 0;
}

// Everything up to and including the prefix goes, not just the prefix, and so does all that
// follows the first ')': "УТ-12(5)К3" becomes "12(5)".
std::string shortNodeName(std::string_view text) {
    std::string name(text);
    for (std::string_view prefix : {std::string_view("УТ "), std::string_view("УТ-")})
        if (const std::size_t at = name.find(prefix); at != std::string::npos)
            name.erase(0, at + prefix.size());
    if (const std::size_t bracket = name.find(')'); bracket != std::string::npos)
        name.erase(bracket + 1);
    return name;
}

std::string keepChars(std::string_view text, std::string_view allowed) {
    std::string kept;
    for (std::size_t at = 0; at < text.size();) {
        // Whole UTF-8 characters are compared, so a byte inside a Cyrillic letter is never tested
        // on its own.
        const std::size_t start = at;
        text::decodeUtf8(text, at);
        const std::string_view character = text.substr(start, at - start);
        if (allowed.find(character) != std::string_view::npos)
            kept += character;
    }
    return kept;
}

// "УТ-12,3(5)" is cleaned to "12.3(5)" and gives bracket 5, whole 12, fraction 3. The fraction is
// an integer of its own, not a decimal part, so 12.10 ranks after 12.9.
std::string parseNodeNumbers(std::string_view text, int& whole, int& fraction, int& bracket) {
    std::string cleaned = keepChars(text, "0123456789(),.");
    std::replace(cleaned.begin(), cleaned.end(), ',', '.');
    std::string_view number = cleaned;
    bracket = 0;
    if (const std::size_t open = cleaned.find('('); open != std::string::npos) {
        const std::size_t close = cleaned.find(')', open + 1);
        if (close != std::string::npos)
            bracket = text::atoiC(std::string_view(cleaned).substr(open + 1, close - open - 1));
        // The number is cut at '(' even when no ')' follows; the bracket number then stays 0.
        number = std::string_view(cleaned).substr(0, open);
    }
    if (const std::size_t point = number.find('.'); point != std::string_view::npos) {
        whole = text::atoiC(number.substr(0, point));
        fraction = text::atoiC(number.substr(point + 1));
    } else {
        whole = text::atoiC(number);
        fraction = 0;
    }
    return cleaned;
}

std::vector<TreeItem> distributionNetworksOfHead(const DistributionSections& networks, int headCode) {
    struct Ordered {
        int bracket, whole, fraction;
        // Points into `networks`, which must stay unchanged until the items are built.
        const DistributionSectionEntry* network;
    };
    std::vector<Ordered> ordered;
    for (const auto& [code, network] : networks) {
        if (network.sectionNumber != headCode)
            continue;
        // A network without a connection node is ordered by the numbers in its own name.
        const std::string sortText =
            shortNodeName(network.connectionNode.empty() ? network.name : network.connectionNode);
        Ordered item{0, 0, 0, &network};
        parseNodeNumbers(sortText, item.whole, item.fraction, item.bracket);
        ordered.push_back(item);
    }
    // The code last: two networks with equal keys stay two items.
    std::stable_sort(ordered.begin(), ordered.end(), [](const Ordered& a, const Ordered& b) {
        // The bracket number leads: "УТ-12(5)" gives (5, 12, 0) and precedes "УТ-3(6)" with (6, 3,
        // 0).
        if (std::tie(a.bracket, a.whole, a.fraction) != std::tie(b.bracket, b.whole, b.fraction))
            return std::tie(a.bracket, a.whole, a.fraction) < std::tie(b.bracket, b.whole, b.fraction);
        if (const int byName = text::compareCp1251(a.network->name, b.network->name); byName != 0)
            return byName < 0;
        return a.network->code < b.network->code;
    });
    std::vector<TreeItem> items;
    for (const Ordered& item : ordered)
        items.push_back({item.network->name, item.network->code});
    return items;
}

ConnectionNode locateConnectionNode(model::CNetworkGraph& graph, std::string_view connectionText) {
    std::string text(connectionText);
    eraseAll(text, "УТ ");
    eraseAll(text, "УТ-");
    const std::size_t open = text.find('(');
    if (open == std::string::npos)
        return {ConnectionSearch::NoBracket, nullptr};
    const std::size_t close = text.find(')', open + 1);
    if (close == std::string::npos)
        return {ConnectionSearch::NoCloseBracket, nullptr};
    const std::string number = text.substr(0, open);
    const std::string code = text.substr(open + 1, close - open - 1);
    // Rebuilding the name drops whatever follows the ')': both "УТ-12(5)" and "УТ-12(5) new"
    // become "12(5)".
    const std::string normalised = number + "(" + code + ")";
    for (auto& [key, node] : graph.nodes())
        if (node.position.x != 0 &&
            (node.name == normalised || node.name == "УТ " + normalised || node.name == "УТ-" + normalised))
            return {ConnectionSearch::Found, &node};
    // The Cyrillic and Latin letters look alike but differ in bytes, so each spelling needs its
    // own lookup. For "12(5)" the first key is "М5", "УТ-12" and the last "5M", "УТ12"; the first
    // hit wins.
    const std::pair<std::string, std::string> keys[] = {
        {"М" + code, "УТ-" + number}, // Cyrillic М
        {"M" + code, "УТ-" + number}, // Latin M from here on
        {"M" + code, "УТ " + number}, {"M" + code, "УТ" + number}, {code + "M", "УТ" + number},
    };
    for (const auto& [kod, uzel] : keys)
        if (model::ElementRecord* node = graph.FindNodeByKeyText(kod, uzel))
            return {ConnectionSearch::Found, node};
    return {ConnectionSearch::NotFound, nullptr};
}

// `graph` comes first and is not repeated if it is also listed among the additional schemes. A
// graph without an owner yields only itself.
std::vector<model::CNetworkGraph*> schemeGraphs(model::CNetworkGraph& graph) {
    std::vector<model::CNetworkGraph*> graphs{&graph};
    if (model::CSchemeModel* owner = graph.owner())
        for (auto& [name, scheme] : owner->additionalSchemes)
            if (scheme && scheme->graph && scheme->graph != &graph)
                graphs.push_back(scheme->graph);
    return graphs;
}

namespace {

model::ElementRecord* endNodeOf(model::CNetworkGraph& graph, const DistributionSectionEntry& network) {
    if (model::ElementRecord* end = graph.FindByNameAll(network.endNode))
        return end;
    // An entry with neither key text has no end node, so no lookup by an empty key is made.
    if (network.endKod.empty() && network.endUzel.empty())
        return nullptr;
    return graph.FindNodeByKeyTextAll(network.endKod, network.endUzel);
}

// Selects, in the graph of the node standing for `connection`, the fragment
// from it to `end`; that node, or null when none stands closer than kSameNodeDistance.
model::ElementRecord* selectNetworkFragment(model::CNetworkGraph& graph,
                                            const model::ElementRecord& connection,
                                            model::ElementRecord* end) {
    model::ElementRecord* near = sameNode(findNearestNode(schemeGraphs(graph), connection));
    if (!near || !near->graph)
        return nullptr;
    // Marks are not cleared here, which lets a caller gather several networks. `end` is passed on
    // as found, null included.
    near->graph->SelectFragment(near, end);
    return near;
}

} // namespace

bool findDistribNetOfNode(const DistributionSections& networks, model::CNetworkGraph& graph,
                          model::ElementRecord* element, DistributionSectionEntry& network) {
    if (!element || !element->graph)
        return false;
    model::CNetworkGraph& own = *element->graph;
    // A copy: nothing below may reload the cache, but the caller's map may be the cache.
    const DistributionSections copy = networks;
    for (const auto& [code, entry] : copy) {
        model::ElementRecord* connection = graph.FindByNameAll(entry.connectionNode);
        if (!connection)
            continue;
        model::ElementRecord* near = sameNode(findNearestNodeInGraph(own, *connection));
        if (!near)
            continue;
        model::ElementRecord* end = endNodeOf(graph, entry);
        // Cleared before each trial, otherwise an element marked by an earlier network would be
        // credited to this one. Only the element's own graph is cleared. When no network matches,
        // the marks of the last one tried remain and `network` is untouched.
        own.ClearMarks();
        own.SelectFragment(near, end);
        if (element->selected) {
            network = entry;
            return true;
        }
    }
    return false;
}

// True means only that the code is known: either node may still be null, so callers test them
// separately. `name` keeps its old value when the code is unknown.
bool findDistribNetNodes(const DistributionSections& networks, model::CNetworkGraph& graph, int code,
                         model::ElementRecord*& connection, model::ElementRecord*& end, std::string& name) {
    connection = end = nullptr;
    const auto found = networks.find(code);
    if (found == networks.end())
        return false;
    const DistributionSectionEntry network = found->second;
    name = network.name;
    connection = graph.FindByNameAll(network.connectionNode);
    end = endNodeOf(graph, network);
    return true;
}

ShownNetwork showDistributionNetwork(const DistributionSections& networks, model::CNetworkGraph& graph,
                                     int code) {
    ShownNetwork shown;
    model::ElementRecord* connection = nullptr;
    model::ElementRecord* end = nullptr;
    std::string name;
    // The result can be ignored because an unknown code leaves both nodes null, and the function
    // then returns an empty ShownNetwork.
    findDistribNetNodes(networks, graph, code, connection, end, name);
    if (connection)
        shown.endLines.push_back(connection->name);
    if (end) {
        if (!end->name.empty()) {
            shown.endLines.push_back(end->name);
        } else {
            shown.endLines.push_back(keyText(end->key.kod, end->key.uzel));
            shown.endKod = end->key.kod;
            shown.endUzel = end->key.uzel;
        }
    }
    if (!connection)
        return shown;
    const std::optional<NearestNode> nearest = findNearestNode(schemeGraphs(graph), *connection);
    model::ElementRecord* near = nearest ? nearest->node : nullptr;
    // Set before the distance test, so a nearest node 25 m away is still reported here although
    // nothing gets selected or listed. The marks on the schemes also stay as they were in that
    // case.
    shown.connection = near;
    if (!sameNode(nearest) || !near->graph)
        return shown;
    graph.ClearMarksAll();
    near->graph->SelectFragment(near, end);
    // Keyed by name, so of several nodes with the same name the last visited stays, and unnamed
    // ones share a single entry.
    for (auto& [key, node] : near->graph->nodes())
        if (hasPosition(node) && node.selected && node.geoKind >= 0)
            shown.nodes[node.name] = &node;
    shown.nodeLines.push_back(near->key.uzel);
    for (const auto& [nodeName, node] : shown.nodes)
        shown.nodeLines.push_back(nodeListText(*node));
    // Added only after the lines are built; earlier, the connection node would be listed a second
    // time. It replaces a node whose name equals this uzel.
    shown.nodes[near->key.uzel] = near;
    return shown;
}

void selectDistributionNetworks(const DistributionSections& networks, model::CNetworkGraph& graph,
                                const std::vector<int>& codes) {
    // Cleared once, before the loop, so that the fragments of all the codes add up. Codes that are
    // unknown or have no connection node are skipped.
    graph.ClearMarksAll();
    for (int code : codes) {
        model::ElementRecord* connection = nullptr;
        model::ElementRecord* end = nullptr;
        std::string name;
        if (findDistribNetNodes(networks, graph, code, connection, end, name) && connection)
            selectNetworkFragment(graph, *connection, end);
    }
}

// Depends on marks set beforehand, for example by selectDistributionNetworks, and changes none. It
// takes the negative geoKind nodes that showDistributionNetwork leaves out of its list.
std::vector<model::ElementRecord*> unsetSelectedNodes(model::CNetworkGraph& graph) {
    std::vector<model::ElementRecord*> nodes;
    for (model::CNetworkGraph* scheme : schemeGraphs(graph))
        for (auto& [key, node] : scheme->nodes())
            if (hasPosition(node) && node.geoKind < 0 && node.selected)
                nodes.push_back(&node);
    return nodes;
}

} // namespace pelta::operation
