#pragma once
// The editing tools of the scheme view without widgets: the view hands every
// click, pointer move, key and double click to SchemeTools, which finds the
// object under the point, asks the user through the prompter and carries out
// the edit through the scheme model. Each tool is a small class behind the
// abstract Tool, registered by its command id; an id without a class only
// becomes the current tool.
//
// Failures: each model operation is one write that tells the user why it
// failed and leaves the database and the graph as they were; the view is then
// neither marked modified nor redrawn. A click the view's rights refuse
// returns false without a message.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/elementrecord.h"
#include "model/schememodel.h"
#include "view/tools/hittest.h"
#include "view/tools/tooldispatch.h"

namespace pelta::prompt {
class Prompter;
}

namespace pelta::view {

// What the tools need of the view that holds them.
class ToolHost {
public:
    virtual ~ToolHost() = default;
    // The model of the shown scheme; null when none is loaded.
    virtual model::CSchemeModel* schemeModel() = 0;
    // The graphs drawn behind the shown one, in drawing order.
    virtual std::vector<model::CNetworkGraph*> behindGraphs() = 0;
    virtual prompt::Prompter& toolPrompter() = 0;
    virtual bool canEdit() const = 0;
    virtual bool canEditInRegistry() const = 0;
    virtual ViewState viewState() const = 0;
    // World units of one pixel of the target device (scale × device factor), and of the view alone.
    virtual double unitsPerDevicePixel() const = 0;
    virtual double unitsPerPixel() const = 0;
    virtual int gridStep() const = 0;
    // The document changed; the network image is stale (the backgrounds are not).
    virtual void markModified() = 0;
    virtual void redrawNetwork() = 0;
    // The rubber band or an outline changed.
    virtual void overlayChanged() {}
    virtual void setToolCursor(int /*toolId*/) {}
    // The current node and link the view marks (null: none).
    virtual void setCurrentObject(const model::ElementRecord* /*node*/, const model::SectionLink* /*link*/) {}
    // The network shown again after an inner scheme (its saved scale and origin).
    virtual void returnToNetwork() {}
    virtual void showInnerScheme(const model::ElementRecord& /*composite*/) {}
    virtual void statusText(int /*pane*/, const std::string& /*text*/) {}
    // The element window of an object; those of later parts of the program are not there yet.
    virtual void openElementWindowAt(const dbaccess::MapPoint& /*point*/) {}
    // The entered points of a map object (tool moveMapObject) or of its label
    // box (moveMapLabel) are done; false: nothing was written.
    virtual bool finishMapShape(int /*toolId*/, const std::vector<dbaccess::MapPoint>& /*points*/) {
        return false;
    }
    // Reads the network again after a write that changed the stored scheme only.
    virtual void reloadNetwork();
    // The window of the measured object at `node`; false when the table of
    // measured objects cannot be read.
    virtual bool showMeasuredObject(const model::ElementRecord& /*node*/) { return false; }
};

class SchemeTools;

// One tool: what a button press, a pointer move, a release and a key do
// while it is current, and what choosing and leaving it do.
class Tool {
public:
    virtual ~Tool() = default;
    // A press in the idle mouse state; true when the tool handled it.
    virtual bool press(SchemeTools& tools, const dbaccess::MapPoint& clicked) = 0;
    virtual void move(SchemeTools&, const dbaccess::MapPoint&) {}
    virtual void release(SchemeTools&, const dbaccess::MapPoint&) {}
    // A click while this tool's entry is in progress (mouse state 28 or 30),
    // at the snapped point; false: not handled here.
    virtual bool entryClick(SchemeTools&, const dbaccess::MapPoint& /*snapped*/) { return false; }
    // A double click ends this tool's entry in progress; false: not handled here.
    virtual bool finishEntry(SchemeTools&, const dbaccess::MapPoint& /*at*/) { return false; }
    virtual bool key(SchemeTools&, int) { return false; }
    virtual void activate(SchemeTools&) {}
    virtual void deactivate(SchemeTools&) {}
};

class SchemeTools {
public:
    explicit SchemeTools(ToolHost& host);
    ~SchemeTools();
    SchemeTools(const SchemeTools&) = delete;
    SchemeTools& operator=(const SchemeTools&) = delete;

    // Registers (replaces) the tool of a command id.
    void registerTool(int id, std::unique_ptr<Tool> tool);
    bool hasTool(int id) const { return tools_.count(id) != 0; }

    // Choosing a tool by its command; 12878 with a selected node asks and deletes the selection instead.
    void OnToolCommand(int id);
    // A button press at the clicked world point; see the header.
    bool OnToolPoint(const dbaccess::MapPoint& clicked);
    // The pointer moved over world point `at`: the rubber band follows it.
    void OnToolMove(const dbaccess::MapPoint& at);
    // The entry of a shape ended (a double click, or Enter).
    bool OnToolPolygonDone();
    // Delete while a map object's point is picked: the point goes when more than two remain.
    bool deleteMapPoint();
    // A double click: finishes an entry in progress, else opens the object's window.
    void OnDoubleClick(const dbaccess::MapPoint& at);
    // Escape: the entry in progress is dropped, the tool stays.
    void cancelEntry();
    // Another graph is shown: the entry and the objects remembered go.
    void forgetObjects();

    CommandState commandState(int id) const;
    const ToolState& state() const { return state_; }
    ToolState& state() { return state_; }
    int currentTool() const { return state_.currentTool; }
    void setCurrentTool(int id) { state_.currentTool = id; }
    void setMouseState(MouseState s) { state_.mouseState = s; }

    // The operations of the tools -------------------------------------------------

    ObjectHit FindObjectAt(const dbaccess::MapPoint& at, double pixels = kHitPixels);
    bool DeleteObjectAt(const dbaccess::MapPoint& at);
    bool BeginMoveLine(model::LinkRef link);
    bool ApplyLinkShape(model::LinkRef link, const std::vector<dbaccess::MapPoint>& points);
    bool ShowConvertedNodeList(model::ElementRecord* node, const dbaccess::MapPoint& snapped);
    bool SelectIsolatedFragment(const dbaccess::MapPoint& at);

    // The click being handled: as clicked, snapped to the grid, and what lies under it.
    const dbaccess::MapPoint& clicked() const { return clicked_; }
    const dbaccess::MapPoint& snapped() const { return snapped_; }
    const ObjectHit& hit() const { return hit_; }
    bool hitInShown() const;
    ToolHost& host() { return host_; }
    model::CSchemeModel* model() { return host_.schemeModel(); }
    model::CNetworkGraph* graph();

    // Memory of the operations in progress (keys, so a reload cannot leave them dangling).
    std::optional<model::NodeKey> firstNode;
    std::optional<model::NodeKey> convertedNode;
    model::LinkRef lineBeingMoved; // the link whose end or shape is being changed
    std::optional<model::NodeKey> previousDirectionNode;
    std::vector<dbaccess::MapPoint> shiftPoints;

    // Yes/No question; true for Yes.
    bool ask(const std::string& text, const std::string& caption = {});
    void tell(const std::string& text, const std::string& caption = {});
    // After a successful edit: the document is modified and the network drawn again.
    void changed();
    model::ElementRecord* nodeOf(const std::optional<model::NodeKey>& key);
    // The status text of the line being entered: its whole length and that of the last segment.
    std::string entryLengthText() const;

private:
    bool continueEntry();
    // A click while a map object's points are edited: picks the point under
    // it, inserts one on a segment beside it, or moves the picked one there.
    bool editMapPoints();
    void insertMapPoint();
    void finishLineEntry(model::ElementRecord* hitNode);
    bool finishReshape();

    ToolHost& host_;
    ToolState state_;
    std::map<int, std::unique_ptr<Tool>> tools_;
    dbaccess::MapPoint clicked_;
    dbaccess::MapPoint snapped_;
    ObjectHit hit_;
};

// Registers the tools this library builds.
void registerEditingTools(SchemeTools& tools);
// Tool 12797: a click on a node shows its measured object (registered by registerEditingTools).
void registerMeasuredObjectTool(SchemeTools& tools);

} // namespace pelta::view
