/*
 * Turns the shown network graph into a complete DXF drawing, from header to EOF, through a
 * one-shot writer object. The graph is walked twice by the same filter: the first walk measures
 * the extent, which the header and the map need before any entity is written, and the second
 * draws. Each node gets circles and centred text lines; each link gets a line or polyline, then a
 * label block beside the segment at its middle. Drawing coordinates are metres with y up, while
 * the map is asked in scheme units. The path overload adds opening, flushing and closing the file
 * around the stream overload.
 */
#include "exchange/dxfexport.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "exchange/dxfwriter.h"
#include "exchange/labeltext.h"
#include "model/networktables.h"
#include "model/schememodel.h"
#include "model/sectionlink.h"
#include "platform/text/utf8.h"

namespace pelta::exchange {

namespace {

constexpr std::string_view kNodeLayer = "BLACK";
// Node circles go on this layer too. The name must stay among the layers that write() declares.
constexpr std::string_view kLinkLayer = "RED";

struct Point {
    double x = 0.0;
    double y = 0.0;
};

// Scheme units (centimetres, y down) to metres with y up.
Point toDrawing(double x, double y) {
    // For example (250, 400) becomes (2.5, -4).
    return {x / 100.0, -y / 100.0};
}

// Only x is tested, so a node at x 0 counts as unplaced whatever its y is.
bool placed(const model::ElementRecord& node) {
    return node.position.x != 0.0;
}

// The points of a link from its first end through its drawn points to its second end.
std::vector<Point> linkPoints(const model::SectionLink& link) {
    // Both ends are always added, so the result has at least two points, which writeLink relies on
    // when it indexes them. Break markers are dropped and their neighbours are joined directly.
    std::vector<Point> points;
    points.push_back(toDrawing(link.end[0]->position.x, link.end[0]->position.y));
    for (const dbaccess::MapPoint& p : link.shape.points)
        if (!dbaccess::isBreakMarker(p))
            points.push_back(toDrawing(p.x, p.y));
    points.push_back(toDrawing(link.end[1]->position.x, link.end[1]->position.y));
    return points;
}

// The same points in scheme units.
std::vector<Point> linkWorldPoints(const model::SectionLink& link) {
    std::vector<Point> points;
    points.push_back({link.end[0]->position.x, link.end[0]->position.y});
    for (const dbaccess::MapPoint& p : link.shape.points)
        if (!dbaccess::isBreakMarker(p))
            points.push_back({p.x, p.y});
    points.push_back({link.end[1]->position.x, link.end[1]->position.y});
    return points;
}

// The segment holding the middle of the line's length.
std::size_t middleSegment(const std::vector<Point>& points) {
    // With segments of length 3, 4 and 5 the total is 12; the running length goes 3, 7 and passes
    // 6 in the second segment, so the result is 1. A line of zero length gives 0.
    double total = 0.0;
    for (std::size_t i = 1; i < points.size(); ++i)
        total += std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y);
    double run = 0.0;
    for (std::size_t i = 1; i < points.size(); ++i) {
        run += std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y);
        if (run >= total / 2.0)
            return i - 1;
    }
    return 0;
}

class SchemeDxf {
public:
    SchemeDxf(const model::CSchemeModel& model, DxfOutput& out, const DxfLabelSwitches& labels,
              DxfMapLayers* map)
        : model_(model), out_(out), labels_(labels), map_(map), d_(dxfSizeFactor(model)) {}

    void write() {
        // A model without a graph still yields a whole drawing, with header, tables and map but no
        // scheme entities.
        static const model::CNetworkGraph empty;
        const model::CNetworkGraph& graph = model_.graph ? *model_.graph : empty;
        Extent extent;
        // Kept apart from extent because flipping y swaps the limits: y from 100 to 300 in the
        // scheme is -3 to -1 in the drawing.
        Extent world; // scheme units, y down
        // Only node centres and link points are measured; circle radii and labels may reach past
        // the extent.
        forEachWritten(
            graph,
            [&](const model::ElementRecord& node) {
                extent.add(toDrawing(node.position.x, node.position.y));
                world.add({node.position.x, node.position.y});
            },
            [&](const model::SectionLink& link) {
                for (const Point& p : linkPoints(link))
                    extent.add(p);
                for (const Point& p : linkWorldPoints(link))
                    world.add(p);
            });
        // With nothing placed the header gets a zero rectangle, and the map is likewise asked for
        // 0, 0, 0, 0.
        if (!extent.any)
            extent = Extent{0.0, 0.0, 0.0, 0.0, true};
        dxfWriteHeader(out_, extent.minX, extent.minY, extent.maxX, extent.maxY);
        std::vector<DxfLayerEntry> layers = {{"0", 5}, {"BLACK", 7}, {"RED", 12}, {"BLUE", 16}};
        if (map_) {
            std::vector<DxfLayerEntry> mapLayers;
            map_->addDxfLayers(mapLayers);
            // The check runs against the growing list, so repeats within the map's own layers are
            // dropped as well: "red", "Roads", "ROADS" adds only "Roads".
            for (DxfLayerEntry& layer : mapLayers) {
                const bool declared = std::any_of(layers.begin(), layers.end(), [&](const DxfLayerEntry& l) {
                    return text::equalNoCase(l.name, layer.name);
                });
                if (!declared && !layer.name.empty())
                    layers.push_back(std::move(layer));
            }
        }
        dxfWriteTables(out_, layers);
        dxfWriteGroup(out_, 0, "SECTION");
        dxfWriteGroup(out_, 2, "ENTITIES");
        // The map's objects come before the scheme's in the section, and must be written while it
        // is open.
        if (map_)
            map_->writeDxfEntities(out_, world.minX, world.minY, world.maxX, world.maxY);
        forEachWritten(
            graph, [&](const model::ElementRecord& node) { writeNode(node); },
            [&](const model::SectionLink& link) { writeLink(link); });
        dxfWriteGroup(out_, 0, "ENDSEC");
        dxfWriteGroup(out_, 0, "EOF");
    }

private:
    struct Extent {
        double minX = 0.0, minY = 0.0, maxX = 0.0, maxY = 0.0;
        bool any = false;
        void add(Point p) {
            // The first point sets all four limits; otherwise the initial zeros would stay in the
            // range, and points at x 5 and 7 would give a minimum of 0.
            if (!any) {
                minX = maxX = p.x;
                minY = maxY = p.y;
                any = true;
                return;
            }
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
    };

    // Nodes in key order that are placed (x not 0), then every link once
    // (from its first end) whose two ends are placed.
    template <typename NodeFn, typename LinkFn>
    static void forEachWritten(const model::CNetworkGraph& graph, NodeFn onNode, LinkFn onLink) {
        for (const auto& [key, node] : graph.nodes())
            if (placed(node))
                onNode(node);
        // A separate pass, so that all nodes are handed over before the first link. Taking only
        // end 0 keeps a link from being visited again from its other end.
        for (const auto& [key, node] : graph.nodes())
            for (model::LinkRef ref : model::linksOf(&node))
                if (ref.end == 0 && placed(*ref.link->end[0]) && placed(*ref.link->end[1]))
                    onLink(*ref.link);
    }

    void writeNode(const model::ElementRecord& node) {
        const Point p = toDrawing(node.position.x, node.position.y);
        if (node.nodeClass == model::RealConsumer || node.nodeClass == model::GeneralConsumer) {
            dxfWriteCircle(out_, p.x, p.y, 0.3 * d_, kLinkLayer);
            dxfWriteCircle(out_, p.x, p.y, 0.15 * d_, kLinkLayer);
        } else {
            dxfWriteCircle(out_, p.x, p.y, 0.2 * d_, kLinkLayer);
        }
        // The circles above are drawn even when the label is switched off.
        if (!node.labelShown)
            return;
        // Text starts two sizes below the centre and moves down 1.5 sizes per line. A skipped line
        // does not move it, so no gap is left.
        double line = p.y - 2.0 * d_;
        auto put = [&](const std::string& text) {
            // Half the estimated text width, at 0.4 of the size per character: 10 characters at
            // size 1 shift the start left by 2, which centres the text on the node.
            const double width = 0.2 * static_cast<double>(text::charLength(text)) * d_;
            dxfWriteText(out_, p.x - width, line, text, 0.0, d_, 0);
            line -= 1.5 * d_;
        };
        if (!node.key.uzel.starts_with('#'))
            put(node.key.uzel);
        // One row that is not negative is enough for the values to be shown.
        if (!labels_.nodeValues || (node.headRowSupply < 0 && node.headRowReturn < 0))
            return;
        if (labels_.info[0])
            put(formatValuePair(node.headRowSupply, node.headRowReturn, node.headSupply, node.headReturn));
        // The temperatures depend on the same two rows as the heads.
        if (labels_.info[5])
            put(formatValuePair(node.headRowSupply, node.headRowReturn, node.tSupply, node.tReturn));
    }

    void writeLink(const model::SectionLink& link) {
        const std::vector<Point> points = linkPoints(link);
        // Two points mean no drawn points between the ends, so a single line is enough; otherwise
        // the vertices must stand between the polyline's begin and its sequence end.
        if (points.size() == 2) {
            dxfWriteLine(out_, points[0].x, points[0].y, points[1].x, points[1].y, kLinkLayer);
        } else {
            dxfWritePolylineBegin(out_, 0, 0.0, 0.0, kLinkLayer);
            for (const Point& p : points)
                dxfWriteVertex(out_, p.x, p.y, 0.0, 0.0, 0.0, kLinkLayer);
            dxfWriteSeqEnd(out_, kLinkLayer);
        }
        const std::size_t segment = middleSegment(points);
        writeLinkLabels(points[segment], points[segment + 1], link);
    }

    // The label block of a link beside the segment (a, b); nothing for a
    // segment shorter than 0.001.
    bool writeLinkLabels(Point a, Point b, const model::SectionLink& link) {
        const double dx = b.x - a.x;
        const double dy = b.y - a.y;
        const double length = std::hypot(dx, dy);
        // Also guards the divisions by length below.
        if (length < 0.001)
            return false;
        if (!link.labelShown)
            return true;
        const std::vector<std::string> lines = labelLines(link);
        std::size_t longest = 0;
        // The width estimate is cut to a whole number: 12 characters give 4.8, counted as 4.
        for (const std::string& line : lines)
            longest = std::max(longest,
                               static_cast<std::size_t>(0.4 * static_cast<double>(text::charLength(line))));
        const double u = d_;
        const double m = 0.2 * u;
        const double h = 0.1 * u;
        const double w = static_cast<double>(longest) * u + m;
        const double ht = static_cast<double>(lines.size()) * u + m;
        // The segment's direction scaled to 0.8u. Used below as (offB, -offA), it is a
        // perpendicular shift off the line. For (0,0) to (3,4) with u 1, offA is 0.48 and offB
        // 0.64, so the block goes right and down.
        const double offA = 4.0 * m * dx / length;
        const double offB = 4.0 * m * dy / length;
        // The signs make the block grow away from the line, on the side it was shifted to.
        // Reversing the segment puts it on the other side.
        const double s1 = offB > 0.0 ? 1.0 : -1.0;
        const double s2 = offA < 0.0 ? 1.0 : -1.0;
        const double mx = (a.x + b.x) / 2.0;
        const double my = (a.y + b.y) / 2.0;
        // In that example, with longest 4 and two lines, w is 4.2 and ht 2.2; x runs from 2.04 to
        // 6.34 and y from 1.42 to -0.68.
        double x0 = mx + offB - h;
        double x1 = x0 + s1 * w + h;
        double y0 = my - offA - h;
        double y1 = y0 + s2 * ht + h;
        // A vertical segment has no vertical shift, so the block is centred on the middle instead
        // of hanging below it.
        if (a.x == b.x) {
            y0 = my - ht / 2.0;
            y1 = my + ht / 2.0;
        }
        // Likewise a horizontal segment has its block centred sideways.
        if (a.y == b.y) {
            x0 = mx - w / 2.0;
            x1 = mx + w / 2.0;
        }
        // Either sign may be negative, so the lower left corner is found by minimum.
        const double cornerX = std::min(x0, x1);
        const double cornerY = std::min(y0, y1);
        int i = 0;
        for (const std::string& line : lines) {
            if (line.empty())
                continue;
            // Lines stack upwards, so the first label stands lowest.
            dxfWriteTextPlain(out_, cornerX + h, cornerY + h + i * u, line, 0.0, u, 0, kLinkLayer);
            ++i;
        }
        return true;
    }

    std::vector<std::string> labelLines(const model::SectionLink& link) const {
        std::vector<std::string> lines;
        // Rows of 0 and below all become -1, the mark of an absent side.
        const int s = link.supplyRow > 0 ? link.supplyRow : -1;
        const int r = link.returnRow > 0 ? link.returnRow : -1;
        const model::PipeData& sp = link.supplyData;
        const model::PipeData& rp = link.returnData;
        const bool pipe = link.elementIndex == model::PipeSection;
        // Null for an element index outside the table; the 'l' and 'd' labels are then left out.
        const model::ElementColumns* columns =
            link.elementIndex >= 0 && link.elementIndex < static_cast<int>(model_.elementColumns.size())
                ? &model_.elementColumns[static_cast<std::size_t>(link.elementIndex)]
                : nullptr;
        auto add = [&](bool on, char letter, double a, double b) {
            if (on)
                lines.push_back(formatLabelValues(letter, s, r, a, b));
        };
        // Flow is labelled only if a present side has a shown value other than zero; its sign is
        // dropped in the text.
        const bool flowShown =
            (s != -1 && shownLabelValue(sp.flow) != 0) || (r != -1 && shownLabelValue(rp.flow) != 0);
        add(labels_.info[1] && flowShown, 'q', std::fabs(sp.flow), std::fabs(rp.flow));
        add(labels_.info[2] && columns && columns->dlina > 0, 'l', sp.dlina, rp.dlina);
        add(labels_.info[3] && columns && columns->diametr > 0, 'd', sp.diametr, rp.diametr);
        add(labels_.info[4] && pipe, 'v', sp.a9, rp.a9);
        add(labels_.info[7] && pipe, 'w', sp.a10, rp.a10);
        add(labels_.info[8] && pipe, 'p', sp.a14, rp.a14);
        add(labels_.info[12] && pipe, 'z', sp.tzam, rp.tzam);
        // Empty lines must go here, since the line count sets the height of the label block.
        std::erase_if(lines, [](const std::string& line) { return line.empty(); });
        return lines;
    }

    const model::CSchemeModel& model_;
    DxfOutput& out_;
    const DxfLabelSwitches& labels_;
    DxfMapLayers* map_;
    double d_;
};

} // namespace

// At 0.05 a text is 0.05 m high and a plain node circle has a radius of 0.01 m.
double dxfSizeFactor(const model::CSchemeModel& model) {
    return !model.currentSubnet && model.IsDetailed(false) ? 1.0 : 0.05;
}

void exportSchemeDxf(const model::CSchemeModel& model, DxfOutput& out, const DxfLabelSwitches& labels,
                     DxfMapLayers* map) {
    SchemeDxf(model, out, labels, map).write();
}

bool exportSchemeDxf(const model::CSchemeModel& model, const std::string& path,
                     const DxfLabelSwitches& labels, std::string& error, DxfMapLayers* map) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = "Не удалось создать файл " + path + ": " + std::strerror(errno);
        return false;
    }
    bool written = false;
    {
        // The inner scope ends the output object before the file it writes to is closed; the flush
        // result is kept for the check after it.
        DxfOutput out(file);
        exportSchemeDxf(model, out, labels, map);
        written = out.flush();
    }
    // fclose stands first so that the file is closed even when the flush failed; its own result
    // catches errors that show only on closing.
    if (std::fclose(file) != 0 || !written) {
        error = "Не удалось записать файл " + path;
        return false;
    }
    return true;
}

} // namespace pelta::exchange
