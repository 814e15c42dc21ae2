// The scheme view's display switches and scales, the work modes "АРМ ПТС" and
// "АРМ ПС", the repair-object tool with its chosen object and the
// hydrostatic zones of the network, and the tool that adds objects drawn by
// the user to a layer of the scheme's geobase. The switches are written to the profile
// when the view closes and read when it opens.

#include <algorithm>
#include <cmath>

#include "app/gui/frame/mainframe.h"
#include "app/gui/map/geobasemap.h"
#include "app/gui/map/shapeentrytool.h"
#include "app/gui/schemeview/peltaview.h"
#include "app/gui/schemeview/schemedocument.h"
#include "app/gui/schemeview/selectiondialogs.h"
#include "model/networkgraph.h"
#include "model/schememodel.h"
#include "model/sectionlink.h"
#include "platform/prompt/prompter.h"
#include "platform/text/numtext.h"
#include "view/tools/schemetools.h"
#include "view/tools/toolids.h"

namespace pelta::app {

namespace {

namespace c = viewcommand;

// The objects of the repair tool, in the order offered, with their codes.
struct RepairObject {
    // Serves twice: as the text in the chooser and as the geobase layer that RepairTool adds to.
    // Changing a name here also changes the layer written.
    const char* name;
    int code;
};
// The chooser returns a position in this array, and that position, not the code, goes into
// repairObjectKind_. Picking the third entry stores 2, although its code is 4. Reordering the
// entries changes what a stored position means.
constexpr RepairObject kRepairObjects[] = {{"Воздушник", 2},
                                           {"Дренаж", 3},
                                           {"Компенсатор", 4},
                                           {"Неподвижная опора", 5},
                                           {"Спусковое устройство", 1}};

// Hydrostatic zones: the start values, the reserve over the highest top and the band of one zone.
constexpr double kLowestStart = 1.0e10;
// The start values lie beyond any real elevation, so the first node examined replaces both.
constexpr double kHighestStart = -1.0e10;
// In metres, like the heads reported to the user.
constexpr double kHeadReserve = 5.0;
constexpr double kZoneBand = 60.0;
constexpr std::uint32_t kZoneColour = 0x00C000; // green, as RGB

// Toolbar indices of the work modes (the main frame's).
constexpr int kRegistryToolbarIndex = 4;
constexpr int kPsToolbarIndex = 6;
// Menu modes of the two workplaces.
constexpr int kMenuModePts = 3;
constexpr int kMenuModePs = 4;

// The repair mark of a pipe section: from the click projected onto the
// section's polyline to the click moved 5 m along the section (from its first
// end towards its second).
dbaccess::MapShape repairMarkAlong(model::LinkRef ref, const dbaccess::MapPoint& at) {
    // Both ends are dereferenced without a test, so the caller must have checked them;
    // RepairTool::press does.
    const model::SectionLink& link = *ref.link;
    std::vector<dbaccess::MapPoint> line{link.end[0]->position};
    // The shape is requested from end 0 whichever end the hit refers to, because the list built
    // here starts at end[0] and closes with end[1].
    const dbaccess::MapShape inner = model::CNetworkGraph::linkShapeFrom(model::LinkRef{ref.link, 0});
    line.insert(line.end(), inner.points.begin(), inner.points.end());
    line.push_back(link.end[1]->position);
    // The first end is the starting candidate, so there is a result even if no segment comes
    // nearer.
    dbaccess::MapPoint best = line.front();
    double bestDistance = std::hypot(at.x - best.x, at.y - best.y);
    for (std::size_t i = 1; i < line.size(); ++i) {
        const double dx = line[i].x - line[i - 1].x, dy = line[i].y - line[i - 1].y;
        const double length2 = dx * dx + dy * dy;
        // The position of the projection along the segment, from 0 to 1. Clamping keeps it between
        // the segment's ends, and a segment of zero length uses its start point instead of
        // dividing by zero.
        const double t =
            length2 > 0
                ? std::clamp(((at.x - line[i - 1].x) * dx + (at.y - line[i - 1].y) * dy) / length2, 0.0, 1.0)
                : 0.0;
        const dbaccess::MapPoint p{line[i - 1].x + t * dx, line[i - 1].y + t * dy, 0.0};
        const double distance = std::hypot(at.x - p.x, at.y - p.y);
        // The strict comparison keeps the earlier segment when two are equally near, as at a
        // shared corner.
        if (distance < bestDistance) {
            best = p;
            bestDistance = distance;
        }
    }
    // The direction comes from the straight line between the two ends, not from the segment that
    // was clicked, so on a bent section the mark may not be parallel to the pipe beside it.
    const double ex = line.back().x - line.front().x, ey = line.back().y - line.front().y;
    const double span = std::hypot(ex, ey);
    dbaccess::MapShape mark;
    mark.kind = dbaccess::MapShape::Line;
    mark.AddPoint(best.x, best.y);
    // The offset is 500 world units and starts from the click, not from its projection. For a
    // section from (0, 0) to (3000, 4000) it is (300, 400): a click at (1500, 2100) gives a mark
    // from (1548, 2064) to (1800, 2500). When both ends coincide there is no direction, and the
    // mark runs along x.
    mark.AddPoint(at.x + (span > 0 ? 500.0 * ex / span : 500.0), at.y + (span > 0 ? 500.0 * ey / span : 0.0));
    return mark;
}

// Tool 15233: a click on a section adds the chosen repair object's mark to the scheme geobase.
class RepairTool : public view::Tool {
public:
    // Keeps a reference to the view, so the view must outlive the tool, and its own copy of the
    // layer name.
    RepairTool(CPeltaView& view, std::string layer) : view_(view), layer_(std::move(layer)) {}
    // Returns false on every path, also after a mark was added, so the result does not tell
    // success from failure. Failures are told to the user, except for the missing right to edit.
    bool press(view::SchemeTools& tools, const dbaccess::MapPoint& at) override {
        if (!tools.host().canEdit())
            return false;
        const model::LinkRef ref = tools.hit().link;
        // A section with a missing end is refused here because repairMarkAlong reads the positions
        // of both.
        if (!ref || !ref.link->end[0] || !ref.link->end[1]) {
            tools.tell("Не выбран участок");
            return false;
        }
        // Looked up at each click instead of being stored, so the tool does not hold a pointer to
        // a geobase that has since gone.
        SchemeGeobase* geobase = SchemeGeobase::of(&view_);
        if (!geobase) {
            tools.tell("Геобаза схемы не загружена: отметка не добавлена");
            return false;
        }
        // A result of 0 or less means that nothing was added; the map's last error then explains
        // why, and the scheme is not marked as modified.
        if (geobase->map.AddObject(layer_, repairMarkAlong(ref, at)) <= 0) {
            tools.tell(geobase->map.lastError());
            return false;
        }
        view_.markModified();
        view_.repaintMarks();
        return false;
    }

private:
    CPeltaView& view_;
    std::string layer_;
};

} // namespace

// Lists the same ids that runWorkModeCommand has cases for. A new command has to be added to both,
// and to workModeCommandState if it can be checked or refused.
bool CPeltaView::isWorkModeCommand(int commandId) {
    switch (commandId) {
    case c::nodeNames:
    case c::nodeNamesScheme:
    case c::nodeNamesNetwork:
    case c::auxiliarySections:
    case c::registryLabels:
    case c::hashNames:
    case c::meters:
    case c::flowDistribution:
    case c::keepProportions:
    case c::nominalScale:
    case c::labelScale:
    case c::workplacePts:
    case c::workplacePs:
    case c::additionalObject:
    case c::repairObject:
    case c::hydrostaticZones:
        return true;
    default:
        return false;
    }
}

// Returns true on every path, so availability has to be read from enabled. Commands without a
// case, such as the two scales, are reported enabled and unchecked. The reason pointer may be null
// and is written just on refusal.
bool CPeltaView::workModeCommandState(int commandId, bool& enabled, bool& checked, QString* reason) const {
    enabled = true;
    checked = false;
    // Returns true so that it can stand after || in a return statement: it runs when the condition
    // before it fails, disables the command and still yields the common result.
    auto refuse = [&](const char* why) {
        enabled = false;
        if (reason)
            *reason = QString::fromUtf8(why);
        return true;
    };
    const SchemeViewSwitches& s = switches_;
    switch (commandId) {
    case c::nodeNames:
    case c::nodeNamesScheme:
        checked = s.isPodp != 0;
        return true;
    case c::nodeNamesNetwork:
        checked = s.isPodp == 0;
        return true;
    case c::auxiliarySections:
        checked = s.isRezhim != 0;
        return true;
    case c::registryLabels:
        checked = s.isPodpPO != 0;
        return true;
    case c::hashNames:
        checked = s.isPodpRes != 0;
        return true;
    case c::meters:
        checked = s.isPribor != 0;
        return true;
    case c::flowDistribution:
        checked = s.isNaprDav != 0;
        return true;
    case c::keepProportions:
        checked = shared().isMas != 0;
        return true;
    case c::workplacePts:
        checked = menuMode() == kMenuModePts;
        return true;
    case c::workplacePs:
        checked = menuMode() == kMenuModePs;
        return true;
    case c::additionalObject:
        checked = tools_->currentTool() == view::tool::additionalObject;
        return CanEdit() || refuse("нет права изменять схему в этом режиме");
    case c::repairObject:
        checked = tools_->currentTool() == view::tool::accidentMark;
        return CanEdit() || refuse("нет права изменять схему в этом режиме");
    case c::hydrostaticZones:
        return (graph() != nullptr) || refuse("сеть схемы не загружена");
    default:
        return true;
    }
}

// Asks workModeCommandState first, so a command that is disabled does nothing even when called
// directly. Cases that end in break share the redraw at the bottom; those that return look after
// their own updating or need none.
void CPeltaView::runWorkModeCommand(int commandId) {
    bool enabled = false, checked = false;
    workModeCommandState(commandId, enabled, checked, nullptr);
    if (!enabled)
        return;
    // A reference, so the assignments below change the view's own switches.
    SchemeViewSwitches& s = switches_;
    auto redraw = [this] {
        invalidateNetworkLayer();
        Redraw(true);
        emit commandStatesChanged();
    };
    // Asks for a scale with the present value filled in. Cancelling or typing something that is
    // not a number leaves the value alone. A number below 10, zero and negatives included, selects
    // the fallback: typing 5 for the standard scale stores 1500.
    auto scale = [this](const char* prompt, const char* caption, double& value, double fallback) {
        const std::optional<std::string> typed =
            prompter().inputText(prompt, caption, text::formatC("%g", value));
        if (!typed)
            return;
        double number = 0.0;
        if (!scanLg(*typed, number)) {
            tell("\"" + *typed + "\" не число: масштаб не изменён");
            return;
        }
        value = number < 10.0 ? fallback : number;
    };
    switch (commandId) {
    case c::nodeNames:
    case c::nodeNamesScheme:
    case c::nodeNamesNetwork:
        s.isPodp = s.isPodp ? 0 : 1;
        // Switching these names on switches the registry labels off; switching them off leaves the
        // labels as they are.
        if (s.isPodp)
            s.isPodpPO = 0;
        break;
    case c::auxiliarySections:
        s.isRezhim = s.isRezhim ? 0 : 1;
        break;
    case c::registryLabels:
        s.isPodpPO = s.isPodpPO ? 0 : 1;
        break;
    case c::hashNames:
        s.isPodpRes = s.isPodpRes ? 0 : 1;
        // These names need the node names on and the registry labels off. Switching them off again
        // does not restore the earlier settings.
        if (s.isPodpRes) {
            s.isPodp = 1;
            s.isPodpPO = 0;
        }
        break;
    case c::meters:
        s.isPribor = s.isPribor ? 0 : 1;
        break;
    case c::flowDistribution:
        s.isNaprDav = s.isNaprDav ? 0 : 1;
        break;
    case c::keepProportions:
        // This flag and the two scales live in shared(), not in switches_.
        shared().isMas = shared().isMas ? 0 : 1;
        break;
    case c::nominalScale:
        scale("Введите стандартный масштаб", "Стандартный масштаб", shared().masPic, 1500.0);
        break;
    case c::labelScale:
        scale("Введите масштаб откл.надписей", "Масштаб откл.надписей", shared().masPodp, 5000.0);
        break;
    case c::workplacePts:
    case c::workplacePs: {
        const bool pts = commandId == c::workplacePts;
        SetMenuMode(pts ? kMenuModePts : kMenuModePs);
        // The cast gives null when the view's window is not a main frame; the mode is then set
        // without touching any toolbars.
        if (auto* frame = qobject_cast<MainFrame*>(window()))
            frame->setToolbars(-1, -1, kRegistryToolbarIndex, -1, pts ? -1 : kPsToolbarIndex);
        viewport()->update();
        break;
    }
    case c::repairObject: {
        QStringList names;
        for (const RepairObject& object : kRepairObjects)
            names << QString::fromUtf8(object.name);
        const Choice choice = chooseItem(106, QStringLiteral("Установка узла и его типа"), names);
        // The range test protects the array access below, since the index comes straight from the
        // chooser.
        if (choice.code != QDialog::Accepted || choice.index < 0 || choice.index >= names.size())
            return;
        repairObjectKind_ = choice.index;
        // The layer is fixed when the tool is constructed, so each choice registers a new tool.
        // That has to happen before OnToolCommand makes the tool current.
        tools_->registerTool(view::tool::accidentMark,
                             std::make_unique<RepairTool>(*this, kRepairObjects[choice.index].name));
        tools_->cancelEntry();
        tools_->OnToolCommand(view::tool::accidentMark);
        emit commandStatesChanged();
        return;
    }
    case c::additionalObject:
        chooseAdditionalObjectLayer();
        return;
    case c::hydrostaticZones:
        HydrostaticZones();
        return;
    default:
        return;
    }
    redraw();
}

// Lets the user pick a layer and starts a shape entry tool that writes to it. Nothing is changed
// in the view's tools until a layer has been chosen and found, so cancelling keeps the current
// tool.
void CPeltaView::chooseAdditionalObjectLayer() {
    SchemeGeobase* geobase = SchemeGeobase::of(this);
    if (!geobase || !geobase->map.classifier()) {
        tell("Геобаза схемы не загружена: дополнительные объекты вводить некуда");
        return;
    }
    geobase->layers.refresh();
    // The name is copied out because the dialog, and the frozen picture with it, ends with the
    // block below.
    std::string chosen;
    {
        view::CScroll::FrozenPicture frozen(*this);
        TablesListDialog dialog(this, geobase->layers, QStringLiteral("Выберите создаваемый объект"), -1);
        if (dialog.exec() != QDialog::Accepted || !dialog.chosenLayer())
            return;
        chosen = dialog.chosenLayer()->name;
    }
    // The name from the dialog is looked up again in the classifier, which supplies the kind of
    // shape to enter.
    const gismap::CMapLayer* layer = geobase->map.classifier()->FindLayer(chosen);
    if (!layer)
        return;
    // Read by enteredSymbol to draw the oriented symbol under the pointer, so it must be set
    // before the entry begins.
    pendingLayer_ = chosen;
    // Into the scheme's own geobase, while the scheme may be edited.
    const ShapeEntryTarget target{chosen, layer->kind,
                                  [this, chosen](view::SchemeTools& tools, const dbaccess::MapShape& shape) {
                                      // This runs after the method has returned, when a shape is
                                      // complete. It therefore holds its own copy of the layer
                                      // name and looks the geobase up again.
                                      SchemeGeobase* own = SchemeGeobase::of(this);
                                      if (!own) {
                                          tools.tell("Геобаза схемы не загружена: объект не добавлен");
                                          return false;
                                      }
                                      if (own->map.AddObject(chosen, shape) <= 0) {
                                          tools.tell(own->map.lastError());
                                          return false;
                                      }
                                      markModified();
                                      repaintMarks();
                                      return true;
                                  }};
    tools_->registerTool(view::tool::additionalObject,
                         std::make_unique<ShapeEntryTool>([target](view::SchemeTools& tools) {
                             // The right to edit is tested whenever the tool asks for its target,
                             // not once at registration, so losing the right later stops new
                             // entries.
                             return tools.host().canEdit() ? std::optional(target) : std::nullopt;
                         }));
    tools_->cancelEntry();
    tools_->OnToolCommand(view::tool::additionalObject);
    SetToolCursor(view::tool::additionalObject);
    emit commandStatesChanged();
}

// Works in two passes over the network. The first finds the highest top and the lowest node among
// those reachable from the first node; the second walks from that lowest node to mark the lower
// zone. It replaces the current selection and colours.
void CPeltaView::HydrostaticZones() {
    model::CNetworkGraph* shown = graph();
    if (!shown)
        return;
    if (shown->nodes().empty()) {
        prompter().messageBox("Нет узлов", "Гидростатические зоны", prompt::Buttons::Ok,
                              prompt::Icon::Information, prompt::Answer::Ok);
        return;
    }
    double lowest = kLowestStart;
    double highest = kHighestStart;
    model::ElementRecord* lowestNode = nullptr;
    shown->ClearMarks();
    // Taking the first node is valid because an empty network has returned above.
    shown->LabelLevels(&shown->nodes().begin()->second, nullptr);
    // Only the nodes reached from the first node take part; the first lowest wins a tie.
    for (auto& [key, node] : shown->nodes()) {
        if (node.level == -1)
            continue;
        // The top of a node is its elevation plus hz: 120 and 10 give 130.
        highest = std::max(highest, node.geodz + node.hz);
        if (node.geodz < lowest) {
            lowest = node.geodz;
            lowestNode = &node;
        }
    }
    if (!lowestNode)
        return;
    // Levels are used again to tell which nodes the zone walk reached, so the marks of the first
    // pass must be cleared before it.
    shown->ClearMarks();
    shown->HydrostaticZoneWalk(lowestNode, nullptr, kZoneBand);
    // The lower zone: selected, and drawn in green.
    colours_.reset(shown);
    for (auto& [key, node] : shown->nodes()) {
        // Written for every node, so nodes outside the zone lose an earlier selection.
        node.selected = node.level != -1 ? 1 : 0;
        if (node.selected)
            colours_.setNode(&node, kZoneColour);
        // A section is listed at both of its nodes; taking it from end 0 colours it once. Both
        // pipes get the colour.
        for (model::LinkRef ref : model::linksOf(&node))
            if (ref.end == 0 && ref.link->selected)
                for (int pipe = 0; pipe < 2; ++pipe)
                    colours_.setLink(ref.link, pipe, kZoneColour);
    }
    // With a highest top of 130 and a lowest node at 100, the full head is 135 and the piezometric
    // head 35.
    const double full = highest + kHeadReserve;
    // Drawn before the message box, which waits for the user, so the green zone can be seen while
    // the figures are read.
    invalidateNetworkLayer();
    Redraw(true);
    prompter().messageBox(
        text::formatC("Полный статический напор %g м.\nПьезометрический статический напор %g м.\n"
                      "Минимальная геодезическая отметка верха трубы %g м. у узла %s %s\n"
                      "Объекты нижней зоны окрашены зеленым цветом",
                      full, full - lowest, lowest, lowestNode->key.kod.c_str(), lowestNode->key.uzel.c_str()),
        "Гидростатические зоны", prompt::Buttons::Ok, prompt::Icon::Information, prompt::Answer::Ok);
    // The lowest node is brought into view after the message that names it, and the picture is
    // then drawn again for the new position.
    ensurePointVisible(lowestNode->position.x, lowestNode->position.y);
    invalidateNetworkLayer();
    Redraw(true);
    emit commandStatesChanged();
}

} // namespace pelta::app
