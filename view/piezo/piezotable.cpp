/*
 * Turns a piezometric profile into the texts of its table and writes the same texts into a
 * workbook. Both uses meet in FillFromGraph, which formats the cells of one section's supply or
 * return row: piezoTableCell picks a single cell out of that row, while writePiezoRows takes whole
 * rows and parses the figures back into numbers. Captions come from one constant table, chosen by
 * column and by single or double graph. Nothing is remembered between calls, and the workbook
 * functions write into a link that their caller opens and releases.
 */
#include "view/piezo/piezotable.h"

#include <cmath>

#include "exchange/excelsink.h"
#include "platform/text/numtext.h"

namespace pelta::piezo {

namespace {

constexpr const char* kStartNode = "Начальный узел участка";
constexpr const char* kEndNode = "Конечный узел участка";
constexpr const char* kFirstRegime = "Параметры 1-го режима";
constexpr const char* kSecondRegime = "Параметры 2-го режима";
constexpr const char* kHeads = "Пьезометрический напор м.в.ст.";
constexpr const char* kLosses = "Потери напора на участке";
constexpr const char* kFlow = "Расходы воды на участке т/ч";
constexpr const char* kHeadIn = "Пьез. напор в начальном узле";
constexpr const char* kHeadOut = "Пьез. напор в конечном узле";
constexpr const char* kLossMetres = "Потери напора на участке, м";

// Row 0 and row 1 of columns 1 … 18, single and double; null: not set.
struct HeaderColumn {
    const char* top;
    const char* topDouble;
    const char* bottom;
    const char* bottomDouble;
};
// Entry k heads cell k of the row FillFromGraph builds, so a change of order there must be made
// here too. With the double graph, entries 6 to 9 fall under the first regime and 10 to 13 under
// the second.
constexpr HeaderColumn kHeaders[kPiezoRowCells] = {
    {kStartNode, kStartNode, "Код расчетной схемы", "Код расчетной схемы"},
    {kStartNode, kStartNode, "Наименование узла", "Наименование узла"},
    {kStartNode, kStartNode, "Признак теплопровода", "Признак теплопровода"},
    {kEndNode, kEndNode, "Код расчетной схемы", "Код расчетной схемы"},
    {kEndNode, kEndNode, "Наименование узла", "Наименование узла"},
    {kEndNode, kEndNode, "Признак теплопровода", "Признак теплопровода"},
    {"", kFirstRegime, kFlow, kFlow},
    {kHeads, kFirstRegime, "В начальном узле", kHeadIn},
    {kHeads, kFirstRegime, "В конечном узле", kHeadOut},
    {kLosses, kFirstRegime, "удельные", kLossMetres},
    {kLosses, kSecondRegime, "линейные", kFlow},
    {kLosses, kSecondRegime, "местные", kHeadIn},
    {kLosses, kSecondRegime, "общие", kHeadOut},
    {nullptr, kSecondRegime, "Скорость потока воды на уч-ке, м/с", kLossMetres},
    {nullptr, nullptr, "Длина участка теплопровода, м", "Длина участка теплопровода, м"},
    {nullptr, nullptr, "Внутренний диаметр теплопровода участка, мм",
     "Внутренний диаметр теплопровода участка, мм"},
    {nullptr, nullptr, "Расстояние от начального узла направления, м",
     "Расстояние от начального узла направления, м"},
    {nullptr, nullptr, "Объем от начального узла направления, м3",
     "Объем от начального узла направления, м3"},
};

std::string fixed2(double value) {
    return text::formatC("%.2f", value);
}

// %g keeps six significant digits and drops trailing zeros: 120.50 gives "120.5", 12345.67 gives
// "12345.7".
std::string general(double value) {
    return text::formatC("%g", value);
}

} // namespace

// The two header rows make up for there being one section fewer than points: 4 points give 3
// sections, hence 2 + 6 = 8 rows.
int piezoTableRows(std::size_t points) {
    return 2 * static_cast<int>(points);
}

std::string piezoHeaderCaption(int row, int column, bool doubleGraph) {
    if (column < 1 || column > kPiezoRowCells || row < 0 || row > 1)
        return {};
    const HeaderColumn& h = kHeaders[column - 1];
    const char* caption =
        row == 0 ? (doubleGraph ? h.topDouble : h.top) : (doubleGraph ? h.bottomDouble : h.bottom);
    // A std::string must not be built from a null pointer, so an unset caption becomes an empty
    // text here.
    return caption ? caption : "";
}

// Loss of head grows with the square of the flow, so the flow is scaled by the root of the ratio
// of the two falls. With flow 100, heads 50 and 42, ground 12 and 10, and second heads 60 and 22,
// g is 10 and the second fall 40, giving 100 × √4 = 200. The result keeps the sign of the flow
// passed in, as the ratio is taken absolute.
double secondRegimeFlow(double flow, double headA, double headB, double groundA, double groundB,
                        double secondHeadA, double secondHeadB) {
    const double fall = groundA - groundB;
    const double g = headA - headB + fall;
    // Guards the division below; the comparison is exact, so a tiny g still scales the flow.
    if (g == 0.0)
        return flow;
    return flow * std::sqrt(std::fabs((fall + secondHeadA - secondHeadB) / g));
}

PiezoRow FillFromGraph(std::size_t i, char32_t pipe, bool doubleGraph,
                       const std::vector<ProfileSection>& supply, const std::vector<ProfileSection>& returns,
                       const std::vector<ProfilePoint>& points) {
    PiezoRow row;
    // The last point starts no section although the section lists have an entry for it. An index
    // past the end yields a row of empty texts, which callers can use like any other.
    if (i + 1 >= points.size() || i >= supply.size() || i >= returns.size())
        return row;
    // Any pipe other than the supply pipe is treated as the return pipe.
    const bool supplyRow = pipe == model::kSupplyPipe;
    const ProfilePoint& a = points[i];
    const ProfilePoint& b = points[i + 1];
    const ProfileSection& p = supplyRow ? supply[i] : returns[i];
    // Length and diameter are read from the supply section for both rows of a pair.
    const ProfileSection& s = supply[i];
    auto headIn = [&](const ProfilePoint& point) {
        return supplyRow ? point.supplyHeadIn : point.returnHeadIn;
    };
    auto saved = [&](const ProfilePoint& point) {
        return supplyRow ? point.savedSupplyHead : point.savedReturnHead;
    };
    auto second = [&](const ProfilePoint& point) {
        return supplyRow ? point.secondSupplyHeadIn : point.secondReturnHeadIn;
    };
    const std::string pipeText = model::pipeText(supplyRow ? model::kSupplyPipe : model::kReturnPipe);
    row[0] = a.key.kod;
    row[1] = a.key.uzel;
    row[2] = pipeText;
    row[3] = b.key.kod;
    row[4] = b.key.uzel;
    row[5] = pipeText;
    row[6] = fixed2(p.flow);
    row[7] = fixed2(headIn(a));
    row[8] = fixed2(headIn(b));
    // Cells 9 to 13 change meaning with the graph kind; the cells before and after them are the
    // same for both.
    if (doubleGraph) {
        row[9] = fixed2(p.totalLoss);
        row[10] = fixed2(
            secondRegimeFlow(p.flow, headIn(a), headIn(b), a.groundMark, b.groundMark, second(a), second(b)));
        row[11] = fixed2(saved(a));
        row[12] = fixed2(saved(b));
        row[13] = fixed2(p.totalLoss);
    } else {
        row[9] = fixed2(p.specificLoss);
        row[10] = fixed2(p.linearLoss);
        row[11] = fixed2(p.localLoss);
        row[12] = fixed2(p.totalLoss);
        row[13] = fixed2(p.velocity);
    }
    row[14] = general(s.length);
    row[15] = general(s.diameter);
    // Distance and volume belong to the section's end point b, so they include this section.
    row[16] = general(b.returnDistance);
    row[17] = fixed2(b.returnVolume);
    return row;
}

std::string piezoTableCell(const PiezoProfile& profile, bool doubleGraph, int row, int column) {
    if (column < 1 || column > kPiezoRowCells || row < 0)
        return {};
    if (row < 2)
        return piezoHeaderCaption(row, column, doubleGraph);
    // Rows pair up after the two headers: row 7 gives (7 − 2) / 2 = section 2, and being odd it is
    // the return row. A row below the last section comes back empty from FillFromGraph.
    const auto section = static_cast<std::size_t>((row - 2) / 2);
    const char32_t pipe = row % 2 == 0 ? model::kSupplyPipe : model::kReturnPipe;
    return FillFromGraph(section, pipe, doubleGraph, profile)[static_cast<std::size_t>(column - 1)];
}

std::string piezoTableText(int rows, int columns, const std::function<std::string(int, int)>& cell) {
    std::string out;
    for (int r = 1; r < rows; ++r) {
        for (int c = 1; c < columns; ++c) {
            std::string value = cell(r, c);
            // Captions in row 1 and the node and pipe texts in columns 1 to 6 keep their dots;
            // only figures get the decimal comma.
            if (r > 1 && c > 6)
                for (char& ch : value)
                    if (ch == '.')
                        ch = ',';
            out += value;
            out += '\t';
        }
        out += "\r\n";
    }
    return out;
}

std::string piezoWorkbookName(bool doubleGraph) {
    return doubleGraph ? "PZ2.xlsx" : "PZ1.xlsx";
}

int graphExportRow(bool doubleGraph) {
    return doubleGraph ? 16 : 15;
}

void writePiezoWorkbookHeading(exchange::CExcelAutomation& link, bool doubleGraph) {
    // The header rows end right above the first data row of the graph's export.
    const int headerRow = graphExportRow(doubleGraph) - 2;
    link.CreateValueArray(1, 1);
    link.SetCell(1, 1, "Пьезометрический график: технические показатели участков направления");
    link.WriteArray(0, 0, 1);
    // Centred, wrapped and bordered, 800 and 1600 twips high as in the table window.
    link.CreateValueArray(2, kPiezoRowCells);
    for (int row = 0; row < 2; ++row)
        for (int column = 1; column <= kPiezoRowCells; ++column)
            link.SetCell(row + 1, column, piezoHeaderCaption(row, column, doubleGraph));
    link.WriteArrayStyled(headerRow - 1, 0, 1, exchange::HeadingCell);
    // A point is 20 twips, so 800 and 1600 twips become 40 and 80.
    link.SetRowHeight(1, headerRow, 40.0);
    link.SetRowHeight(1, headerRow + 1, 80.0);
}

int writePiezoRows(exchange::CExcelAutomation& link, const PiezoProfile& profile, bool doubleGraph,
                   int firstRow) {
    const std::size_t sections = profile.sectionCount();
    link.CreateValueArray(piezoTableRows(profile.points.size()) + 20, 20);
    auto put = [&](int arrayRow, const PiezoRow& cells) {
        for (int j = 0; j < kPiezoRowCells; ++j) {
            const std::string& value = cells[static_cast<std::size_t>(j)];
            // Texts of nodes and pipes stay texts; the figures go in as numbers.
            if (j >= 6 && !value.empty())
                link.SetCellNumber(arrayRow, j + 1, text::parseDouble(value));
            else
                link.SetCell(arrayRow, j + 1, value);
        }
    };
    for (std::size_t i = 0; i < sections; ++i) {
        // Array rows count from 1: section 2 fills rows 5 and 6.
        const int row = 2 * static_cast<int>(i) + 1;
        put(row, FillFromGraph(i, model::kSupplyPipe, doubleGraph, profile));
        put(row + 1, FillFromGraph(i, model::kReturnPipe, doubleGraph, profile));
    }
    // The array is written at a row offset counted from 0, whereas firstRow counts from 1.
    link.WriteArray(firstRow - 1, 0, 1);
    return 2 * static_cast<int>(sections);
}

} // namespace pelta::piezo
