// The scheme view's line styles, colour ranges and the parameter labels of links.

#include <QCoreApplication>
#include <cmath>
#include <filesystem>

#include "app/gui/dialogs/colorrangedialogs.h"
#include "app/gui/dialogs/linestyledialog.h"
#include "app/gui/frame/mainframe.h"
#include "app/gui/schemeview/peltaview.h"
#include "app/shell/linestyletable.h"
#include "app/shell/stylesample.h"
#include "dbaccess/numberutils.h"
#include "model/networktables.h"
#include "model/schememodel.h"
#include "model/sectionlink.h"
#include "platform/profile/profile.h"
#include "view/core/sectionlabels.h"

namespace pelta::app {

// Needs the application profile, which the dialog works with; without it nothing opens. The node
// size and colour are taken into switches_ only when the dialog is accepted.
void CPeltaView::chooseLineStyle() {
    if (!environment_.profile)
        return;
    LineStyleDialog dialog(applicationLineStyles(), *environment_.profile, this);
    // ringColour holds red in the low byte, while QColor::fromRgb expects it in bits 16 to 23. A
    // stored 0x0000FF becomes 0xFF0000, which is red in both forms.
    dialog.setNodeColour(
        QColor::fromRgb(dbaccess::swapRedBlue(static_cast<std::uint32_t>(switches_.ringColour))));
    if (dialog.exec() != QDialog::Accepted)
        return;
    switches_.ring = dialog.pointObjectSize();
    // The mask drops the alpha byte that QColor::rgb() sets, so that only the three channels are
    // swapped and stored.
    switches_.ringColour = static_cast<int>(
        dbaccess::swapRedBlue(static_cast<std::uint32_t>(dialog.nodeColour().rgb() & 0xFFFFFF)));
    message(QStringLiteral("Стили линий сохранены"));
    Redraw(true);
    // The styles belong to the application: every other scheme window draws them anew.
    if (QWidget* root = window())
        for (CPeltaView* view : root->findChildren<CPeltaView*>())
            if (view != this)
                view->Redraw(true);
}

// Uses the main frame's program folder, or the executable's folder when the view's window is not a
// MainFrame. Whether the file exists is not tested.
std::string CPeltaView::helpDatabasePath() const {
    const auto* frame = qobject_cast<const MainFrame*>(window());
    const std::filesystem::path folder =
        frame ? frame->programFolder()
              : std::filesystem::path(QCoreApplication::applicationDirPath().toStdString());
    return (folder / "Help_Основная.mdb").string();
}

// Any id other than colourPipesByValue passes false to ColourByValue.
void CPeltaView::chooseColourRanges(int commandId) {
    ColourByValue(commandId == viewcommand::colourPipesByValue);
}

// A profile may hold a negative height, as Windows fonts do when the height is that of the
// characters; -13 becomes 13 here.
view::FontSpec CPeltaView::sectionLabelFont() const {
    view::FontSpec font = profileFont(environment_.profile, "Font Pelta");
    font.height = std::abs(font.height);
    return font;
}

// The limit itself still counts as shown: with masPodp 2000, a scale of 1000 and a factor of 2 the
// labels are drawn, and above that they are not.
bool CPeltaView::sectionLabelsShown() const {
    return scale() * transform().resolutionFactor() <= shared().masPodp;
}

// Returns true if a label box was drawn. live may be null, and then no place for a live value is
// reserved or reported.
bool CPeltaView::DrawSectionLabels(view::DrawingBackend& target, const model::SectionLink& link,
                                   const view::FontSpec& font, double x1, double y1, double x2, double y2,
                                   std::vector<LivePlace>* live) {
    // One pipe is enough for a label; only a link with neither a supply nor a return row is
    // skipped.
    if (!link.labelShown || (link.supplyRow == -1 && link.returnRow == -1))
        return false;
    // The index is checked against the list before it is used, and a kind of element without a
    // result table gets no label.
    const auto elements = model::elementTableList();
    if (link.elementIndex < 0 || link.elementIndex >= static_cast<int>(elements.size()) ||
        elements[static_cast<std::size_t>(link.elementIndex)].resultTable.empty())
        return false;
    view::LinkLabelData data;
    data.supplyKey = link.supplyRow;
    data.returnKey = link.returnRow;
    data.pipeSection = link.elementIndex == model::PipeSection;
    if (const model::CSchemeModel* scheme = model();
        scheme && link.elementIndex < static_cast<int>(scheme->elementColumns.size())) {
        const model::ElementColumns& columns =
            scheme->elementColumns[static_cast<std::size_t>(link.elementIndex)];
        // A negative column number means that the table has no such column. Without a model, or
        // with an index past its columns, both flags keep their defaults.
        data.hasLength = columns.dlina >= 0;
        data.hasDiameter = columns.diametr >= 0;
    }
    // The values are matched to Pipe by position, so their order must follow the order of its
    // fields.
    auto pipe = [](const model::PipeData& from) {
        return view::LinkLabelData::Pipe{from.flow, from.dlina, from.diametr, from.a9,
                                         from.a10,  from.a14,   from.tzam};
    };
    data.supply = pipe(link.supplyData);
    data.back = pipe(link.returnData);
    // The label text is the tag whose live value the blank last line shows.
    data.liveValue = live && !link.opc.empty();
    const std::vector<std::string> lines = view::sectionLabelLines(data, switches_.isInfo);
    std::vector<view::LiveValueEntry> entries;
    const bool drawn = view::drawSectionLabelBox(target, lines, font, backgroundColour(), x1, y1, x2, y2,
                                                 data.liveValue ? link.opc.str() : std::string(), &entries);
    // live is used without a test, which relies on entries staying empty when no tag was passed; a
    // tag is passed only if live is not null.
    for (const view::LiveValueEntry& entry : entries) {
        LivePlace place;
        place.tag = entry.tag;
        place.from = entry.at;
        place.labelLine = true;
        live->push_back(place);
    }
    return drawn;
}

} // namespace pelta::app
