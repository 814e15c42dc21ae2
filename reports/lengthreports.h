#pragma once
// How many metres of pipe the network holds by size: the size list of the
// selected (or all) pipes, and the two HTML pages that measure each trunk
// section or distribution-network section of the registry, grouped by the
// head of its exploitation section, in one table per head and a system table.
//
// The pages are built as text here; the scheme view writes them to a file and
// opens them. Every text that comes from data is HTML-escaped.

#include <array>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/text/codepage.h"

namespace pelta::model {
class CNetworkGraph;
struct ElementRecord;
struct MarkTrail;
} // namespace pelta::model
namespace pelta::operation {
class NetworkRegistry;
}

namespace pelta::reports {

// Supply and return lengths, metres.
struct PipeLengths {
    double supply = 0.0;
    double ret = 0.0;
};
// (diametr_usl, tol) → lengths.
using SizeTable = std::map<std::pair<double, double>, PipeLengths>;
// diametr_usl → lengths.
using SectionDiameters = std::map<double, PipeLengths>;

// Adds each pipe of `graph` to the entry of its size: every link when `all`,
// otherwise the selected links whose first-end node is selected.
void collectPipeLengthsBySize(const model::CNetworkGraph& graph, bool all, SizeTable& table);
void collectPipeLengthsByDiameter(const model::CNetworkGraph& graph, bool all, SectionDiameters& table);

// The lines of the size list: "%4.0f\t%4.0f\t%9.0lf\t%9.0lf" per size with a
// length (sizes with both lengths 0 left out), then the "Всего" line.
std::vector<std::string> pipeSizeLines(const SizeTable& table);

// The size table of the current graph and of every additional scheme's
// graph; all pipes when nothing is selected in any of them.
SizeTable pipeLengthsOfModel(model::CNetworkGraph& current);

// "<", ">", "&", '"' and "'" as character references.
std::string htmlEscape(std::string_view text);
// The page head: html, head, the title (escaped), the UTF-8 declaration, body.
std::string htmlHeader(std::string_view title);

// The cells of one HTML length report, heading by heading and row by row.
class LengthReport {
public:
    // Measures the selected links of `graph` into the row (rowText, rowKey)
    // of the table headed `heading`; false when they hold no length.
    bool addSectionLengths(const model::CNetworkGraph& graph, const std::string& heading,
                           const std::string& rowText, int rowKey);
    // The same over the nodes of a trail that hold every mark of their graph
    // (in key order, as the graph lists them), without a pass over the graph.
    bool addSectionLengths(const model::MarkTrail& trail, const std::string& heading,
                           const std::string& rowText, int rowKey);
    // The tables of every heading and the "Всего по системе" table.
    std::string writeLengthTables() const;
    const std::set<double>& diameters() const { return diameters_; }
    std::size_t rowCount() const;

private:
    bool addRow(const SectionDiameters& measured, const std::string& heading, const std::string& rowText,
                int rowKey);
    using RowKey = std::pair<std::string, int>;
    struct RowKeyLess {
        bool operator()(const RowKey& a, const RowKey& b) const;
    };
    // row → pipe (0 supply, 1 return) → diameter → length
    using Row = std::array<std::map<double, double>, 2>;
    std::set<double> diameters_;
    std::map<std::string, std::map<RowKey, Row, RowKeyLess>, text::Cp1251Less> cells_;
};

// The page titles.
inline constexpr const char* kTrunkLengthTitle = "Протяженность участков магистралей";
inline constexpr const char* kDistributionLengthTitle = "Протяженность распредсетей";

// The whole page of the trunk sections of exploitation sections of kind "м"
// (command 15713) and of the distribution-network sections of kind "р"
// (15714), read from the loaded caches of `registry`. Each section's path
// is selected on the scheme to measure it; the marks of all schemes are
// cleared at the end (by the trunk page also before its first section).
std::string trunkSectionLengthPage(operation::NetworkRegistry& registry, model::CNetworkGraph& current);
std::string distributionLengthPage(operation::NetworkRegistry& registry, model::CNetworkGraph& current);

} // namespace pelta::reports
