/*
 * Computes where the parts of the graph lie in pixels and builds the texts shown with it.
 * computeLayout comes first; its result goes with the profile and the scroll offset into pointX
 * and valueY, and without the offset into sectionWidth. The section texts are built from a section
 * number, where section i runs from point i to point i + 1, and come out empty for a section that
 * does not exist. No state is kept between calls.
 */
#include "view/piezo/piezolayout.h"

#include <algorithm>
#include <cmath>

#include "model/networktables.h"
#include "platform/text/numtext.h"

namespace pelta::piezo {

int PiezoSwitches::infoRowCount() const {
    return static_cast<int>(std::count(infoRows.begin(), infoRows.end(), true));
}

PiezoLayout computeLayout(const LayoutInput& in) {
    PiezoLayout l;
    l.s = in.s;
    // Only the width grows with the zoom. With zoom 2, a client width of 1000 and s = 1 the
    // drawing is 2000 wide, left is 60, right is 1980 and the plot is 1920 wide.
    l.width = in.zoom * in.clientWidth;
    l.height = in.clientHeight;
    l.left = static_cast<int>(60.0 * in.s);
    l.top = static_cast<int>(30.0 * in.s);
    l.right = l.width - 20.0 * in.s;
    // The bottom margin is taken off in two steps, first the data rows, then the node names. With
    // s = 1, height 600, 5 rows of 15 and names 40 high: 600 - 75 = 525, then 525 - (60 + 1) =
    // 464.
    l.bottom = l.height - std::max(20.0 * in.s, in.infoRows * in.zeroHeight);
    l.bottom -= std::max(60.0 * in.s, in.nameHeight) + in.s;
    return l;
}

// An index past the last point counts as distance 0 and so lands on the left edge. On a plot 1920
// wide starting at 60, a point at 250 of 1000 m lies at 60 + 480 = 540 before scrolling.
double pointX(const PiezoLayout& layout, const PiezoProfile& profile, std::size_t index, double scrollX) {
    const double distance = index < profile.points.size() ? profile.points[index].distance : 0.0;
    const double share = profile.totalLength > 0.0 ? distance / profile.totalLength : 0.0;
    return layout.left + layout.plotWidth() * share - scrollX;
}

double valueY(const PiezoLayout& layout, const PiezoProfile& profile, double value, double scrollY) {
    const double span = profile.rangeMax - profile.rangeMin;
    // The share is not clamped, so a value outside the range lands outside the plot. For a range
    // of 100 to 150, value 125 has share 0.5; with bottom 464 and top 30 it lies at 464 - 217 =
    // 247, since y grows downwards.
    const double share = span > 0.0 ? (value - profile.rangeMin) / span : 0.0;
    return layout.bottom - scrollY - share * layout.plotHeight();
}

double sectionWidth(const PiezoLayout& layout, const PiezoProfile& profile, std::size_t section) {
    if (profile.totalLength <= 0.0 || section >= profile.supply.size())
        return 0.0;
    // buildProfile adds the same length to the total as it stores in the supply section, even
    // where only a return pipe exists, so the section widths add up to the plot width.
    return layout.plotWidth() * profile.supply[section].length / profile.totalLength;
}

std::string formatValuePair(const std::string& name, double first, double second, const char* format,
                            const std::string& unit) {
    // The two numbers formatted apart, then put into the pattern.
    const std::string a = text::formatC(format, first);
    // The unrounded numbers are compared, so 99.6 and 100.4 with "%.0f" still give a pair,
    // "D=100,100 мм".
    if (first == second)
        return name + "=" + a + " " + unit;
    return name + "=" + a + "," + text::formatC(format, second) + " " + unit;
}

const char* flowFormat(double supplyFlow, double returnFlow) {
    return std::fabs(supplyFlow) < 10.0 && std::fabs(returnFlow) < 10.0 ? "%.1f" : "%.0f";
}

std::vector<std::string> sectionDataRows(const PiezoProfile& p, std::size_t i, const PiezoSwitches& sw) {
    std::vector<std::string> rows;
    if (i >= p.sectionCount())
        return rows;
    const ProfileSection& s = p.supply[i];
    const ProfileSection& r = p.returns[i];
    const ProfilePoint& a = p.points[i];
    if (sw.infoRows[0])
        rows.push_back(formatValuePair("D", s.diameter, r.diameter, "%.0f", "мм"));
    if (sw.infoRows[1])
        rows.push_back(formatValuePair("G", s.flow, r.flow, flowFormat(s.flow, r.flow), "т/ч"));
    if (sw.infoRows[2])
        rows.push_back(formatValuePair("L", s.length, r.length, "%.0f", "м"));
    if (sw.infoRows[3])
        rows.push_back(formatValuePair("R", a.distance, a.returnDistance, "%.0f", "м"));
    if (sw.infoRows[4])
        rows.push_back(formatValuePair("Pуд", s.specificLoss, r.specificLoss, "%.1f", "мм/м"));
    return rows;
}

std::vector<std::pair<double, double>> buildingFloors(int height) {
    std::vector<std::pair<double, double>> floors;
    // A height of 7 gives 0 to 1.5, 3 to 4.5 and 6 to 7; a height of 0 or below gives no floors.
    for (int l = 0; l < height; l += 3)
        floors.emplace_back(l, std::min(l + 1.5, static_cast<double>(height)));
    return floors;
}

std::string sectionInfoCaption(const PiezoProfile& p, std::size_t i) {
    if (i >= p.sectionCount())
        return {};
    const int kind = p.supply[i].hasLink() ? p.supply[i].elementIndex : p.returns[i].elementIndex;
    const auto kinds = model::elementTableList();
    if (kind < 0 || kind >= static_cast<int>(kinds.size()))
        return {};
    return std::string(kinds[kind].longLabel);
}

std::string sectionInfoText(const PiezoProfile& p, std::size_t i, bool doubleGraph) {
    if (i >= p.sectionCount())
        return {};
    const ProfilePoint& a = p.points[i];
    const ProfilePoint& b = p.points[i + 1];
    const ProfileSection& s = p.supply[i];
    const ProfileSection& r = p.returns[i];
    // kMissingHead is a marker and not a head, so it is shown as 0 instead of being printed as a
    // number.
    auto head = [](double h) { return h == kMissingHead ? 0.0 : h; };
    std::string text = text::formatC("%s %s\r\n%s %s\r\n", a.key.kod.c_str(), a.key.uzel.c_str(),
                                     b.key.kod.c_str(), b.key.uzel.c_str());
    const bool measured = a.measuredSupply != 0.0 || a.measuredReturn != 0.0;
    const ProfilePoint& distances = !doubleGraph && !measured ? b : a;
    text += text::formatC("D=%.0f,%.0f мм\r\nG=%.0f,%.0f т/ч\r\nL=%.0f,%.0f м\r\nR=%.0f,%.0f м\r\n\r\n",
                          s.diameter, r.diameter, s.flow, r.flow, s.length, r.length, distances.distance,
                          distances.returnDistance);
    text += text::formatC("Hп=%.0f м.вод.ст.\r\nHо=%.0f м.вод.ст.\r\n\r\n", head(b.supplyHeadIn),
                          head(b.returnHeadIn));
    if (doubleGraph)
        text += text::formatC("Hп=%.0f м.вод.ст.\r\nHо=%.0f м.вод.ст.\r\n\r\n", head(b.savedSupplyHead),
                              head(b.savedReturnHead));
    else if (measured)
        text += text::formatC("Hп факт=%.0f м.вод.ст.\r\nHо факт=%.0f м.вод.ст.\r\n\r\n", b.measuredSupply,
                              b.measuredReturn);
    text += text::formatC("Отм.мес=%.0f м\r\nV=%.1f,%.1f м/c\r\nhуд.л=%.2f,%.2f м.вод.ст.\r\n", b.groundMark,
                          s.velocity, r.velocity, s.specificLoss, r.specificLoss);
    return text;
}

std::string graphTitle(const PiezoProfile& p) {
    // front() and back() must not be called on an empty vector, so a profile without points gives
    // a title with two empty names.
    const std::string first = p.points.empty() ? std::string() : p.points.front().key.uzel;
    const std::string last = p.points.empty() ? std::string() : p.points.back().key.uzel;
    return text::formatC("Пьезометрический график, направление %s - %s", first.c_str(), last.c_str());
}

} // namespace pelta::piezo
