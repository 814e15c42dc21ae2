// Values typed into the parameter grids of element windows, as a user types
// them: each cell of a table clicked, a value typed or chosen, the edit ended
// with Enter, with Tab or with a click elsewhere, the window closed with OK;
// the scheme read apart must hold each value in its own field and nothing
// else changed.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "app/gui/journeys/journey.h"

namespace pelta::journey {
namespace {

// How the user ends an edit.
enum class Ending { Enter, Tab, ClickElsewhere };

// One cell: the tab, the row and the column it stands in, what the user
// types (or picks from the cell's list), the record and the field it is
// stored in and the stored text.
struct Cell {
    const char* tab;
    const char* row;
    const char* column;
    const char* typed;
    bool picked; // chosen from the cell's list
    const char* record;
    const char* field;
    const char* stored;
};

// An element window, opened by a double click on its node (or between the
// two nodes of a link), and the cells typed into it. `records` reads the
// records the window may change, each keyed by its field "key"; `linked` is a
// field the window fills when it opens (a record of its own it links).
struct ElementCells {
    const char* name;
    const char* first;
    const char* second;
    const char* title;
    const char* records;
    const char* linked;
    std::vector<Cell> cells;
};

constexpr const char* V = "Значение";
constexpr const char* kSupply = "Температура сетевой воды в подающем трубопроводе, Град.С";

// Fields the window stamps on every change.
bool isEditStamp(const std::string& field) {
    return field == "date_archives" || field == "operator" || field == "oper_archives";
}

const std::vector<ElementCells>& elements() {
    static const std::vector<ElementCells> all = {
        {"Section",
         "Р21-8",
         "В252",
         "Участок теплопровода",
         "SELECT nomer AS [key], * FROM [Участок теплопровода] WHERE nomer = 426",
         "",
         {
             {"Основные", "Длина, м", V, "25.5", false, "426", "dlina", "25.5"},
             {"Основные", "Условный диаметр, мм", V, "150", false, "426", "diametr_usl", "150"},
             {"Основные", "Состояние подающего трубопровода", V, "Закрыто", true, "426", "key_ut_p", "*"},
         }},
        {"RealConsumer",
         "П1",
         "",
         "Реальный потребитель",
         "SELECT nomer AS [key], * FROM [Потребитель реальный] WHERE nomer = 1",
         "",
         {
             {"Основные", "Высота здания, м", V, "21", false, "1", "h", "21"},
             {"Основные", "Наименование здания", V, "Школа № 5", false, "1", "name_building", "Школа № 5"},
             {"Основные", "Температура горячей воды, °C", V, "55", false, "1", "Tr_gvs", "55"},
         }},
        {"HeatSource",
         "ИСТ1",
         "",
         "Источник тепла",
         "SELECT nomer AS [key], * FROM [Источник тепла] WHERE nomer = 1",
         // The page "Здание" gives a source without a building a new building record.
         "nomer_building",
         {
             {"Основные", "Располагаемая мощность, Гкал/ч", V, "150", false, "1", "n_rasp", "150"},
             {"Основные", "Наименование источника", V, "ТЭЦ-2", false, "1", "name_ist", "ТЭЦ-2"},
         }},
        // The schedule of the source, a table of cells: rows by the outdoor temperature.
        {"Schedule",
         "ИСТ1",
         "",
         "Источник тепла",
         "SELECT tn AS [key], * FROM [TG_Развернутый температурный график] WHERE kod_tg = 1",
         "",
         {
             {"Ввод графика", "8", kSupply, "99", false, "8", "t1", "99"},
             {"Ввод графика", "-25", kSupply, "149", false, "-25", "t1", "149"},
         }},
    };
    return all;
}

SchemePoint pointOf(const SchemeCheck& scheme, const ElementCells& element) {
    const SchemePoint first = scheme.nodePoint(element.first);
    if (!*element.second)
        return first;
    const SchemePoint second = scheme.nodePoint(element.second);
    return {(first.x + second.x) / 2, (first.y + second.y) / 2};
}

// The records keyed by their "key" field, the key written as a whole number
// where it is one (8.0 is "8").
std::map<std::string, SchemeCheck::Row> records(const SchemeCheck& scheme, const ElementCells& element) {
    std::map<std::string, SchemeCheck::Row> keyed;
    for (SchemeCheck::Row& row : scheme.rows(element.records)) {
        std::string key = row.at("key");
        if (key.size() > 2 && key.compare(key.size() - 2, 2, ".0") == 0)
            key.resize(key.size() - 2);
        keyed[key] = std::move(row);
    }
    return keyed;
}

void endEdit(User& user, const Cell& cell, Ending ending) {
    switch (ending) {
    case Ending::Enter:
        user.key(Qt::Key_Return);
        break;
    case Ending::Tab:
        user.key(Qt::Key_Tab);
        break;
    case Ending::ClickElsewhere:
        // The row's name (or the first column of a table of values).
        user.clickCell(cell.row, QString::fromUtf8(cell.column) == V
                                     ? QStringLiteral("Наименование")
                                     : QStringLiteral("Температура наружного воздуха, Град.С"));
        break;
    }
}

class ElementGridJourney : public ::testing::TestWithParam<std::tuple<int, Ending>> {};

TEST_P(ElementGridJourney, TypedValuesAreStoredInTheirOwnFields) {
    const ElementCells& element = elements()[static_cast<std::size_t>(std::get<0>(GetParam()))];
    const Ending ending = std::get<1>(GetParam());
    run([&](User& user) {
        const SchemeCheck scheme(user.scheme());
        const std::map<std::string, SchemeCheck::Row> before = records(scheme, element);
        user.startPelta();
        const SchemePoint point = pointOf(scheme, element);
        user.wheelScheme(point, 5);
        user.doubleClickScheme(point);
        user.waitForWindow(element.title);
        for (const Cell& cell : element.cells) {
            user.chooseTab(cell.tab);
            user.clickCell(cell.row, cell.column);
            if (cell.picked)
                user.chooseFromList(cell.typed);
            else
                user.type(cell.typed);
            endEdit(user, cell, ending);
            // Tab in a cell with "..." moves to its button: the edit ends when the user goes on.
            if (ending != Ending::Tab)
                EXPECT_EQ(user.cellText(cell.row, cell.column).toStdString(), cell.typed) << cell.row;
        }
        user.press("OK");
        user.backToScheme();

        const std::map<std::string, SchemeCheck::Row> after = records(scheme, element);
        ASSERT_EQ(after.size(), before.size());
        std::set<std::pair<std::string, std::string>> expected;
        for (const Cell& cell : element.cells) {
            EXPECT_EQ(after.at(cell.record).at(cell.field), cell.stored) << cell.row;
            expected.emplace(cell.record, cell.field);
        }
        for (const auto& [key, row] : after)
            for (const std::string& field : SchemeCheck::changedFields(before.at(key), row))
                EXPECT_TRUE(isEditStamp(field) || expected.count({key, field}) ||
                            (field == element.linked && before.at(key).at(field) == "<null>"))
                    << "the field " << field << " of " << key << " changed from " << before.at(key).at(field)
                    << " to " << row.at(field);
    });
}

std::string journeyName(const ::testing::TestParamInfo<std::tuple<int, Ending>>& info) {
    static const char* const endings[] = {"Enter", "Tab", "ClickElsewhere"};
    return std::string(elements()[static_cast<std::size_t>(std::get<0>(info.param))].name) + "_" +
           endings[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(Cells, ElementGridJourney,
                         ::testing::Combine(::testing::Range(0, static_cast<int>(elements().size())),
                                            ::testing::Values(Ending::Enter, Ending::Tab,
                                                              Ending::ClickElsewhere)),
                         journeyName);

} // namespace
} // namespace pelta::journey
