/*
 * Builds the passport page as one HTML string, appended to from top to bottom.
 * distributionNetworkPassport picks one start node in the selection, and the pipe form and both
 * equipment forms begin from it. The equipment rows come from a walk over route sections in a
 * temporary copy of the selection, with counts supplied by a LinkObjectCounter. The remaining
 * forms are fixed headings to be filled in by hand. Header rows, number rows and cell writers must
 * agree on the column count of each table.
 */
#include "reports/distributionpassport.h"

#include <algorithm>
#include <set>
#include <vector>

#include "exchange/selectionexport.h"
#include "gis/map/digitalmap.h"
#include "model/networkgraph.h"
#include "model/sectionlink.h"
#include "operation/distributionnetworks.h"
#include "platform/text/numtext.h"
#include "reports/lengthreports.h"

namespace pelta::reports {

namespace {

// A node without a name is shown by the uzel of its key. Either text is escaped, as it goes
// straight into the markup.
std::string nodeName(const model::ElementRecord& node) {
    return htmlEscape(node.name.empty() ? node.key.uzel : node.name.str());
}

// findSelectionEndNode takes a count of exactly 1 as the end of a selected chain.
int selectedLinkCount(const model::ElementRecord& node) {
    int count = 0;
    for (model::LinkRef ref : model::linksOf(&node))
        count += ref.link->selected ? 1 : 0;
    return count;
}

// The node the row writers start from.
model::ElementRecord* passportStartNode(model::CNetworkGraph& current) {
    // A selection in the current graph has to supply an end node, so a closed ring there gives
    // null. Otherwise the first selected node with a supplyRow other than -1 is taken from the
    // scheme graphs.
    if (current.AnySelected())
        return findSelectionEndNode(current);
    for (model::CNetworkGraph* graph : operation::schemeGraphs(current))
        for (auto& [key, node] : graph->nodes())
            if (node.selected && node.supplyRow != -1)
                return &node;
    return nullptr;
}

// An unset value leaves the cell empty, so that it cannot be read as a measured 0.
std::string numberCell(double value, bool set) {
    return set ? text::formatC("<td>%g</td>", value) : std::string("<td></td>");
}

void writePassportPipeRows(std::string& page, model::ElementRecord* start) {
    // Without a start node the table keeps its headings and gets no rows.
    if (!start || !start->graph)
        return;
    for (const exchange::RoutePipeRow& row : exchange::routeSectionPipeRows(*start->graph, *start)) {
        page += "<tr>";
        // The filler is used only when both ends are unnamed; with one name present, the dash is
        // still written beside an empty side.
        if (row.uzel1.empty() && row.uzel2.empty())
            page += "<td>&nbsp;</td>";
        else
            page += "<td>" + htmlEscape(row.uzel1) + " - " + htmlEscape(row.uzel2) + "</td>";
        // Diameters and wall thicknesses are shown only if the row has its sizes, whereas lengths
        // are always shown.
        page += numberCell(row.diamP, row.sizes) + numberCell(row.dlinaP, true) +
                numberCell(row.diamO, row.sizes) + numberCell(row.dlinaO, true) +
                numberCell(row.tolP, row.sizes) + numberCell(row.tolO, row.sizes);
        // The two volume columns are left blank; with the name and six number cells they make up
        // the nine columns of the header.
        page += "<td>&nbsp;</td><td>&nbsp;</td></tr>\n";
    }
}

// Writes one row per route section that has something to show in this form, then the total row.
// The sections are walked depth first with an explicit stack, and a null counter leaves all counts
// at 0.
void writePassportEquipmentRows(std::string& page, model::ElementRecord* start, int form,
                                LinkObjectCounter* counter) {
    EquipmentCounts totals{};
    if (start && start->graph && start->selected) {
        model::CNetworkGraph work;
        // The route sections are built in a copy, which keeps the construction out of the user's
        // graph. The copy must outlive the walk, since the stack and the walked set point into it.
        exchange::copySelection(*start->graph, work);
        // The start node belongs to the source graph, so its counterpart in the copy is found by
        // key. If there is none, the loop below does not run.
        model::ElementRecord* first = work.FindNode(start->key);
        exchange::RouteSections sections;
        exchange::buildRouteSections(work, first, sections);
        // The walk of the pipe rows: from each node the first route section not walked yet.
        std::set<const model::SectionLink*> walked;
        std::vector<model::ElementRecord*> stack{first};
        while (first && !stack.empty()) {
            model::ElementRecord* node = stack.back();
            stack.pop_back();
            model::LinkRef found;
            // Only links marked as route sections are followed. Remembering them by address makes
            // each one count once, even when it is reached again from its other end or round a
            // ring.
            for (model::LinkRef ref : model::linksOf(node))
                if (ref.link->elementIndex == exchange::kRouteSectionIndex && !walked.contains(ref.link)) {
                    found = ref;
                    break;
                }
            // A node with no section left stays off the stack, which takes the walk back to the
            // node below it.
            if (!found)
                continue;
            walked.insert(found.link);
            model::ElementRecord* far = found.other();
            EquipmentCounts counts{};
            // The section's supplyRow leads to the links it was made from, and the objects are
            // counted on those and summed.
            const auto chain = sections.find(found.link->supplyRow);
            if (counter && chain != sections.end())
                for (const model::SectionLink* link : chain->second)
                    for (int kind = 0; kind < EquipmentKinds; ++kind)
                        counts[kind] += counter->countLayerObjectsOnLink(*link, kEquipmentLayers[kind]);
            // Totals are added before the row test, yet they match the visible rows: a section is
            // skipped only when all the counts this form prints are 0.
            for (int kind = 0; kind < EquipmentKinds; ++kind)
                totals[kind] += counts[kind];
            if (passportRowHasCounts(form, counts))
                page += "<tr><td>" + nodeName(*node) + " - " + nodeName(*far) + "</td>\n" +
                        passportCountCells(form, counts);
            // The near node goes back under the far one, so the walk first runs on from the far
            // end and later returns for other branches. With sections A-B and A-C, A-B is written,
            // B runs out, and A is taken up again for A-C.
            stack.push_back(node);
            stack.push_back(far);
        }
    }
    // The total row is written even without a start node, and then shows zeros.
    page += "<tr><td>Всего</td>" + passportCountCells(form, totals);
}

// The text goes in unescaped, because some headings carry markup such as <br> or &nbsp;. Outside
// text would need htmlEscape first. Spans of 1 are the HTML default and are left out.
std::string th(std::string_view text, int colspan = 1, int rowspan = 1) {
    std::string cell = "<th";
    if (colspan > 1)
        cell += text::formatC(" colspan=%d", colspan);
    if (rowspan > 1)
        cell += text::formatC(" rowspan=%d", rowspan);
    return cell + ">" + std::string(text) + "</th>";
}

// The count has to equal the number of columns in the table, the name column included.
std::string numbersRow(int count) {
    std::string row = "<tr>";
    for (int i = 1; i <= count; ++i)
        row += text::formatC("<td align=\"center\">%d</td>", i);
    return row + "</tr>\n";
}

// Leaves the table open; the caller appends the rows and the closing tag.
std::string formTitle(std::string_view text) {
    return "<p><b>" + std::string(text) + "</b></p>\n<table border=1>\n";
}

void writeGeneralPart(std::string& page) {
    page += "<p align=\"left\">Приложение Б</p>\n";
    page += "<p></p>\n";
    page += "<h2 align=\"center\">ФОРМА ПАСПОРТА РАСПРЕДЕЛИТЕЛЬНОЙ СЕТИ </h2>\n";
    page += "<p align=\"center\">Общая характеристика</p>\n";
    // Each label becomes a paragraph of its own, with no value from the network after it.
    for (const char* line :
         {"Дата заполнения ", "Регистрационный №  распределительной сети",
          "Наименование и адрес предприятия-владельца трубопровода ", "Назначение распределительной сети ",
          "Рабочая среда ", "Рабочие параметры среды:", "давление, МПа (кгс/см2) ", "температура, °С ",
          "Расчетный срок службы, лет", "Расчетный ресурс, ч",
          "Расчетное число пусков (заполняется для трубопроводов I и II категорий) ",
          "Перечень схем, чертежей, свидетельств и других документов на изготовление и монтаж "
          "трубопровода, представляемых при регистрации "})
        page += std::string("<p>") + line + "</p>\n";
    page += "<h2 align=\"center\">Техническая характеристика</h2>\n";
}

void writeEmptyForms(std::string& page) {
    page += formTitle("Форма Б.5.Камеры/павильоны");
    // Headings with a row span of 2 reach down into the next header row, so that row holds just
    // the three cells belonging under the heading that spans 3 columns.
    page += "<tr>" + th("Номер камеры (Наименование узла ТС)", 1, 2) + th("Внутренние размеры, мм", 3) +
            th("Толщина стенки, мм", 1, 2) + th("Конструкция перекрытия", 1, 2) +
            th("Наличие неподвижных опор", 1, 2) + th("Наличие гидроизоляции", 1, 2) +
            th("Наличие дренажа (выпуска)", 1, 2) + th("Материал стенки", 1, 2) + "</tr>\n";
    page += "<tr>" + th("Высота") + th("Длина") + th("Ширина") + "</tr>\n</table>\n";

    page += formTitle("Форма Б.6.Механическое оборудование камеры/павильона");
    page += "<tr>" + th("Номер камеры", 1, 2) + th("Задвижки", 5) + th("Компенсаторы", 2) +
            th("Дренажные краны", 2) + th("Воздушники", 2) + th("Насосы", 3) + th("Перемычки", 2) + "</tr>\n";
    page += "<tr>" + th("Назначение (секц./откл.)") + th("Условный диаметр, мм") + th("Тип привода") +
            th("Материал") + th("Количество, шт.") + th("Условный диаметр, мм") + th("Количество, шт.") +
            th("Условный диаметр, мм") + th("Количество, шт.") + th("Условный диаметр, мм") +
            th("Количество, шт.") + th("Тип") + th("Количество, шт.") + th("Электрическая мощность, кВт") +
            th("Условный диаметр, мм") + th("Вид запорного органа") + "</tr>\n";
    // The groups above add up to 1 + 5 + 2 + 2 + 2 + 3 + 2 = 17 columns.
    page += numbersRow(17) + "</table>\n";

    page += formTitle("Форма Б.7.Каналы");
    page += "<tr>" + th("Наименование участка трассы", 1, 2) + th("Тип канала<br>(или номер чертежа)", 1, 2) +
            th("Внутренние размеры, мм", 2) + th("Толщина стенки, мм", 1, 2) +
            th("Конструкция покрытия", 1, 2) + th("Длина, м", 1, 2) + "</tr>\n";
    page += "<tr>" + th("высота") + th("ширина") + "</tr>\n</table>\n";

    page += formTitle("Форма Б.8.Ремонтные работы и изменения в оборудовании");
    page += "<tr>" + th("Наименование участка трассы") + th("Вид работ") + th("Дата начала") +
            th("Дата окончания") + th("Характеристика работ") + th("Должность, фамилия внесшего изменения") +
            th("Дата записи") + "</tr>\n";
    page +=
        "<tr><td>&nbsp;</td><td><i>текущий, инвестиционный, капитальный, аварийный</i></td><td>&nbsp;</td>"
        "<td>&nbsp;</td><td>&nbsp;</td><td>&nbsp;</td><td>&nbsp;</td></tr>\n</table>\n";

    page += formTitle("Форма Б.10.Лицо, ответственное за исправное состояние и безопасную эксплуатацию");
    page += "<tr>" + th("Номер приказа о назначении") + th("Дата приказа о назначении") + th("Должность") +
            th("Фамилия, имя и отчество") + th("Дата проверки знаний") + "</tr>\n</table>\n";
}

} // namespace

int MapLinkObjectCounter::countLayerObjectsOnLink(const model::SectionLink& link, std::string_view layer) {
    // The object calls below name no layer, so OpenLayer must succeed before them. A map without a
    // classifier, an unknown layer or one that does not open counts as 0.
    if (!map_.classifier() || !map_.classifier()->FindLayer(layer) || !map_.OpenLayer(layer))
        return 0;
    // LinkRef holds a non-const link, hence the cast; the reference serves only to measure bounds
    // and distance.
    const model::LinkRef ref{const_cast<model::SectionLink*>(&link), 0};
    const model::DRect bounds = model::CNetworkGraph::linkBounds(ref);
    int count = 0;
    // Object numbers run from 1 to the count inclusive.
    for (int n = 1; n <= map_.GetObjectCount(); ++n) {
        dbaccess::MapShape shape;
        if (!map_.GetObjectShape(n, shape) || shape.points.empty())
            continue;
        // The extent grows from the first point, which is why shapes without points were passed
        // over above.
        double left = shape.points[0].x, right = left, top = shape.points[0].y, bottom = top;
        for (const dbaccess::MapPoint& p : shape.points) {
            left = std::min(left, p.x);
            right = std::max(right, p.x);
            top = std::min(top, p.y);
            bottom = std::max(bottom, p.y);
        }
        // Drops objects whose extent lies wholly to one side of the link's bounds before the
        // distance is measured. The comparisons are strict, so extents that merely touch the
        // bounds go on to the next test.
        if (right < bounds.left || left > bounds.right || bottom < bounds.top || top > bounds.bottom)
            continue;
        // Only the first point is measured, and a distance equal to the tolerance does not count.
        if (model::CNetworkGraph::linkDistance(ref, shape.points[0].x, shape.points[0].y) < tolerance_)
            ++count;
    }
    return count;
}

model::ElementRecord* findSelectionEndNode(model::CNetworkGraph& current) {
    model::CNetworkGraph* graph = current.AnySelected() ? &current : nullptr;
    // Other schemes are searched only when the current graph has no selection, and the first one
    // with a selection settles the choice.
    if (!graph)
        for (model::CNetworkGraph* other : operation::schemeGraphs(current))
            if (other->AnySelected()) {
                graph = other;
                break;
            }
    model::ElementRecord* end = nullptr;
    if (graph)
        for (auto& [key, node] : graph->nodes())
            if (node.selected && selectedLinkCount(node) == 1)
                end = &node;
    return end;
}

// Tests the same counts that passportCountCells prints for the form, and the two must change
// together, or sections with counts could vanish from the table while still adding to its total.
bool passportRowHasCounts(int form, const EquipmentCounts& c) {
    if (form == 3)
        return c[ShutOffValves] != 0 || c[Compensators] != 0 || c[DrainValves] != 0 || c[AirVents] != 0;
    if (form == 4)
        return c[Bends] != 0 || c[Supports] != 0;
    return false;
}

// Returns the cells after the name cell. Form 3 has 13, with the counts in columns 4, 10, 12 and
// 14; form 4 has 9, with the counts in columns 4 and 7. Columns without data get blanks to keep
// the counts under their headings.
std::string passportCountCells(int form, const EquipmentCounts& c) {
    const std::string blank = "<td>&nbsp;</td>";
    auto count = [](int value) { return text::formatC("<td>%d</td>", value); };
    if (form == 3)
        return blank + blank + count(c[ShutOffValves]) + blank + blank + blank + blank + blank +
               count(c[Compensators]) + blank + count(c[DrainValves]) + blank + count(c[AirVents]);
    if (form == 4)
        return blank + blank + count(c[Bends]) + blank + blank + count(c[Supports]) + blank + blank + blank;
    return {};
}

std::optional<std::string> distributionNetworkPassport(model::CNetworkGraph& current,
                                                       LinkObjectCounter* counter) {
    // The test covers all schemes, so a selection outside the current graph still gives a page.
    if (!current.AnySelectedAll())
        return std::nullopt;
    // This can be null although something is selected; the page is still complete, with no pipe or
    // section rows and zero totals.
    model::ElementRecord* start = passportStartNode(current);
    std::string page = htmlHeader(kPassportTitle);
    writeGeneralPart(page);

    page += formTitle("Форма Б.1.Трубы");
    page += "<tr>" + th("Наименование участка трассы (Начальный, Конечный узел)", 1, 2) +
            th("Подающая труба", 2) + th("Обратная труба", 2) + th("Толщина стенки трубы, мм", 2) +
            th("Объем трубы, м3", 2) + "</tr>\n";
    page += "<tr>" + th("Наружный диаметр, мм") + th("Длина, м") + th("Наружный диаметр, мм") +
            th("Длина, м") + th("Подающая") + th("Обратная") + th("Подающая") + th("Обратная") + "</tr>\n";
    writePassportPipeRows(page, start);
    page += "</table>\n";

    page += formTitle("Форма Б.2.Изоляция труб");
    page += "<tr>" + th("Наименование участка трассы (номер камеры)", 1, 2) +
            th("Теплоизоляционный материал", 1, 2) + th("Толщина тепловой изоляции, мм", 1, 2) +
            th("Наружное покрытие", 2) + th("Материал антикоррозионного покрытия", 1, 2) + "</tr>\n";
    page += "<tr>" + th("материал") + th("толщина, мм") + "</tr>\n";
    page += "<tr><td>&nbsp;</td><td>&nbsp;</td><td>&nbsp;</td><td>&nbsp;</td><td>&nbsp;</td><td>&nbsp;</td></"
            "tr>\n";
    page += "</table>\n";

    page += formTitle("Форма Б.3.Механическое оборудование участка трубопровода");
    // This header is four rows deep: the first heading spans all four, the next level spans three,
    // and the three drive types fill the last row.
    page += "<tr>" + th("Участок трубопровода", 1, 4) + th("Запорная арматура", 6) + th("Компенсаторы", 3) +
            th("Дренажные краны", 2) + th("Воздушники", 2) + "</tr>\n";
    page += "<tr>" + th("Назначение (секц./откл.)", 1, 3) + th("Условный диаметр, мм", 1, 3) +
            th("Количество, шт.", 4) + th("Конструкция", 1, 3) + th("Условный диаметр,&nbsp; мм", 1, 3) +
            th("Количество, шт.", 1, 3) + th("Условный диаметр, мм", 1, 3) + th("Количество, шт", 1, 3) +
            th("Условный диаметр, мм", 1, 3) + th("Количество, шт.", 1, 3) + "</tr>\n";
    page += "<tr>" + th("Чугунных", 1, 2) + th("Стальных", 3) + "</tr>\n";
    page += "<tr>" + th("с ручным приводом") + th("электроприводом") + th("с гидроприводом") + "</tr>\n";
    // Matches the name cell plus the 13 cells of form 3.
    page += numbersRow(14);
    writePassportEquipmentRows(page, start, 3, counter);
    page += "</table>\n";

    page += formTitle("Форма Б.4.Опоры, углы поворота, переходы диаметров участка трубопровода");
    page += "<tr>" + th("Участок трубопровода", 1, 2) + th("Углы поворота", 3) + th("Опоры", 3) +
            th("Переходы диаметров", 3) + "</tr>\n";
    page += "<tr>" + th("Наружный диаметр, мм") + th("Угол поворота") + th("Количество, шт.") +
            th("Конструкция") + th("Примечание") + th("Количество, шт.") +
            th("Начальный наружный диаметр, мм") + th("Конечный наружный диаметр, мм") +
            th("Количество, шт.") + "</tr>\n";
    page += numbersRow(10);
    // The walk is repeated for form 4, as the row writer keeps nothing between calls; each pass
    // counts every kind of equipment and prints those of its own form.
    writePassportEquipmentRows(page, start, 4, counter);
    page += "</table>\n";

    writeEmptyForms(page);
    page += "</body>\n</html>\n";
    return page;
}

} // namespace pelta::reports
