/*
 * Computes network-wide totals from the scheme's database tables, each next to the part that falls
 * on the selected fragment, and formats them as text. Each calculation opens its own cursor on the
 * scheme, reads the table in one pass and uses the graph to learn what is selected. Results per
 * pipe are joined through the links, pipe rows are traced to their link by the two end nodes, and
 * consumer rows to their node. Functions returning an optional describe a failure through the
 * problem text, which may be null; the line and message builders work only on the finished totals.
 */
#include "reports/networktotals.h"

#include <initializer_list>
#include <unordered_map>

#include "dbaccess/dbfile.h"
#include "model/networkgraph.h"
#include "model/nodekey.h"
#include "model/schememodel.h"
#include "model/tablescan.h"
#include "platform/text/numtext.h"

namespace pelta::reports {

namespace {

constexpr const char* kPipeTable = "Участок теплопровода";

// Lets callers pass a null problem when they do not want the message.
void tell(std::string* problem, std::string text) {
    if (problem)
        *problem = std::move(text);
}

// The first character of a UTF-8 text ("" for an empty one).
std::string firstCharacter(const std::string& text) {
    if (text.empty())
        return {};
    // The lead byte of a UTF-8 sequence gives its length: "Н" starts with 0xD0, so two bytes are
    // taken. A stray continuation byte counts as one, and the minimum below keeps a cut-off
    // sequence within the text.
    std::size_t length = 1;
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead >= 0xF0)
        length = 4;
    else if (lead >= 0xE0)
        length = 3;
    else if (lead >= 0xC0)
        length = 2;
    return text.substr(0, std::min(length, text.size()));
}

// The columns of a pipe row that name its link, found once per scan.
struct LinkColumns {
    // Column positions belong to the scan they were looked up in, so build this only after the
    // scan has been opened.
    int kod1, uzel1, pr1, kod2, uzel2, pr2;
    explicit LinkColumns(const model::TableScan& scan)
        : kod1(scan.Column("kod1")), uzel1(scan.Column("uzel1")), pr1(scan.Column("pr1")),
          kod2(scan.Column("kod2")), uzel2(scan.Column("uzel2")), pr2(scan.Column("pr2")) {}
};

// The link of a pipe row: its first node (kod1, uzel1, pr1), else with a blank
// kind, and its second likewise; the pipe-section link between them.
const model::SectionLink* rowLink(model::TableScan& scan, const LinkColumns& columns,
                                  model::CNetworkGraph& graph) {
    // The exact pipe kind goes first, so that a node kept separately for supply or return wins
    // over the common node with the same code.
    auto node = [&](int kod, int uzel, int pr) {
        const std::string k = scan.Text(kod);
        const std::string u = scan.Text(uzel);
        model::ElementRecord* found = graph.FindNode(model::makeNodeKey(k, u, scan.Pipe(pr)));
        return found ? found : graph.FindNode(model::makeNodeKey(k, u, model::kCommonPipe));
    };
    model::ElementRecord* first = node(columns.kod1, columns.uzel1, columns.pr1);
    model::ElementRecord* second = node(columns.kod2, columns.uzel2, columns.pr2);
    // A null result is an ordinary outcome, for a missing end node as well as for two nodes
    // without such a link, so callers have to test it.
    if (!first || !second)
        return nullptr;
    return model::CNetworkGraph::FindLinkOfKind(first, second, 0).link;
}

// The rows of the pipe table (all, or the top-level ones) with only the
// columns the totals read; it does not open when a column is missing, and the
// caller then reads the whole rows.
dao::SqlText pipeRows(std::initializer_list<const char*> columns, bool topLevelOnly) {
    // Names only the wanted columns, separated by commas, and goes through the statement's own
    // field and value calls instead of pasting names into the text.
    dao::SqlText statement("SELECT ");
    bool first = true;
    for (const char* column : columns) {
        if (!first)
            statement.sql(",");
        statement.field(column);
        first = false;
    }
    statement.sql(" FROM ").table(kPipeTable);
    if (!topLevelOnly)
        return statement;
    // Top-level rows have both parent columns NULL or both blank. AND binds tighter than OR in
    // SQL, so the two pairs need no brackets of their own.
    statement.sql(" WHERE (").field("kod_p").sql(" IS NULL AND ").field("uzel_p").sql(" IS NULL OR ");
    statement.field("kod_p").sql(" = ").value(std::string()).sql(" AND ").field("uzel_p").sql(" = ");
    statement.value(std::string()).sql(")");
    return statement;
}

} // namespace

// Sums one result column over the supply and return pipes of the pipe-section links. A missing
// column gives no result, but a table that does not open gives zero totals along with the message,
// so a returned value alone does not show that the table was read.
std::optional<FragmentTotal> resultTotal(dbaccess::CDbFile& scheme, const model::CNetworkGraph& graph,
                                         ResultTotal which, std::string* problem) {
    const char* column = which == ResultTotal::Volume ? "a9" : "tpot";
    FragmentTotal total;
    dbaccess::CDbFile cursor(&scheme);
    model::TableScan scan(cursor);
    if (!scan.OpenTable("UT_OUT")) {
        tell(problem, "Таблица UT_OUT не открывается");
        return total;
    }
    const int valueColumn = scan.Column(column);
    if (valueColumn < 0) {
        tell(problem, std::string("В таблице UT_OUT нет поля ") + column);
        return std::nullopt;
    }
    // One pass over the table instead of a key search per pipe.
    std::unordered_map<std::int32_t, double> values;
    // emplace keeps the first row when a nomer occurs twice. A row without a readable nomer falls
    // under -1.
    for (const int nomer = scan.Column("nomer"); !scan.AtEnd(); scan.Next())
        values.emplace(scan.Integer(nomer, -1), scan.Number(valueColumn));
    const bool volume = which == ResultTotal::Volume;
    // The value of one pipe, 0 when it has no positive row number or no result row. The volume
    // total also passes over pipes with a non-zero stateMark; the other total counts them.
    auto pipe = [&](std::int32_t row, const model::PipeData& data, std::int32_t resultKey) {
        if (row <= 0 || (volume && data.stateMark != 0))
            return 0.0;
        const auto found = values.find(resultKey);
        return found == values.end() ? 0.0 : found->second;
    };
    for (const auto& [key, node] : graph.nodes())
        for (model::LinkRef ref : model::linksOf(&node)) {
            const model::SectionLink& link = *ref.link;
            // End 0 takes each link once, and element index 0 keeps only pipe sections, the same
            // kind rowLink asks for.
            if (ref.end != 0 || link.elementIndex != 0)
                continue;
            const double sum = pipe(link.supplyRow, link.supplyData, link.resultRowSupply) +
                               pipe(link.returnRow, link.returnData, link.resultRowReturn);
            // The fragment is a part of the system figure: a selected link with 3.5 on supply and
            // 3 on return adds 6.5 to both. Only the link's own mark counts here, not that of its
            // nodes.
            total.system += sum;
            if (link.selected)
                total.fragment += sum;
        }
    return total;
}

// Totals dlina over the top-level pipe rows that can be traced to a link in the graph; other rows
// count in neither figure. The graph is needed even for the system total, because the link decides
// whether a row stands for one pipe or two.
std::optional<FragmentTotal> pipeLengthTotal(dbaccess::CDbFile& scheme, model::CNetworkGraph& graph,
                                             std::string* problem) {
    FragmentTotal total;
    dbaccess::CDbFile cursor(&scheme);
    model::TableScan scan(cursor);
    // Only the columns read: the table has a hundred.
    if (!scan.Open(pipeRows({"kod1", "uzel1", "pr1", "kod2", "uzel2", "pr2", "dlina"}, true)) &&
        !scan.Open(model::selectBySubnet(kPipeTable, nullptr))) {
        tell(problem, std::string("Таблица ") + kPipeTable + " не открывается");
        return std::nullopt;
    }
    const int dlina = scan.Column("dlina");
    if (dlina < 0) {
        tell(problem, std::string("В таблице ") + kPipeTable + " нет поля dlina");
        return std::nullopt;
    }
    const LinkColumns columns(scan);
    for (const int pr1 = columns.pr1; !scan.AtEnd(); scan.Next()) {
        const double length = scan.Number(dlina);
        const model::SectionLink* link = rowLink(scan, columns, graph);
        if (!link)
            continue;
        // A row of one pipe of a link with separate supply and return rows
        // counts once: each of the two rows adds its own pipe.
        const bool bothPipes = link->supplyRow >= 1 && link->returnRow >= 1;
        // A common row of 40 m on a link with both pipes adds 80. Separate supply and return rows
        // of 40 and 42 m add 82. A common row on a link with only one of the pipes adds its length
        // once.
        const int pipes = bothPipes && scan.Pipe(pr1) == model::kCommonPipe ? 2 : 1;
        total.system += pipes * length;
        if (link->selected)
            total.fragment += pipes * length;
    }
    return total;
}

// %lg keeps six significant digits, so a large total is shown rounded and in exponent form:
// 1234567 prints as 1.23457e+06.
std::string totalMessage(const std::string& heading, const FragmentTotal& total) {
    std::string text = heading + text::formatC("\nПо системе в целом. : %lg", total.system);
    // A selection that sums to 0 gives the same message as no selection.
    if (total.fragment != 0.0)
        text += text::formatC("\nПо выделенному фрагменту : %lg", total.fragment);
    return text;
}

// Groups lengths by diametr_usl over all rows of the pipe table, not just the top-level ones.
// Unlike pipeLengthTotal it counts a row in the system length even when no link is found for it,
// so the two system totals need not agree.
std::optional<DiameterTable> lengthsByDiameter(dbaccess::CDbFile& scheme, model::CNetworkGraph& graph,
                                               bool byLaying, std::string* problem) {
    dbaccess::CDbFile cursor(&scheme);
    model::TableScan scan(cursor);
    if (!scan.Open(pipeRows(
            {"kod1", "uzel1", "pr1", "kod2", "uzel2", "pr2", "dlina", "diametr_usl", "name_typ"}, false)) &&
        !scan.OpenTable(kPipeTable)) {
        tell(problem, std::string("Таблица ") + kPipeTable + " не открывается");
        return std::nullopt;
    }
    const int dlina = scan.Column("dlina");
    const int diameter = scan.Column("diametr_usl");
    const int laying = scan.Column("name_typ");
    // Only these two columns are required; a missing name_typ is not reported as a problem.
    if (dlina < 0 || diameter < 0) {
        tell(problem, std::string("В таблице ") + kPipeTable + " нет поля dlina или diametr_usl");
        return std::nullopt;
    }
    DiameterTable table;
    const LinkColumns columns(scan);
    for (const int pr1 = columns.pr1; !scan.AtEnd(); scan.Next()) {
        const double length = scan.Number(dlina);
        const double size = scan.Number(diameter);
        // Rows with exactly this pair of values are left out of all sums. A diameter of 1000 with
        // another length is counted as usual.
        if (size == 1000.0 && length == 1.0)
            continue;
        // Here the row's own pipe kind decides alone, without looking at the link: a common row of
        // 40 m adds 80 even if the link has just one pipe.
        const int pipes = scan.Pipe(pr1) == model::kCommonPipe ? 2 : 1;
        DiameterLengths& entry = table[size];
        entry.length.system += pipes * length;
        // Split by the first letter of name_typ, for the system length only; the selected fragment
        // has no such split.
        if (byLaying)
            entry.byLaying[firstCharacter(scan.Text(laying))] += pipes * length;
        const model::SectionLink* link = rowLink(scan, columns, graph);
        // The flag is kept apart from the length, so a size whose selected pipes sum to 0 still
        // shows its fragment column.
        if (link && link->selected) {
            entry.length.fragment += pipes * length;
            entry.selectedSeen = true;
        }
    }
    return table;
}

// One line per size and a closing totals line, which is present even for an empty table and prints
// both sums whether or not anything was selected.
std::vector<std::string> diameterLines(const DiameterTable& table) {
    std::vector<std::string> lines;
    FragmentTotal sum;
    for (const auto& [size, entry] : table) {
        lines.push_back(entry.selectedSeen ? text::formatC("%5lg \t\t%6lg\t\t%6lg", size, entry.length.system,
                                                           entry.length.fragment)
                                           : text::formatC("%5lg \t\t%6lg", size, entry.length.system));
        sum.system += entry.length.system;
        sum.fragment += entry.length.fragment;
    }
    lines.push_back(text::formatC("Всего\t\t%6lg\t\t%6lg", sum.system, sum.fragment));
    return lines;
}

// Useful only for a table built with byLaying set, since otherwise the letter columns stay blank.
// Lengths under other letters, or under a blank name_typ, are not printed, so a line may add up to
// less than the size's full length.
std::vector<std::string> diameterLayingLines(const DiameterTable& table) {
    std::vector<std::string> lines;
    for (const auto& [size, entry] : table) {
        std::string line = text::formatC("%5lg \t\t", size);
        // The order of the letters is the order of the columns. A missing letter is filled with
        // eight spaces and a tab, the width of a printed number, to keep later columns in place.
        for (const char* letter : {"Н", "Б", "К", "П"}) {
            const auto found = entry.byLaying.find(letter);
            line += found == entry.byLaying.end() ? std::string("        \t")
                                                  : text::formatC("%8lg\t", found->second);
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

// Adds up the PT_OUT rows of the wanted kind of consumer, once for all rows and once for those
// whose node has a selected link. If the table does not open or has no rows, the report is
// returned without anything added and without a message.
ConsumptionReport consumptionTotals(dbaccess::CDbFile& scheme, model::CNetworkGraph& graph,
                                    ConsumerKind kind) {
    ConsumptionReport report;
    dbaccess::CDbFile cursor(&scheme);
    model::TableScan scan(cursor);
    if (!scan.OpenTable("PT_OUT") || !scan.HasRows())
        return report;
    // Totals index ← PT_OUT column; a column the table lacks adds 0.
    static const std::array<std::pair<int, const char*>, 14> kSources = {{{1, "Qotz"},
                                                                          {2, "Qotn"},
                                                                          {3, "dop12"},
                                                                          {8, "dop18"},
                                                                          {9, "dop19"},
                                                                          {10, "dop20"},
                                                                          {11, "dop17"},
                                                                          {12, "a4"},
                                                                          {13, "a5"},
                                                                          {14, "a6"},
                                                                          {19, "a12"},
                                                                          {20, "a13"},
                                                                          {21, "a14"},
                                                                          {22, "a15"}}};
    // Looking up the positions once spares a search by name for each of the 14 columns in each
    // row.
    std::array<int, kSources.size()> columns{};
    for (std::size_t i = 0; i < kSources.size(); ++i)
        columns[i] = scan.Column(kSources[i].second);
    const int a12 = scan.Column("a12"), a13 = scan.Column("a13");
    const int kod = scan.Column("kod"), uzel = scan.Column("uzel"), pr = scan.Column("pr");
    for (; !scan.AtEnd(); scan.Next()) {
        // The kind is told by a12 plus a13, the same columns that feed totals 19 and 20: a sum of
        // 0 means closed, above 0 means open. A negative sum fits neither and is counted only for
        // ConsumerKind::All.
        const double draw = scan.Number(a12) + scan.Number(a13);
        if ((kind == ConsumerKind::Closed && draw != 0.0) || (kind == ConsumerKind::Open && !(draw > 0.0)))
            continue;
        // A row whose node is not in the graph still counts in the overall totals, but never in
        // the selected ones.
        const model::ElementRecord* node =
            graph.FindNode(model::makeNodeKey(scan.Text(kod), scan.Text(uzel), scan.Pipe(pr)));
        const bool selected = node && model::CNetworkGraph::hasSelectedLink(node);
        for (std::size_t i = 0; i < kSources.size(); ++i) {
            const double value = scan.Number(columns[i]);
            report.all[kSources[i].first] += value;
            if (selected)
                report.selected[kSources[i].first] += value;
        }
    }
    return report;
}

// The number beside each caption is an index into the totals of ConsumptionReport and must match
// the first numbers of kSources in consumptionTotals. A new line needs an entry in both lists, and
// the array sizes raised to fit.
const std::array<ConsumptionRow, 14>& consumptionRows() {
    static const std::array<ConsumptionRow, 14> rows = {{
        {"Нагрузка на отопление, зависимое присоед., Гкал/ч", 1},
        {"Нагрузка на отопление, независимое присоед., Гкал/ч", 2},
        {"Нагрузка на вентиляцию, Гкал/ч", 3},
        {"Нагрузка на ГВ в открытых системах из подающего, Гкал/ч", 8},
        {"Нагрузка на ГВ в открытых системах из обратного, Гкал/ч", 9},
        {"Нагрузка на рециркуляцию в открытых ГВ, Гкал/ч", 10},
        {"Нагрузка на ГВ в закрытых системах, Гкал/ч", 11},
        {"Расход на отопление, зависимое присоед., т/ч", 12},
        {"Расход на отопление, независимое присоед., т/ч", 13},
        {"Расход на вентиляцию, т/ч", 14},
        {"Расход на ГВ в открытых системах из подающего, т/ч", 19},
        {"Расход на ГВ в открытых системах из обратного, т/ч", 20},
        {"Расход на рециркуляцию в открытых ГВ, т/ч", 21},
        {"Расход в закрытых системах, т/ч", 22},
    }};
    return rows;
}

// ConsumerKind::All leaves the switch for the general caption below, which also serves a value
// outside the enumerators. The captions are string literals, so the pointer stays valid and must
// not be freed.
const char* consumptionCaption(ConsumerKind kind) {
    switch (kind) {
    case ConsumerKind::Closed:
        return "Итоговые значения параметров теплопотребления в закрытых системах";
    case ConsumerKind::Open:
        return "Итоговые значения параметров теплопотребления в открытых системах";
    case ConsumerKind::All:
        break;
    }
    return "Итоговые значения параметров теплопотребления";
}

} // namespace pelta::reports
