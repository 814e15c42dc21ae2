/*
 * Checks the text box drawn beside a link, from its data to the primitives on the page.
 * sectionLabelLines turns the supply and return values into lines such as "d=200; 150", filtered
 * by the information switches; drawSectionLabelBox places a box next to the link's midpoint and
 * draws the lines in it, coloured as drawLabelLine does. A RecordingBackend stands in for the
 * screen and keeps the primitives in drawing order, so the tests compare their descriptions as
 * strings. A live value is not known while drawing, so its tag and place go into a queue.
 */
#include "view/core/recordingbackend.h"
#include "view/core/sectionlabels.h"

#include <gtest/gtest.h>

#include <limits>

namespace pelta::view {
namespace {

// Keeps the text primitives alone, in drawing order, so that a line split into coloured pieces can
// be checked piece by piece.
std::vector<std::string> texts(const RecordingBackend& backend) {
    std::vector<std::string> lines;
    for (const RecordedPrimitive& p : backend.primitives())
        if (p.kind == RecordedPrimitive::Kind::Text)
            lines.push_back(p.describe());
    return lines;
}

// The semicolon decides the colours: what stands before it is drawn in 7f0000, what follows in
// 00007f, and a line without one stays black. It is drawn only between two values, as in "13.0;",
// and is dropped when either side is empty. Each piece starts where the last one ended: "13.0;" is
// 25 pixels wide, so " 3.0" begins at 21 + 25 = 46.
TEST(SectionLabels, LineColours) {
    RecordingBackend backend;
    backend.selectFont({"Arial", 10});
    drawLabelLine(backend, 10, 20, "q=13.0; 3.0");
    drawLabelLine(backend, 10, 40, "d=200;");
    drawLabelLine(backend, 10, 60, "d=;150");
    drawLabelLine(backend, 10, 80, "q=13.0");
    // "q=" is 2 characters of 5 pixels: the values start at 10 + 10 + 1.
    EXPECT_EQ(texts(backend), (std::vector<std::string>{"text 11,20 \"q=\" font Arial 10 colour 000000",
                                                        "text 21,20 \"13.0;\" font Arial 10 colour 7f0000",
                                                        "text 46,20 \" 3.0\" font Arial 10 colour 00007f",
                                                        "text 11,40 \"d=\" font Arial 10 colour 000000",
                                                        "text 21,40 \"200\" font Arial 10 colour 7f0000",
                                                        "text 11,60 \"d=\" font Arial 10 colour 000000",
                                                        "text 21,60 \"150\" font Arial 10 colour 00007f",
                                                        "text 11,80 \"q=\" font Arial 10 colour 000000",
                                                        "text 21,80 \"13.0\" font Arial 10 colour 000000"}));
}

TEST(SectionLabels, LinesBySwitchAndKind) {
    LinkLabelData section;
    section.supplyKey = 4;
    section.returnKey = 5;
    section.pipeSection = true;
    section.hasLength = section.hasDiameter = true;
    section.supply = {12.97, 100, 200, 1.24, 2, 3, 4};
    section.back = {-3.02, 100, 150, 1.24, 2, 3, 4};
    std::array<int, 20> on{};
    on.fill(1);
    // Supply and return share a line, and equal values are printed once: both lengths are 100,
    // hence "l=100", while the diameters differ and give "200; 150". The return flow of −3.02
    // loses its sign.
    EXPECT_EQ(sectionLabelLines(section, on),
              (std::vector<std::string>{"q=13.0; 3", "l=100", "d=200; 150", "v=1.2", "w=2", "p=3", "z=4"}));
    LinkLabelData valve = section;
    // Without pipeSection the v, w, p and z lines go, and without hasLength the l line; flow and
    // diameter stay. The live value's placeholder comes last, where the box code looks for it.
    valve.pipeSection = false;
    valve.hasLength = false;
    valve.liveValue = true;
    EXPECT_EQ(sectionLabelLines(valve, on),
              (std::vector<std::string>{"q=13.0; 3", "d=200; 150", kLiveValuePlaceholder}));
    // No flow: no q line; switches off: nothing.
    LinkLabelData still = section;
    // Both flows are zeroed, as the q line is left out when neither pipe has any.
    still.supply.flow = still.back.flow = 0;
    std::array<int, 20> some{};
    some[1] = some[3] = 1; // "Расходы" and "Диаметры"
    EXPECT_EQ(sectionLabelLines(still, some), (std::vector<std::string>{"d=200; 150"}));
    EXPECT_TRUE(sectionLabelLines(section, {}).empty());
    // No value (above 1e9 or not finite) shows as 0, as the DXF export prints it.
    LinkLabelData unset = section;
    // Each value is replaced by 0 before the two are compared, so the two unusable lengths merge
    // into one "l=0", while the diameters still show as "200; 0".
    unset.supply.dlina = 2e9;
    unset.back.dlina = std::numeric_limits<double>::quiet_NaN();
    unset.back.diametr = -std::numeric_limits<double>::infinity();
    some[2] = 1; // "Длины"
    EXPECT_EQ(sectionLabelLines(unset, some), (std::vector<std::string>{"q=13.0; 3", "l=0", "d=200; 0"}));
}

// Each item of "Отображаемая информация" alone, by its place in the dialog's
// list, and the letter of the box's one line; items that show nothing on a
// link give no line.
TEST(SectionLabels, EachDialogItemGivesItsLetter) {
    LinkLabelData section;
    section.supplyKey = 4;
    section.returnKey = 5;
    section.pipeSection = true;
    section.hasLength = section.hasDiameter = true;
    section.supply = {12.97, 100, 200, 1.24, 2, 3, 4};
    section.back = {-3.02, 100, 150, 1.24, 2, 3, 4};
    // The order is the contract: an entry's index here is its index in the switch array, so moving
    // an item shifts the meaning of the ones after it. The names serve only for failure messages.
    const std::pair<const char*, const char*> items[] = {{"Напоры", ""},
                                                         {"Расходы", "q"},
                                                         {"Длины", "l"},
                                                         {"Диаметры", "d"},
                                                         {"Объемы", "v"},
                                                         {"Температуры", ""},
                                                         {"Узловой расход", ""},
                                                         {"Скорость", "w"},
                                                         {"Удельные потери", "p"},
                                                         {"Нагрузки", ""},
                                                         {"Располагаемый напор", ""},
                                                         {"Геодезическая отметка", ""},
                                                         {"Время замерзания", "z"},
                                                         {"Номер магистрали", ""},
                                                         {"OPC", ""}};
    for (std::size_t item = 0; item < std::size(items); ++item) {
        std::array<int, 20> isInfo{};
        // One switch at a time, so a line that appears can come from this item alone.
        isInfo[item] = 1;
        const std::vector<std::string> lines = sectionLabelLines(section, isInfo);
        const std::string letter = items[item].second;
        if (letter.empty()) {
            EXPECT_TRUE(lines.empty()) << items[item].first;
            continue;
        }
        // ASSERT, because the next check reads lines[0] and must not run on an empty list.
        ASSERT_EQ(lines.size(), 1u) << items[item].first;
        EXPECT_EQ(lines[0].substr(0, 2), letter + "=") << items[item].first;
    }
}

// A link given by its two ends, and the primitives expected for it in drawing order: leader line,
// filled background, text, frame. The background must come before the text, or it would cover it.
struct BoxCase {
    const char* name;
    double x1, y1, x2, y2;
    std::vector<std::string> expected;
};

// Two lines "q=13.0; 3.0" and "d=200" at height 10: W = 55, H = 10, n = 2, so
// m = 2, W' = 57, H' = 22, h = 1; worked out by hand for each link.
TEST(SectionLabels, BoxPlacement) {
    // The box stands 8 pixels off the link's midpoint, at right angles to the link: for the
    // diagonal, 8 × 30 / 50 = 4.8 and 8 × 40 / 50 = 6.4. Above a link "top" is the edge nearer to
    // it and so the larger y, 91 against 70; text still starts from the smaller one, at 70 + 1.
    // The frame's right edge lies m = 2 beyond the fill's, 130 against 128.
    const BoxCase cases[] = {
        // Horizontal: ax 8, ay 0, sx -1, sy -1; left/right centred: 100 -+ 28; top 100-8-1 = 91, bottom
        // 91-22+1.
        {"horizontal",
         0,
         100,
         200,
         100,
         {"polyline 100,100 72,91 pen 000000 0",
          "polygon 72,91 128,91 128,70 72,70 pen ffffff 0 brush ffffff",
          "text 74,71 \"q=\" font Arial 10 colour 000000", "text 84,71 \"13.0;\" font Arial 10 colour 7f0000",
          "text 109,71 \" 3.0\" font Arial 10 colour 00007f", "text 74,81 \"d=\" font Arial 10 colour 000000",
          "text 84,81 \"200\" font Arial 10 colour 7f0000",
          "polyline 72,70 130,70 130,91 72,91 72,70 pen 000000 0"}},
        // Vertical: ax 0, ay 8, sx 1; left 100+8-1 = 107, right 107+57+1; top/bottom centred: 100 -+ 11.
        {"vertical",
         100,
         0,
         100,
         200,
         {"polyline 100,100 107,89 pen 000000 0",
          "polygon 107,89 165,89 165,111 107,111 pen ffffff 0 brush ffffff",
          "text 109,90 \"q=\" font Arial 10 colour 000000",
          "text 119,90 \"13.0;\" font Arial 10 colour 7f0000",
          "text 144,90 \" 3.0\" font Arial 10 colour 00007f",
          "text 109,100 \"d=\" font Arial 10 colour 000000",
          "text 119,100 \"200\" font Arial 10 colour 7f0000",
          "polyline 107,89 167,89 167,111 107,111 107,89 pen 000000 0"}},
        // Diagonal (0,0)-(30,40): J 50, ax 4.8, ay 6.4; left trunc(15+6.4-1) = 20, right 78;
        // top trunc(20-4.8-1) = 14, bottom 14-22+1 = -7.
        {"diagonal",
         0,
         0,
         30,
         40,
         {"polyline 15,20 20,14 pen 000000 0", "polygon 20,14 78,14 78,-7 20,-7 pen ffffff 0 brush ffffff",
          "text 22,-6 \"q=\" font Arial 10 colour 000000", "text 32,-6 \"13.0;\" font Arial 10 colour 7f0000",
          "text 57,-6 \" 3.0\" font Arial 10 colour 00007f", "text 22,4 \"d=\" font Arial 10 colour 000000",
          "text 32,4 \"200\" font Arial 10 colour 7f0000",
          "polyline 20,-7 80,-7 80,14 20,14 20,-7 pen 000000 0"}},
    };
    const std::vector<std::string> lines = {"q=13.0; 3.0", "d=200;"};
    for (const BoxCase& c : cases) {
        RecordingBackend backend;
        // The lines are passed with a bare trailing semicolon on "d=200;", which is coloured as a
        // supply value but drawn without it.
        ASSERT_TRUE(drawSectionLabelBox(backend, lines, {"Arial", 10}, 0xFFFFFF, c.x1, c.y1, c.x2, c.y2))
            << c.name;
        std::vector<std::string> drawn;
        for (const RecordedPrimitive& p : backend.primitives())
            drawn.push_back(p.describe());
        EXPECT_EQ(drawn, c.expected) << c.name;
    }
    // The same diagonal again, straight from the placement function, so that a wrong number can be
    // told apart from a wrong drawing step.
    const auto box = sectionLabelBox(55, 10, 2, 0, 0, 30, 40);
    ASSERT_TRUE(box);
    EXPECT_EQ((std::array<int, 8>{box->m, box->boxWidth, box->boxHeight, box->half, box->left, box->top,
                                  box->right, box->bottom}),
              (std::array<int, 8>{2, 57, 22, 1, 20, 14, 78, -7}));
}

TEST(SectionLabels, SmallFontShortLinkAndLiveValue) {
    RecordingBackend small;
    // A font of size 4 is too small to label; the call returns false before drawing, so not even
    // the leader line is left behind.
    EXPECT_FALSE(drawSectionLabelBox(small, {"q=1"}, {"Arial", 4}, 0xFFFFFF, 0, 0, 100, 0));
    EXPECT_TRUE(small.primitives().empty());
    RecordingBackend shortLink;
    // This link is about 0.71 long. The offset is found by dividing by the length, so links this
    // short get no box.
    EXPECT_FALSE(drawSectionLabelBox(shortLink, {"q=1"}, {"Arial", 10}, 0xFFFFFF, 5, 5, 5.5, 5.5));
    EXPECT_TRUE(shortLink.primitives().empty());
    // The live value sits on the blank last line: (left + h + W / 2, top + h + H (n - 1)).
    RecordingBackend live;
    std::vector<LiveValueEntry> queue;
    ASSERT_TRUE(drawSectionLabelBox(live, {"q=13.0; 3.0", kLiveValuePlaceholder}, {"Arial", 10}, 0xFFFFFF, 0,
                                    100, 200, 100, "TAG.1", &queue));
    // W is 55, set by the wider first line, and 55 / 2 is cut to 27, so the value is centred at x
    // = 100; the second of two lines puts it at y = 81.
    EXPECT_EQ(queue, (std::vector<LiveValueEntry>{{"TAG.1", {72 + 1 + 55 / 2, 70 + 1 + 10}}}));
}

} // namespace
} // namespace pelta::view
