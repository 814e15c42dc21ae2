/*
 * Draws a small network in a shown main window, colours its pipes by a result column and reads the
 * colours back from the grabbed pixels. The scheme is opened and laid out first; the result table
 * is added afterwards, each coloured link is given its row number by hand, and a fixed answer
 * replaces the range dialog before the command runs. Colours are sampled at the projected middle
 * of each section, so the checks follow whatever transform the view has.
 */
#include <gtest/gtest.h>

#include <QMdiArea>
#include <QMdiSubWindow>

#include "app/gui/frame/mainframe.h"
#include "app/gui/frame/mdiclientarea.h"
#include "app/gui/schemeview/peltaview.h"
#include "app/shell/commandtable.h"
#include "guifixture.h"
#include "model/networkgraph.h"
#include "model/sectionlink.h"
#include "model/tests/schemefixture.h"

namespace pelta::app {
namespace {

using testing::GuiFixture;

int pixelsOf(const QImage& image, view::Pixel at, QRgb colour) {
    return testing::pixelsOf(image, at.x, at.y, colour, 2);
}

// Four supply sections; UT_OUT gives three of them a13 values in the three
// bands (10 and 30 the limits; −40 by its absolute value in the third).
TEST(SchemeHighlightPicture, SectionsAreDrawnInTheirBandsColourAndTheRestAsBefore) {
    GuiFixture fixture;
    model::testing::SchemeFixture scheme;
    // The nodes form a U, so the section middles (2000, 1000), (4000, 1000), (5000, 2000) and
    // (4000, 3000) lie far apart and a sample does not pick up a neighbour's colour.
    const std::vector<std::pair<const char*, std::pair<double, double>>> places = {{"A", {1000, 1000}},
                                                                                   {"B", {3000, 1000}},
                                                                                   {"C", {5000, 1000}},
                                                                                   {"D", {5000, 3000}},
                                                                                   {"E", {3000, 3000}}};
    for (const auto& [name, at] : places)
        scheme.addNode("Узел", "1", name, "П", at.first, at.second);
    // The index in this list ties a section to its value, its result row and its expected band, so
    // the order must match `values` and `bands`.
    const std::vector<std::pair<const char*, const char*>> sections = {
        {"A", "B"}, {"B", "C"}, {"C", "D"}, {"D", "E"}};
    for (const auto& [from, to] : sections)
        scheme.addElement("Участок теплопровода", "1", from, "П", to, "П", {}, 100.0, 0.2);
    // Declared after both fixtures, so the window is destroyed before them.
    auto frame = fixture.makeFrame();
    frame->resize(1000, 800);
    frame->show();
    ASSERT_TRUE(frame->openDocument(QString::fromStdString(scheme.path())));
    auto* view = qobject_cast<CPeltaView*>(frame->activeSchemeView());
    ASSERT_NE(view, nullptr);
    frame->mdiArea()->currentSubWindow()->showMaximized();
    testing::settle();
    view->showAll();

    scheme.addTable("UT_OUT", {{"nomer", "LONG"},
                               {"kod1", "TEXT(6)"},
                               {"uzel1", "TEXT(26)"},
                               {"pr1", "TEXT(1)"},
                               {"kod2", "TEXT(6)"},
                               {"uzel2", "TEXT(26)"},
                               {"pr2", "TEXT(1)"},
                               {"a13", "DOUBLE"},
                               {"kod_p", "TEXT(6)"}});
    // Three values for four sections: D→E gets no row. Taken with its sign, −40 would fall below
    // 10 into the red band; as 40 it exceeds 30 and is blue.
    const double values[] = {5, 15, -40};
    std::vector<model::SectionLink*> links;
    for (std::size_t i = 0; i < sections.size(); ++i) {
        model::ElementRecord* a = view->graph()->FindNode(model::makeNodeKey("1", sections[i].first, "П"));
        model::ElementRecord* b = view->graph()->FindNode(model::makeNodeKey("1", sections[i].second, "П"));
        model::SectionLink* link = model::CNetworkGraph::findLink(a, b).link;
        ASSERT_NE(link, nullptr);
        links.push_back(link);
        if (i < 3) {
            // The link points to its row by `nomer`, counted from 1: section 0 has row 1, so this
            // number and the inserted one must agree.
            link->resultRowSupply = static_cast<int>(i) + 1;
            scheme.exec("INSERT INTO [UT_OUT] VALUES (?, '1', ?, 'П', '1', ?, 'П', ?, '')",
                        {static_cast<int>(i) + 1, sections[i].first, sections[i].second, values[i]});
        }
    }
    constexpr std::uint32_t red = 0xFF0000, green = 0x00C000, blue = 0x0000FF;
    view->setRangeChooser([](RangeDialogKind) {
        RangeGroups groups(2);
        groups[0] = RangeGroup{{10, 30, 0}, {red, green, blue}};
        return std::optional{std::pair{std::string("a13"), groups}};
    });
    view->runCommand(command::colourPipesByValue);
    testing::settle();
    // The viewport is grabbed, not the frame, because WorldToClient gives viewport coordinates;
    // RGB32 makes its pixels comparable with qRgb values.
    const QImage picture = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    testing::savePicture(*frame, "schemehighlight_bands");

    auto middle = [&](std::size_t i) {
        const model::ElementRecord* a = links[i]->end[0];
        const model::ElementRecord* b = links[i]->end[1];
        return view->transform().WorldToClient((a->position.x + b->position.x) / 2,
                                               (a->position.y + b->position.y) / 2);
    };
    const QRgb bands[] = {qRgb(255, 0, 0), qRgb(0, 0xC0, 0), qRgb(0, 0, 255)};
    // Nine checks: a section must show its own band's colour and neither of the other two.
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t band = 0; band < 3; ++band)
            EXPECT_EQ(pixelsOf(picture, middle(i), bands[band]) > 0, band == i)
                << "section " << i << " band " << band;
    // The fourth section keeps its pipe's colour: none of the bands, not the background.
    for (const QRgb band : bands)
        EXPECT_EQ(pixelsOf(picture, middle(3), band), 0);
    // Background beside the line is tolerated, but it may not fill the sample.
    EXPECT_LT(pixelsOf(picture, middle(3), qRgb(255, 255, 255)), 25);
}

} // namespace
} // namespace pelta::app
