/*
 * Sums supply and return pipe metres per size over the selected links or over all links, and lays
 * the sums out as tab-separated lines or HTML tables. Measuring runs through a link walk that
 * hands each counted link to a pipeAdder, which adds the link's two pipes to a table keyed by size
 * or diameter. Both page functions copy the registry, group its sections by exploitation section,
 * mark one section's path on a scheme, measure the marks into a LengthReport and print the tables
 * last. The marks on the graphs are shared state, so one section's marks must be gone before the
 * next is measured.
 */
#include "reports/lengthreports.h"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <vector>

#include "model/networkgraph.h"
#include "model/schememodel.h"
#include "model/sectionlink.h"
#include "operation/distributionnetworks.h"
#include "operation/networkregistry.h"
#include "operation/schemeregistry.h"
#include "platform/text/numtext.h"

namespace pelta::reports {

namespace {

// Calls visit(link) for every link counted by the length walk: each link
// once, from the node at its first end.
template <typename Visit> void walkLinks(const model::CNetworkGraph& graph, bool all, Visit&& visit) {
    for (const auto& [key, node] : graph.nodes()) {
        if (!all && !node.selected)
            continue;
        // A link is reached from both of its nodes, so taking it only at end 0 visits it once. In
        // a selected-only walk both the first node and the link must be marked; a marked link
        // whose first node is unmarked was dropped with its node above.
        for (model::LinkRef ref : model::linksOf(&node))
            if (ref.end == 0 && (all || ref.link->selected))
                visit(*ref.link);
    }
}

// walkLinks over the selected nodes of a trail: the nodes in the graph's key
// order, each once.
template <typename Visit> void walkTrailLinks(const model::MarkTrail& trail, Visit&& visit) {
    // Sorting needs a copy, because the trail is const and keeps its own order.
    std::vector<const model::ElementRecord*> nodes(trail.nodes.begin(), trail.nodes.end());
    const model::NodeKeyLess less;
    std::sort(nodes.begin(), nodes.end(), [&](const model::ElementRecord* a, const model::ElementRecord* b) {
        return less(a->key, b->key);
    });
    // std::unique drops only neighbours, so it relies on the sort above having brought repeated
    // pointers together. Without it a node listed twice in the trail would have its links measured
    // twice.
    nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
    for (const model::ElementRecord* node : nodes) {
        if (!node->selected)
            continue;
        for (model::LinkRef ref : model::linksOf(node))
            if (ref.end == 0 && ref.link->selected)
                visit(*ref.link);
    }
}

// Builds the visitor for the walks. It holds the table by reference, so the table must outlive it,
// and its own copy of keyOf. The two pipes of a link are keyed separately: with a supply pipe of
// 300 and a return pipe of 250, both 50 m long, entry 300 gains 50 in supply and entry 250 gains
// 50 in ret.
template <typename Key, typename KeyOf> auto pipeAdder(std::map<Key, PipeLengths>& table, KeyOf&& keyOf) {
    return [&table, keyOf](const model::SectionLink& link) {
        // A row of -1 means the link has no such pipe, and its data is then left unread. An
        // existing pipe of length 0 still creates an entry, which is why the printing code filters
        // out zeros itself.
        if (link.supplyRow != -1)
            table[keyOf(link.supplyData)].supply += link.supplyData.dlina;
        if (link.returnRow != -1)
            table[keyOf(link.returnData)].ret += link.returnData.dlina;
    };
}

template <typename Key, typename KeyOf>
void addPipes(const model::CNetworkGraph& graph, bool all, std::map<Key, PipeLengths>& table, KeyOf&& keyOf) {
    walkLinks(graph, all, pipeAdder(table, keyOf));
}

double diameterOf(const model::PipeData& pipe) {
    return pipe.diametr_usl;
}

} // namespace

// Adds to whatever the table already holds, so calls for several graphs build one common sum.
void collectPipeLengthsBySize(const model::CNetworkGraph& graph, bool all, SizeTable& table) {
    addPipes(graph, all, table,
             [](const model::PipeData& pipe) { return std::make_pair(pipe.diametr_usl, pipe.tol); });
}

void collectPipeLengthsByDiameter(const model::CNetworkGraph& graph, bool all, SectionDiameters& table) {
    addPipes(graph, all, table, diameterOf);
}

// The totals line is added even when no size was printed, so the result is never empty.
std::vector<std::string> pipeSizeLines(const SizeTable& table) {
    std::vector<std::string> lines;
    PipeLengths total;
    for (const auto& [size, lengths] : table) {
        if (lengths.supply == 0.0 && lengths.ret == 0.0)
            continue;
        lines.push_back(text::formatC("%4.0f\t%4.0f\t%9.0lf\t%9.0lf", size.first, size.second, lengths.supply,
                                      lengths.ret));
        // The totals add the unrounded lengths, so they can differ from the sum of the printed
        // figures: two sizes of 10.4 m each print as 10, and the total prints as 21.
        total.supply += lengths.supply;
        total.ret += lengths.ret;
    }
    lines.push_back(text::formatC("Всего\t    \t%9.0lf\t%9.0lf", total.supply, total.ret));
    return lines;
}

SizeTable pipeLengthsOfModel(model::CNetworkGraph& current) {
    // Decided once for all schemes together. A selection on any one scheme restricts the others
    // too, and a scheme without marks then adds nothing.
    const bool all = !current.AnySelectedAll();
    SizeTable table;
    for (model::CNetworkGraph* graph : operation::schemeGraphs(current))
        collectPipeLengthsBySize(*graph, all, table);
    return table;
}

std::string htmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Works byte by byte in one pass. The bytes of multi-byte UTF-8 characters match no case and
    // are copied unchanged, and text that is already escaped is escaped again: "&lt;" becomes
    // "&amp;lt;".
    for (const char c : text) {
        switch (c) {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Leaves the body element open, so the tables can be appended directly to the result.
std::string htmlHeader(std::string_view title) {
    return "<html>\n<head>\n<title>" + htmlEscape(title) +
           "</title>\n<meta http-equiv=\"Content-Type\" content=\"text/html; "
           "charset=utf-8\">\n</head>\n<body>\n";
}

// Orders by text in Cp1251 order and then by number. Sections with the same description but
// different keys therefore stay separate rows, next to each other.
bool LengthReport::RowKeyLess::operator()(const RowKey& a, const RowKey& b) const {
    const text::Cp1251Less less;
    if (less(a.first, b.first))
        return true;
    if (less(b.first, a.first))
        return false;
    return a.second < b.second;
}

// The row is created only at the first diameter with a length, so a section without any leaves
// neither a row nor an empty heading. Cells are assigned, not added: a second call with the same
// heading, text and key replaces the lengths of the diameters it brings.
bool LengthReport::addRow(const SectionDiameters& measured, const std::string& heading,
                          const std::string& rowText, int rowKey) {
    Row* row = nullptr;
    for (const auto& [diameter, lengths] : measured) {
        if (!(lengths.supply > 0.0) && !(lengths.ret > 0.0))
            continue;
        // Registering the diameter here keeps diameters_ a superset of the diameters in the cells,
        // which the column lookup in writeLengthTables depends on.
        diameters_.insert(diameter);
        // The pointer stays valid through the loop, since nothing is erased from the maps.
        if (!row)
            row = &cells_[heading][{rowText, rowKey}];
        (*row)[0][diameter] = lengths.supply;
        (*row)[1][diameter] = lengths.ret;
    }
    return row != nullptr;
}

bool LengthReport::addSectionLengths(const model::CNetworkGraph& graph, const std::string& heading,
                                     const std::string& rowText, int rowKey) {
    SectionDiameters measured;
    collectPipeLengthsByDiameter(graph, false, measured);
    return addRow(measured, heading, rowText, rowKey);
}

bool LengthReport::addSectionLengths(const model::MarkTrail& trail, const std::string& heading,
                                     const std::string& rowText, int rowKey) {
    SectionDiameters measured;
    walkTrailLinks(trail, pipeAdder(measured, diameterOf));
    return addRow(measured, heading, rowText, rowKey);
}

std::size_t LengthReport::rowCount() const {
    std::size_t count = 0;
    for (const auto& [heading, rows] : cells_)
        count += rows.size();
    return count;
}

namespace {

// Column sums: pipe → diameter column → length.
using ColumnSums = std::array<std::vector<double>, 2>;

// Each pipe group spans its n diameters and one subtotal column. With the row name in front and
// the grand total behind, a table has 2n + 4 columns, so 10 for three diameters; the body rows
// must write the same number of cells.
void writeLengthTableHeader(std::string& page, const std::set<double>& diameters) {
    const std::size_t n = diameters.size();
    page += "<table border=1><tr><th>&nbsp;</th>\n";
    page += text::formatC("<th colspan=%d>подача</th>", static_cast<int>(n + 1));
    page += text::formatC("<th colspan=%d>обратка</th>", static_cast<int>(n + 1));
    page += "<th>&nbsp;</th>";
    page += "<tr><th>&nbsp;</th>\n";
    for (int pipe = 0; pipe < 2; ++pipe) {
        for (const double d : diameters)
            page += text::formatC("<th>%.0f</th>", d);
        page += "<th>Итого</th>";
    }
    page += "<th>Всего</th>";
}

// Follows the header's column order: the sums of one pipe, their subtotal, the same for the other
// pipe, then both together.
void writeLengthTotalsRow(std::string& page, const ColumnSums& sums) {
    page += "<tr><td>Всего:</td>";
    double both = 0.0;
    for (const std::vector<double>& pipe : sums) {
        double sum = 0.0;
        for (const double value : pipe) {
            page += text::formatC("<td>%.0f</td>", value);
            sum += value;
        }
        page += text::formatC("<td>%.0f</td>", sum);
        both += sum;
    }
    page += text::formatC("<td>%.0f</td>", both);
}

} // namespace

// All tables share the columns of diameters_, so a heading shows a column even when none of its
// own rows has that diameter. Each heading gets fresh sums, while the system sums run on through
// all headings.
std::string LengthReport::writeLengthTables() const {
    const std::size_t n = diameters_.size();
    std::map<double, std::size_t> index;
    // The size is read before the insertion takes place, so the columns number from 0 in ascending
    // diameter.
    for (const double d : diameters_)
        index.emplace(d, index.size());
    ColumnSums system{std::vector<double>(n, 0.0), std::vector<double>(n, 0.0)};
    std::string page;
    for (const auto& [heading, rows] : cells_) {
        page += "<h2>" + htmlEscape(heading) + "</h2>";
        writeLengthTableHeader(page, diameters_);
        ColumnSums table{std::vector<double>(n, 0.0), std::vector<double>(n, 0.0)};
        for (const auto& [key, row] : rows) {
            page += "<tr><td>" + htmlEscape(key.first) + "</td>";
            double rowTotal = 0.0;
            std::size_t column = 0;
            for (int pipe = 0; pipe < 2; ++pipe) {
                double group = 0.0;
                for (const auto& [d, length] : row[pipe]) {
                    // Column numbers run on from supply to return and leave the subtotal cells
                    // out. With n = 3, a row holding the first and third diameters fills columns 0
                    // and 2 for supply, then 3 and 5 for return; columns 1 and 4 get blank cells.
                    const std::size_t target = index.at(d) + (pipe == 1 ? n : 0);
                    for (; column < target; ++column)
                        page += "<td>&nbsp;</td>";
                    page += text::formatC("<td>%.0f</td>", length);
                    group += length;
                    table[pipe][index.at(d)] += length;
                    system[pipe][index.at(d)] += length;
                    ++column;
                }
                // Fills the rest of this pipe's group, so that the subtotal lands under its own
                // heading.
                for (; column < static_cast<std::size_t>(pipe + 1) * n; ++column)
                    page += "<td>&nbsp;</td>";
                page += text::formatC("<td>%.0f</td>", group);
                rowTotal += group;
                page += "\n";
            }
            page += text::formatC("<td>%.0f</td>", rowTotal) + "</tr>";
        }
        writeLengthTotalsRow(page, table);
        page += "</table>\n";
    }
    page += "<h2>Всего по системе</h2>";
    writeLengthTableHeader(page, diameters_);
    writeLengthTotalsRow(page, system);
    page += "</table>\n";
    return page;
}

// Tables appear in the order of their heading text, not of the section codes, and exploitation
// sections with the same head share one table.
std::string trunkSectionLengthPage(operation::NetworkRegistry& registry, model::CNetworkGraph& current) {
    registry.loadExploitationSections();
    registry.loadTrunkRegistry();
    operation::ExploitationSections heads;
    operation::TrunkRegistry sections;
    registry.copyExploitationSections(heads);
    registry.copyTrunkSections(sections);
    // The sections of each exploitation section, found once.
    std::map<int, std::vector<const operation::TrunkRegistryEntry*>> sectionsOf;
    // These pointers refer into the local copy, which must stay unchanged while the page is built.
    for (const auto& [key, section] : sections)
        sectionsOf[section.sectionNumber].push_back(&section);
    LengthReport report;
    // Each section clears only the marks of the one before it.
    current.ClearMarksAll();
    model::MarkTrail trail;
    for (const auto& [code, head] : heads) {
        if (head.networkKind != "м")
            continue;
        const auto found = sectionsOf.find(code);
        if (found == sectionsOf.end())
            continue;
        for (const operation::TrunkRegistryEntry* section : found->second) {
            // A section that yields no node chain of its own is measured along the chain of its
            // trunk line, if the registry has that line.
            std::vector<model::ElementRecord*> chain = operation::definingNodeChain(current, *section);
            if (chain.empty())
                if (const operation::TrunkRegistryEntry* line = registry.findTrunkLine(section->trunkLine))
                    chain = operation::definingNodeChain(current, *line);
            // The same trail is passed for each section, since it carries the marks that the next
            // call has to clear.
            operation::selectElementChain(current, chain, trail);
            // The chain's nodes are the only marks of all schemes.
            if (!trail.nodes.empty())
                report.addSectionLengths(trail, head.head, section->description, section->key);
        }
    }
    current.ClearMarksAll();
    return htmlHeader(kTrunkLengthTitle) + report.writeLengthTables();
}

// Differs from the trunk page in where the path lies: the connection node is looked up by name,
// matched to the nearest node on another scheme, and the path is selected on that node's graph. A
// section that fails one of these steps is left out of the page.
std::string distributionLengthPage(operation::NetworkRegistry& registry, model::CNetworkGraph& current) {
    registry.loadExploitationSections();
    registry.loadTrunkRegistry();
    registry.loadDistributionSections();
    operation::ExploitationSections heads;
    operation::DistributionSections sections;
    registry.copyExploitationSections(heads);
    registry.copyDistributionSections(sections);
    std::map<int, std::vector<const operation::DistributionSectionEntry*>> sectionsOf;
    for (const auto& [key, section] : sections)
        sectionsOf[section.sectionNumber].push_back(&section);
    // The connection nodes stand on the other schemes shown.
    std::vector<model::CNetworkGraph*> others = operation::schemeGraphs(current);
    // Without this the nearest node could be found on the current scheme, where it would be the
    // connection node itself.
    std::erase(others, &current);
    // The connection nodes by name, found once for all sections.
    const std::unordered_map<std::string_view, model::ElementRecord*> named = current.NodesByNameAll();
    LengthReport report;
    for (const auto& [code, head] : heads) {
        if (head.networkKind != "р")
            continue;
        const auto found = sectionsOf.find(code);
        if (found == sectionsOf.end())
            continue;
        for (const operation::DistributionSectionEntry* section : found->second) {
            const auto connection = named.find(section->connectionNode);
            if (connection == named.end())
                continue;
            const std::optional<operation::NearestNode> found =
                operation::findNearestNode(others, *connection->second);
            // A node at exactly the limit is already too far.
            if (!found || !(found->metres < operation::kSameNodeDistance))
                continue;
            model::ElementRecord* nearest = found->node;
            model::CNetworkGraph& graph = *nearest->graph;
            if (!graph.GetFlag())
                continue;
            // Needed for each section: the measurement takes all marks of the graph, so leftovers
            // of the previous path would be added to this one.
            current.ClearMarksAll();
            model::ElementRecord* end = graph.FindNodeByKeyTextAll(section->endKod, section->endUzel);
            graph.SelectFragment(nearest, end);
            if (graph.AnySelected())
                report.addSectionLengths(graph, head.head, section->name, section->code);
        }
    }
    current.ClearMarksAll();
    return htmlHeader(kDistributionLengthTitle) + report.writeLengthTables();
}

} // namespace pelta::reports
