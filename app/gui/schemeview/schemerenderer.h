#pragma once
// One frame of the scheme: the underlays (background colour, map pass -1,
// web map tiles, pictures, geobase pass -2), the network (additional schemes, then the active
// one: links, nodes with their labels and values; the texts) and the top
// (geobase passes 1, 6, 33, map pass 6, frame, grid). The three parts draw
// separately, so that the view can keep each as a layer image; in order they
// give the whole frame. Links and nodes are found through a draw index per
// graph and drawn in the graph's key order.

#include <QPainter>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/gui/map/mapdrawpass.h"
#include "app/shell/linestyletable.h"
#include "app/shell/schemeviewsettings.h"
#include "dbaccess/mapshape.h"
#include "model/networkgraph.h"
#include "view/core/bgi.h"
#include "view/core/scrollgeometry.h"
#include "view/glyphs/symboldrawing.h"

namespace pelta::profile {
class Profile;
}
namespace pelta::model {
class CSchemeModel;
class CNetworkGraph;
struct ElementRecord;
struct SectionLink;
struct LinkRef;
} // namespace pelta::model

namespace pelta::app {

class SchemeColours;
class SchemeMapServices;

// An element drawn in this frame that carries a telemetry tag.
struct LivePlace {
    const model::ElementRecord* node = nullptr; // the node, or null for a link
    model::SectionLink* link = nullptr;
    std::string tag;
    view::Pixel from, to; // the segment (a link's state tag) or the text point (a value)
    char32_t pipe = U'П'; // the side of a link's state tag: "П" supply, "О" return
    bool state = false;   // an on/off tag of a valve-like element
    bool labelLine = false; // a value in the blank last line of a parameter box: `from` is the line's top
    int kind = 0;         // the element's symbol kind (state tags)
    int sizeClass = 1;
    double lineWidth = 1;
};

// Calls `dropped` when a node or link of a watched graph goes or the graph is
// invalidated: the live places hold pointers to its links and must go first.
class LivePlacesWatch : public model::GraphListener {
public:
    explicit LivePlacesWatch(std::function<void()> dropped) : dropped_(std::move(dropped)) {}
    ~LivePlacesWatch() override { watch({}); }
    LivePlacesWatch(const LivePlacesWatch&) = delete;
    LivePlacesWatch& operator=(const LivePlacesWatch&) = delete;
    // Watches these graphs (null entries skipped) instead of the ones before.
    void watch(const std::vector<model::CNetworkGraph*>& graphs);
    void nodeAdded(model::ElementRecord&) override {}
    void nodeRemoving(model::ElementRecord&) override { dropped_(); }
    void linkAdded(model::SectionLink&) override {}
    void linkRemoving(model::SectionLink&) override { dropped_(); }
    void graphInvalidated(bool destroyed) override;

private:
    std::function<void()> dropped_;
    std::vector<model::CNetworkGraph*> graphs_;
};

// The bounds of one graph (CNetworkGraph::Bounds), walked once and kept
// until the graph tells of a change: an element added or removed, positions
// changed, the graph cleared or gone. Asked for another graph, it follows that one.
class GraphBoundsMemo : public model::GraphListener {
public:
    GraphBoundsMemo() = default;
    ~GraphBoundsMemo() override { follow(nullptr); }
    GraphBoundsMemo(const GraphBoundsMemo&) = delete;
    GraphBoundsMemo& operator=(const GraphBoundsMemo&) = delete;
    model::DRect of(const model::CNetworkGraph& graph);
    // Takes the bounds of a graph found by a walk elsewhere (a fresh draw index's) as known.
    void know(const model::CNetworkGraph& graph, const model::DRect& bounds);
    // Walks of a graph made so far (what the tests watch).
    int walks() const { return walks_; }

    void nodeAdded(model::ElementRecord&) override { known_ = false; }
    void nodeRemoving(model::ElementRecord&) override { known_ = false; }
    void linkAdded(model::SectionLink&) override { known_ = false; }
    void linkRemoving(model::SectionLink&) override { known_ = false; }
    void graphInvalidated(bool destroyed) override;

private:
    void follow(model::CNetworkGraph* graph);
    model::CNetworkGraph* graph_ = nullptr;
    model::DRect bounds_{};
    bool known_ = false;
    int walks_ = 0;
};

// Where a graph's nodes and links lie, in the order of the full walk (nodes
// in key order; each link from its first end, in the node's list). The index
// listens to its graph and follows each addition and removal the graph makes;
// a removal takes the entry out before the element is freed. Entries carry
// the rank of their node (of the link's first end): ranks follow key order
// with room between them, a new node taking the middle of its neighbours'
// gap; links of one node keep the order of the node's list. Whatever it
// cannot follow (a gap used up, an entry not found, the graph cleared, a key
// changed, positions set directly) leaves the index stale: its entries are
// dropped at once and the renderer builds it again.
class SchemeDrawIndex : public model::GraphListener {
public:
    explicit SchemeDrawIndex(const model::CNetworkGraph& graph);
    ~SchemeDrawIndex() override;
    SchemeDrawIndex(const SchemeDrawIndex&) = delete;
    SchemeDrawIndex& operator=(const SchemeDrawIndex&) = delete;

    struct LinkEntry {
        model::SectionLink* link;
        std::uint8_t end; // the end the walk starts from
    };
    // Placed nodes in the rectangle (edges included), in key order.
    void nodesIn(double left, double top, double right, double bottom,
                 std::vector<model::ElementRecord*>& out) const;
    // Links between two placed nodes whose end-node box meets the rectangle, in walk order.
    void linksIn(double left, double top, double right, double bottom, std::vector<LinkEntry>& out) const;
    // The graph's bounds and placed nodes, kept in step with the changes.
    const dbaccess::MapBounds& bounds() const;
    int placedNodes() const { return placed_; }
    std::size_t nodeCount() const;
    std::size_t linkCount() const;
    // Bytes held by the index and its entries.
    std::size_t memoryBytes() const;
    // The graph changed in a way the index did not follow: build it again.
    bool stale() const { return stale_; }
    const model::CNetworkGraph* graph() const { return graph_; }
    // Full builds of this index (1 after construction).
    int builds() const { return builds_; }
    // True while the graph has told of no change since the index was built:
    // its bounds are then those of a fresh walk of the graph.
    bool asBuilt() const { return !told_ && !stale_; }
    // Indexes built in this process so far (what the benches watch).
    static long builtInProcess();

    void nodeAdded(model::ElementRecord& node) override;
    void nodeRemoving(model::ElementRecord& node) override;
    void linkAdded(model::SectionLink& link) override;
    void linkRemoving(model::SectionLink& link) override;
    void graphInvalidated(bool destroyed) override;

private:
    struct Trees;
    void markStale();
    bool rankOf(const model::ElementRecord& node, std::uint64_t& rank) const;
    void touchBounds(double x, double y);
    void widenBounds(double x, double y);
    model::CNetworkGraph* graph_;
    mutable dbaccess::MapBounds bounds_;
    mutable bool boundsDirty_ = false;
    int placed_ = 0;
    bool stale_ = false;
    bool told_ = false; // a change was told since the build
    int builds_ = 1;
    std::unique_ptr<Trees> trees_;
};

class SchemeRenderer {
public:
    // What one frame is drawn with; the pointers must outlive the frame.
    struct Input {
        model::CSchemeModel* model = nullptr;
        model::CNetworkGraph* graph = nullptr;             // null: nothing but the underlays
        std::vector<model::CNetworkGraph*> additional;     // drawn behind, in this order
        const model::ElementRecord* innerScheme = nullptr; // the composite whose scheme is shown
        const SchemeViewShared* shared = nullptr;
        const SchemeViewSwitches* switches = nullptr;
        const LineStyleTable* styles = nullptr;
        profile::Profile* profile = nullptr; // fonts and IsDop; null: the defaults
        SchemeMapServices* map = nullptr;
        // The web map's tiles on the painter, under the pictures; empty: none.
        std::function<void(QPainter&)> tiles;
        const SchemeColours* colours = nullptr; // the value bands' colours; null: none
        // The background pictures (DXF, then raster) on the painter, when shown.
        std::function<void(QPainter&)> pictures;
        // The parameter box of a link whose ends are at the pixels given.
        // With a telemetry reader running, the live value of the link's label text goes into the places.
        std::function<void(view::DrawingBackend&, const model::SectionLink&, double, double, double, double,
                           std::vector<LivePlace>*)>
            sectionLabel;
        bool directionTool = false; // the piezometric direction is being picked: no underlays, no map
        bool geobaseLoaded = false; // the view's scheme geobase is loaded
        bool pictureLoaded = false; // a DXF background exists (its extents serve an empty graph)
        view::WorldRect pictureExtents;
        bool liveReader = false; // a telemetry reader runs: tagged elements enter the live places
        int gridStep = 0;
        bool frameShown = true;
        int transparency = 255; // weight of the background layers: 1..254 fade them toward the background
        view::Colour background = 0xFFFFFF;
        // The device: world point at pixel (0, 0), units per pixel, size, 1:N and dots per inch.
        double originX = 0, originY = 0, unitsPerPixel = 1;
        int width = 0, height = 0;
        double displayScale = 1;
        // Pixel rectangles the frame is drawn for, the rest clipped away by the caller;
        // empty: all of it. While no text is drawn, links and nodes whose pixels cannot
        // reach them are skipped.
        std::vector<QRect> patch;
    };

    SchemeRenderer(view::CBgi& bgi, view::DrawingBackend& target, QPainter* painter, const Input& input);

    // The whole frame: underlays, network, top.
    void DrawSchemeContents();
    void drawUnderlays();
    void drawNetwork();
    void drawTop();

    // One graph: links, then nodes.
    void DrawSchemeGraph(const model::CNetworkGraph& graph, bool active);
    void DrawLink(model::LinkRef ref, int highlight);
    void DrawLinkSegment(model::LinkRef ref, int labelMode, double x1, double y1, double x2, double y2,
                         int highlight);
    // The object code of the link's tagged end along its whole polyline.
    void DrawLinkCode(model::LinkRef ref);
    void DrawNode(const model::ElementRecord& node, int highlight);
    void DrawNodeSymbol(const model::ElementRecord& node, int highlight);
    void DrawNodeLabel(const model::ElementRecord& node);
    void DrawTexts();
    void DrawGeobaseOverlays();
    void DrawFrameAndGrid();
    void ComputeSymbolScale();
    void SelectSchemeFont();
    bool IsNodeLabelShown(const model::ElementRecord& node, const std::string& text) const;
    bool IsNodeHidden(const model::ElementRecord& node) const;
    bool IsLinkHidden(const model::SectionLink& link) const;

    // The colour of a node's symbol.
    view::Colour nodeColour(const model::ElementRecord& node, int highlight) const;
    // The pipe colour of a link side (pipe 0 supply, 1 return) and its state.
    view::Colour linkColour(const model::SectionLink& link, int pipe, int sizeClass) const;

    // The state after a frame.
    bool extentsSet() const { return extentsSet_; }
    view::WorldRect extents() const { return extents_; }
    double symbolDivisor() const { return divisor_; }
    double labelScale() const { return labelScale_; }
    int sampleHeight() const { return sampleHeight_; }
    int nodeDensity() const { return density_; }
    const view::FontSpec& schemeFont() const { return font_; }
    std::vector<LivePlace>& livePlaces() { return live_; }
    // What the frame drew, one word each ("map -1", "pictures", "graph 2", "texts", "frame", ...).
    const std::vector<std::string>& trace() const { return trace_; }
    // The draw index of each graph, kept across frames by the caller (null: built per frame).
    void setIndexCache(std::map<const model::CNetworkGraph*, std::unique_ptr<SchemeDrawIndex>>* cache) {
        indexCache_ = cache;
    }
    // Off: every node and link is walked as the full scan does (the tests compare both).
    void setUseIndex(bool on) { useIndex_ = on; }
    // Extents a frame starts from (those of the previous frame, when only the top is drawn).
    void setExtents(bool set, view::WorldRect extents) {
        extentsSet_ = set;
        extents_ = extents;
    }
    // Elements drawn (links and nodes) in the last frame.
    std::size_t drawnElements() const { return drawn_; }
    // Links prepared together in a frame without symbols: a frame of more than
    // two such runs prepares them on worker threads, drawn in order on the
    // frame's thread. 0: every link drawn as a symbol is (the tests compare both).
    void setPlainLinkRun(std::size_t links) { plainRun_ = links; }

private:
    // A style entry as this frame draws it: width, pipe offset in pixels, dash period (0 solid).
    struct ResolvedStyle {
        double width = 1;
        double offset = 0;
        double dashPeriod = 0;
    };
    // The style table turned into this frame's colours and pixel measures, once per frame.
    void resolveStyles();
    // One line of a link side in a frame without symbols: what DrawElementSymbol
    // draws for it, with the colour and the style [group][laying] of its pen.
    struct PlainStroke {
        view::Colour colour;
        std::uint8_t group, laying;
        view::Pixel from, to;
    };
    // What drawing the links of a frame without symbols gives.
    struct PlainLines {
        std::vector<PlainStroke> strokes;
        std::size_t drawn = 0; // links drawn
        bool reached = false;  // a segment came as far as choosing its dash
    };
    // Whether this frame draws its links as plain lines through plainLink.
    bool plainLinks() const;
    // The lines DrawLink draws for the link in a frame without symbols; reads only.
    void plainLink(model::LinkRef ref, PlainLines& out) const;
    // Draws prepared lines as DrawLink would have drawn them.
    void drawPlainLines(const PlainLines& lines);
    // The links of the list (those `wanted`), prepared in runs on workers, drawn in order.
    void drawPlainLinkList(const std::vector<SchemeDrawIndex::LinkEntry>& links,
                           const std::function<bool(const model::SectionLink&)>& wanted);
    void drawSegment(model::LinkRef ref, int sizeClass, const ResolvedStyle& style, int labelMode, double x1,
                     double y1, double x2, double y2, int highlight);
    view::Pixel toPixel(double x, double y) const;
    double pixelX(double x) const { return (x - in_.originX) / in_.unitsPerPixel; }
    double pixelY(double y) const { return (y - in_.originY) / in_.unitsPerPixel; }
    bool beyondNodeScale() const;
    // Whether an element whose path spans these pixels can reach the patch (always without one).
    bool nearPatch(double left, double top, double right, double bottom) const;
    void mapPass(int pass, MapDrawTransform::Source source);
    const SchemeDrawIndex& indexOf(const model::CNetworkGraph& graph);
    int isInfo(int i) const;

    view::CBgi& bgi_;
    view::DrawingBackend& base_; // the target given
    // Where drawing goes: the target, or while the links are drawn on a painter, their line batch.
    view::DrawingBackend* target_;
    QPainter* painter_;
    Input in_;
    bool isDop_ = false;
    bool extentsSet_ = false;
    view::WorldRect extents_;
    view::WorldRect visible_;
    double divisor_ = 1;
    double labelScale_ = 1;
    int sampleHeight_ = 0;
    int density_ = 0;
    view::Colour pipeColour_[2][3][3]{};   // [pipe][state 0..2][group], role 0
    view::Colour secondColour_[2][3]{};    // [pipe][group]: state 0, role 1
    ResolvedStyle resolved_[3][4]{};       // [group][laying]
    const SchemeColours* bands_ = nullptr; // the value bands, null when none is set
    view::FontSpec font_;
    view::FontSpec largeFont_; // "Font Pelta Mag", read when the codes along links are shown
    view::SymbolView symbols_;
    std::vector<LivePlace> live_;
    std::vector<std::string> trace_;
    std::map<const model::CNetworkGraph*, std::unique_ptr<SchemeDrawIndex>>* indexCache_ = nullptr;
    std::map<const model::CNetworkGraph*, std::unique_ptr<SchemeDrawIndex>> ownIndex_;
    bool useIndex_ = true;
    std::size_t drawn_ = 0;
    std::size_t plainRun_ = 4096;
    PlainLines plainScratch_; // one link's lines outside a list
};

// 2 for a link whose node at end `end` has the object code "пар", 0 when its
// supply or return diameter is 400 or more, else 1.
int linkSizeClass(const model::SectionLink& link, int end);
// True when a link of the node leads to a node at (0, 0).
bool hasUnplacedNeighbour(const model::ElementRecord& node);
// "%s, %s" of the two values, or the one whose key is set; values beyond 1e9 count as 0.
std::string formatValuePair(long supplyKey, long returnKey, double supply, double back);
// A live value as drawn: cut to 256 characters, padded to 12 with (13 - length) / 2 blanks each side.
std::string paddedLiveValue(const std::string& utf8);
// A state tag's value closes the element: "Off" and "0".
inline bool liveValueCloses(const std::string& value) {
    return value == "Off" || value == "0";
}

} // namespace pelta::app
