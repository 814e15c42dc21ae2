// The valve, instrument, orifice, elevator, air-heater and channel pages in
// their element windows: rows, codes, the measured-value binding and the
// pickers each cell opens.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include "dialogs/framework/combowindow.h"
#include "dialogs/framework/exportsession.h"
#include "dialogs/framework/pickers.h"
#include "dialogs/pages/elementwindows.h"
#include "dialogs/pages/instrumentpages.h"
#include "dialogs/pages/orificepages.h"
#include "dialogs/pages/pagedwindows.h"
#include "dialogs/pages/tests/cataloguefixture.h"
#include "dialogs/pages/valvepages.h"

namespace pelta::dialogs::testing {
namespace {

// Fixture with one element row or more for each kind of equipment, and small catalogues for the
// pickers. The values are chosen so that some codes resolve in a catalogue and others do not, and
// so that the rows cover the different pipe signs.
class EquipmentPages : public CatalogueTest {
protected:
    void SetUp() override {
        CatalogueTest::SetUp();
        // The catalogue number 4 is what a choice stores in the element, while name_zc is what the
        // cell then shows.
        addCatalogueRow("СтандОбор.mdb", "ZC_Задвижки стандартные",
                        {{"nomer", 4.0}, {"name", "А"}, {"name_zc", "30с41нж"}, {"d", 100.0}});
        addCatalogueRow("СтандОбор.mdb", "MN_Манометр стандартный",
                        {{"nomer_mt", 3.0}, {"name_mt", "МП-100"}});
        addCatalogueRow(
            "СтандОбор.mdb", "EV_Элеватор стандартный",
            {{"nomer_elv", 2.0}, {"name_elv", "Элеватор № 2"}, {"dlina", 425.0}, {"material", "Сталь"}});
        // Only place 1 exists here, while the orifice row below stores place 9. That gives a code
        // without a catalogue entry to show.
        addCatalogueRow("Вспомогат.mdb", "A6_Место установки шайбы",
                        {{"name_mesto", "1"}, {"krat_name", "Ввод П"}, {"mesto", "На вводе"}});
        addCatalogueRow("Вспомогат.mdb", "A9_Тип канала", {{"krat_name", "КЛ"}, {"name", "Лотковый"}});
        // Manometers 1, 2 and 3 have the sign П, the sign О and none at all; the flow meter's
        // second row has an empty one. Each holds both measured values, so the value shown reveals
        // which field was bound.
        execute(
            {"INSERT INTO [Задвижка] (nomer, kod1, uzel1, pr1, kod2, uzel2, sost, name_zd) "
             "VALUES (1, '1', 'a', 'П', '1', 'b', 'Ч', 'ХХ')",
             "INSERT INTO [Регулирующая арматура] (nomer, sost) VALUES (1, 'Ч')",
             "INSERT INTO [Обратный клапан] (nomer, sost, scher) VALUES (1, '*', 0.5)",
             "INSERT INTO [Манометр] (nomer, pr, p1_izm, p2_izm, nomer_mt) VALUES (1, 'П', 1, 2, 3)",
             "INSERT INTO [Манометр] (nomer, pr, p1_izm, p2_izm) VALUES (2, 'О', 1, 2)",
             "INSERT INTO [Манометр] (nomer, p1_izm, p2_izm) VALUES (3, 1, 2)",
             "INSERT INTO [Термометр] (nomer, pr, t1_izm, t2_izm, nomer_tr) VALUES (1, 'П', 70, 40, 77)",
             "INSERT INTO [Термометр] (nomer, pr, t1_izm, t2_izm) VALUES (2, 'О', 70, 40)",
             "INSERT INTO [Расходомер] (nomer, pr1, g1_izm, g2_izm, nomer_rg) VALUES (1, 'П', 10, 20, 5)",
             "INSERT INTO [Расходомер] (nomer, pr1, g1_izm, g2_izm) VALUES (2, '', 10, 20)",
             "INSERT INTO [Диафрагма] (nomer, name_mesto) VALUES (1, '9')",
             "INSERT INTO [Элеватор] (nomer, pr_elevat, a5, du_elevat, d_chamber) VALUES (1, 'У', 3, 5, 6)",
             "INSERT INTO [Элеватор] (nomer, pr_elevat) VALUES (2, 'З')",
             "INSERT INTO [Калориферная установка] (nomer, sost, name_kl) VALUES (1, 'В', 'КСк3-6')",
             "INSERT INTO [Канал] (nomer, kod1, uzel1, pr1, kod2, uzel2, pr2, kod_p, uzel_p, pr_p, tip) "
             "VALUES (1, '1', 'a', 'О', '1', 'b', 'О', '1', 'c', ' ', 'КП')"});
    }
    // The window of `windowClass` as Strova makes it: a paged window, or a
    // window of the kinds (the manometer and the thermometer).
    std::unique_ptr<CMainPageDialog> window(const char* windowClass, int key) {
        // The paged layouts are searched first, then the kinds. The class must be in one of the
        // two lists, since the second result is used without a check.
        if (const WindowLayout* layout = findWindowLayout(windowClass))
            return std::make_unique<CPagedElementWindow>(*layout, &set(), key);
        const KindWindowLayout* layout = findKindWindowLayout(windowClass);
        return std::make_unique<CKindElementWindow>(*layout, layout->kind, &set(), key);
    }
    // The two window types expose their main page differently: one has an accessor, the other
    // keeps it first in its page list. The static cast relies on window() making only these two
    // types. The reference is valid only while the window lives.
    static CCataloguePage& mainOf(CMainPageDialog& window) {
        if (auto* paged = qobject_cast<CPagedElementWindow*>(&window))
            return *qobject_cast<CCataloguePage*>(paged->mainPage());
        return *qobject_cast<CCataloguePage*>(static_cast<CKindElementWindow&>(window).pages().front());
    }
    // Starts at 1 to leave out the header, so the first name belongs to grid row 1. A row bound to
    // no field, such as the pipe row of the valves, gives an empty string.
    static std::vector<std::string> fields(const CDeclaredPage& page) {
        std::vector<std::string> names;
        for (int row = 1; row < page.grid()->Rows(); ++row)
            names.push_back(page.grid()->GetCellFieldName(2, row));
        return names;
    }
    // Opens the cell of `field` as a click does; the picker that opens is
    // handed to `inside` (false when none opened).
    bool openCell(CDeclaredPage& page, const std::string& field,
                  const std::function<void(CFromInfo&)>& inside) {
        // Stays false both when nothing opens and when the dialog that opens is not a picker.
        bool opened = false;
        whileModal(
            [&] {
                // Qt counts rows without the header, while rowOf includes it, hence the minus one.
                page.grid()->setCurrentCell(page.rowOf(field) - 1, 2);
                const int kind = page.grid()->GetCellEditor(2, page.rowOf(field));
                // An action cell opens its picker when editing starts. Other cells, such as the
                // diameter, can also be typed into, so their picker is reached through the call
                // button.
                if (kind == EditorAction)
                    page.grid()->EditCell('\r');
                else
                    page.grid()->PostCellAction(); // the call button
                // The button's action is posted and not run at once, so the event loop has to turn
                // a few times before a dialog can appear.
                for (int i = 0; i < 5; ++i)
                    QCoreApplication::processEvents();
            },
            [&](QDialog* dialog) {
                auto* picker = qobject_cast<CFromInfo*>(dialog);
                opened = picker != nullptr;
                // The callback may be empty, for callers that only ask whether a picker opens.
                if (picker && inside)
                    inside(*picker);
            });
        return opened;
    }
    // Row 0 is the header, so row 1 is the first record. Accepting the dialog hands the choice to
    // the page.
    static void chooseFirst(CFromInfo& picker) {
        clickPickerRow(picker, 1);
        picker.accept();
    }
};

// The three valve kinds share the page base but differ in rows and states, so each field list is
// compared in full and in order.
TEST_F(EquipmentPages, ValvePagesShowTheirRowsAndStates) {
    auto gate = window("CZadvMain", 1);
    CCataloguePage& page = mainOf(*gate);
    EXPECT_EQ(fields(page), (std::vector<std::string>{"", "sost", "name_zd", "name_zc", "diametr", "otn_kv",
                                                      "proz_kv", "sopr", "name"}));
    EXPECT_EQ(cell(page, 1), "Подача");
    // The stored code Ч is shown as its text; the check valve below stores an asterisk, which is
    // shown as "Закрыто".
    EXPECT_EQ(cell(page, page.rowOf("sost")), "Частично");
    EXPECT_EQ(cell(page, page.rowOf("name_zd")), "ХХ");
    // The title is built from the stored nodes. The row has no second pipe sign, so the compared
    // prefix ends at the second node.
    EXPECT_TRUE(gate->windowTitle().startsWith(QStringLiteral("Задвижка ( 1 a П -- 1 b")));
    auto control = window("CZadv2Main", 1);
    EXPECT_EQ(fields(mainOf(*control)), (std::vector<std::string>{"", "sost", "name_zc", "diametr", "q_zad",
                                                                  "otn_kv", "proz_kv", "sopr", "name"}));
    EXPECT_EQ(cell(mainOf(*control), 2), "Частично");
    auto check = window("CObrkMain", 1);
    CCataloguePage& checkPage = mainOf(*check);
    EXPECT_EQ(fields(checkPage), (std::vector<std::string>{"", "sost", "name_zc", "diam", "dln", "scher"}));
    EXPECT_EQ(cell(checkPage, 2), "Закрыто");
    EXPECT_EQ(cell(checkPage, checkPage.rowOf("scher")), "0.5");
    EXPECT_EQ(checkPage.combo()->listSize(ValveLists::kStateCodes), 2); // no partly open state
    EXPECT_EQ(mainOf(*gate).combo()->listSize(ValveLists::kStateCodes), 3);
}

// Runs the same steps on both valves whose diameter cell has a call button; the table name comes
// from the layout, so one body serves both.
TEST_F(EquipmentPages, DiameterCallButtonOpensTheGateValvePickerAndTypedValuesStore) {
    for (const char* windowClass : {"CZadvMain", "CZadv2Main"}) {
        SCOPED_TRACE(windowClass);
        const std::string table = findWindowLayout(windowClass)->kind;
        auto valve = window(windowClass, 1);
        CCataloguePage& page = mainOf(*valve);
        EXPECT_TRUE(openCell(page, "diametr", [](CFromInfo& picker) {
            EXPECT_EQ(picker.windowTitle(), QStringLiteral("Задвижки стандартные"));
            chooseFirst(picker);
        }));
        EXPECT_EQ(stored(table, "diametr", 1), "100");
        // One choice fills two fields: the diameter 100 and the catalogue number 4. The name cell
        // shows the valve's name for that number.
        EXPECT_EQ(stored(table, "name_zc", 1), "4");
        EXPECT_EQ(cell(page, page.rowOf("name_zc")), "30с41нж");
        // Typed values are stored like any edit.
        commit(page, page.rowOf("name_zc"), "свой");
        // Typing replaces what the picker stored, so the diameter goes from 100 to 150 and no
        // catalogue record is needed.
        commit(page, page.rowOf("diametr"), "150");
        EXPECT_EQ(stored(table, "name_zc", 1), "свой");
        EXPECT_EQ(stored(table, "diametr", 1), "150");
    }
    auto gate = window("CZadvMain", 1);
    commit(mainOf(*gate), mainOf(*gate).rowOf("name_zd"), "Р");
    EXPECT_EQ(stored("Задвижка", "name_zd", 1), "Р");
    // The control valve fills the purpose lists, with no row of its own.
    auto control = window("CZadv2Main", 1);
    // A result below 1 means no such row, since row 0 is the header.
    EXPECT_LT(mainOf(*control).rowOf("name_zd"), 1);
    EXPECT_EQ(mainOf(*control).combo()->listSize(ValveLists::kPurposeCodes),
              0); // the fixture has no purposes
    addCatalogueRow("Вспомогат.mdb", "A7_Назначение задвижки", {{"name_zd", "С"}, {"krat_name", "Секц."}});
    // The purpose was added after the previous window was made, so a new window is needed to read
    // it into the list.
    auto again = window("CZadv2Main", 1);
    EXPECT_EQ(mainOf(*again).combo()->listSize(ValveLists::kPurposeCodes), 1);
}

// With the sign П the first measured value is bound. Otherwise it is the second: manometer 3
// without a sign and flow meter 2 with an empty one both show the second value.
TEST_F(EquipmentPages, InstrumentsBindTheMeasuredValueByTheStoredPipeSign) {
    const struct {
        const char* windowClass;
        int key;
        const char* field;
        const char* shown;
    } cases[] = {
        {"CPressMain", 1, "p1_izm", "1"},  {"CPressMain", 2, "p2_izm", "2"},
        {"CPressMain", 3, "p2_izm", "2"},  {"CTermoMain", 1, "t1_izm", "70"},
        {"CTermoMain", 2, "t2_izm", "40"}, {"CFlowMain", 1, "g1_izm", "10"},
        {"CFlowMain", 2, "g2_izm", "20"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.windowClass) + " " + std::to_string(c.key));
        auto instrument = window(c.windowClass, c.key);
        CCataloguePage& page = mainOf(*instrument);
        // The measured value is the last row in these pages, whatever their number of rows.
        const int row = page.grid()->Rows() - 1;
        EXPECT_EQ(page.grid()->GetCellFieldName(2, row), c.field);
        EXPECT_EQ(cell(page, row), c.shown);
    }
    auto manometer = window("CPressMain", 1);
    EXPECT_EQ(cell(mainOf(*manometer), 2), "МП-100");
    auto thermometer = window("CTermoMain", 1);
    EXPECT_EQ(cell(mainOf(*thermometer), 2), "77"); // not in the catalogue: as stored
    // The flow meter's sign change does not rebind while the window is open.
    auto flow = window("CFlowMain", 1);
    CCataloguePage& page = mainOf(*flow);
    commit(page, 1, "Обратка", "О");
    EXPECT_EQ(stored("Расходомер", "pr1", 1), "О");
    // The binding is chosen when the page is built. The row still edits g1_izm although the stored
    // sign is now О, and the next commit shows that the value goes there.
    EXPECT_EQ(page.grid()->GetCellFieldName(2, 4), "g1_izm");
    commit(page, 4, "11");
    EXPECT_EQ(stored("Расходомер", "g1_izm", 1), "11");
    auto reopened = window("CFlowMain", 1);
    // A window made after the change reads О and binds the second value.
    EXPECT_EQ(mainOf(*reopened).grid()->GetCellFieldName(2, 4), "g2_izm");
    // Its type cell opens nothing.
    EXPECT_FALSE(openCell(mainOf(*reopened), "nomer_rg", {}));
    EXPECT_EQ(cell(mainOf(*reopened), 3), "5");
    // The manometer's picker writes only the key.
    EXPECT_TRUE(openCell(mainOf(*window("CPressMain", 2)), "nomer_mt", chooseFirst));
    EXPECT_EQ(stored("Манометр", "nomer_mt", 2), "3");
}

// Four independent parts, one for each kind of equipment, each with its own window. They differ
// mainly in what a picker writes back: one code, several fields, or nothing.
TEST_F(EquipmentPages, OrificeElevatorAirHeaterAndChannel) {
    auto orifice = window("CDiafrMain", 1);
    CCataloguePage& place = mainOf(*orifice);
    EXPECT_EQ(place.grid()->Rows(), 7);
    EXPECT_EQ(cell(place, place.rowOf("name_mesto")), "9"); // unknown code: as stored
    EXPECT_TRUE(openCell(place, "name_mesto", [](CFromInfo& picker) {
        EXPECT_EQ(picker.windowTitle(), QStringLiteral("Место установки шайбы"));
        chooseFirst(picker);
    }));
    EXPECT_EQ(stored("Диафрагма", "name_mesto", 1), "1");
    // The code 1 is stored, and the cell shows the short name of that place from the catalogue.
    EXPECT_EQ(cell(place, place.rowOf("name_mesto")), "Ввод П");

    auto elevator = window("CElevatorMain", 1);
    CCataloguePage& jet = mainOf(*elevator);
    EXPECT_EQ(jet.grid()->Rows(), 12);
    EXPECT_EQ(cell(jet, jet.rowOf("pr_elevat")), "Запрещено");
    commit(jet, jet.rowOf("pr_elevat"), "Разрешено", "Р");
    EXPECT_EQ(stored("Элеватор", "pr_elevat", 1), "Р");
    // The code for a forbidden mode is now У, so choosing the same text again stores У and not the
    // older З.
    commit(jet, jet.rowOf("pr_elevat"), "Запрещено", "У");
    EXPECT_EQ(stored("Элеватор", "pr_elevat", 1), "У");
    // A forbidden mode as older files hold it shows as forbidden, and stays stored so until changed.
    auto older = window("CElevatorMain", 2);
    EXPECT_EQ(cell(mainOf(*older), mainOf(*older).rowOf("pr_elevat")), "Запрещено");
    EXPECT_EQ(stored("Элеватор", "pr_elevat", 2), "З");
    // Any of these six cells leads to the same elevator picker. Rejecting it leaves the row as it
    // was, so the choice further down starts from unchanged data.
    for (const char* field : {"nomer_elv", "dlina", "d_entry", "d_exit", "d_infiltration", "material"}) {
        SCOPED_TRACE(field);
        EXPECT_TRUE(openCell(jet, field, [](CFromInfo& picker) {
            EXPECT_EQ(picker.windowTitle(), QStringLiteral("Элеваторы стандартные"));
            picker.reject();
        }));
    }
    // Choosing from the length cell also fills the material and the number, so the result does not
    // depend on which cell was used.
    EXPECT_TRUE(openCell(jet, "dlina", chooseFirst));
    EXPECT_EQ(stored("Элеватор", "dlina", 1), "425");
    EXPECT_EQ(stored("Элеватор", "material", 1), "Сталь");
    EXPECT_EQ(stored("Элеватор", "nomer_elv", 1), "2");
    EXPECT_EQ(cell(jet, jet.rowOf("nomer_elv")), "Элеватор № 2");
    // Not touched by the catalogue.
    EXPECT_EQ(stored("Элеватор", "a5", 1), "3");
    EXPECT_EQ(stored("Элеватор", "d_chamber", 1), "6");

    auto heater = window("CKaloriferMain", 1);
    CCataloguePage& air = mainOf(*heater);
    EXPECT_EQ(air.grid()->Rows(), 11);
    EXPECT_EQ(cell(air, 1), "Отк.по воздуху");
    // The connected state is stored as a single space, not as an empty string, so the comparison
    // is exact.
    for (const auto& [text, code] : std::vector<std::pair<const char*, const char*>>{
             {"Подключена", " "}, {"Отключена", "*"}, {"Отк.по воздуху", "В"}}) {
        commit(air, 1, text, code);
        EXPECT_EQ(stored("Калориферная установка", "sost", 1), code) << text;
    }
    addCatalogueRow("СтандОбор.mdb", "KL_Калориферы стандартные", {{"nomer", 1.0}, {"name_kl", "КСк4-6"}});
    // Taken after the state edits above, so that only the picker's effect is compared.
    const std::string before = dump();
    EXPECT_TRUE(openCell(air, "name_kl", chooseFirst));
    EXPECT_EQ(dump(), before); // writes nothing back
    // The cell keeps КСк3-6 although КСк4-6 was picked: this catalogue serves for looking up only.
    EXPECT_EQ(cell(air, air.rowOf("name_kl")), "КСк3-6");

    auto channel = window("CKanalMain", 1);
    CCataloguePage& duct = mainOf(*channel);
    EXPECT_EQ(duct.grid()->Rows(), 12);
    EXPECT_TRUE(channel->windowTitle().startsWith(QStringLiteral("Канал ( 1 a О -- 1 b О )")));
    // The row does hold a connection node, c, but the title names only the two ends of the
    // channel.
    EXPECT_FALSE(channel->windowTitle().contains(QStringLiteral("узел присоединения")));
    EXPECT_TRUE(openCell(duct, "tip", [](CFromInfo& picker) {
        EXPECT_EQ(picker.windowTitle(), QStringLiteral("Тип канала"));
        chooseFirst(picker);
    }));
    EXPECT_EQ(stored("Канал", "tip", 1), "КЛ");
    // The type cell shows the stored short code itself, unlike the orifice place, which is shown
    // by a name.
    EXPECT_EQ(cell(duct, duct.rowOf("tip")), "КЛ");
}

// Tries each picker cell by every route used above, in a window opened without edit rights, and
// expects no dialog and no change in the data.
TEST_F(EquipmentPages, ReadOnlyWindowsOpenNoPickerAndWriteNothing) {
    // Set before any window is made, so that the pages are built as read-only.
    exportSession().isEdit = 0;
    const std::string before = dump();
    const struct {
        const char* windowClass;
        std::vector<const char*> fields;
    } cases[] = {
        {"CZadvMain", {"name_zd", "name_zc", "diametr"}},
        {"CZadv2Main", {"name_zc", "diametr"}},
        {"CObrkMain", {"name_zc"}},
        {"CPressMain", {"nomer_mt"}},
        {"CTermoMain", {"nomer_tr"}},
        {"CFlowMain", {"nomer_rg"}},
        {"CDiafrMain", {"name_mesto"}},
        {"CElevatorMain", {"nomer_elv", "dlina", "material"}},
        {"CKaloriferMain", {"name_kl"}},
        {"CKanalMain", {"tip"}},
    };
    for (const auto& c : cases) {
        auto made = window(c.windowClass, 1);
        made->show();
        for (const char* field : c.fields) {
            CCataloguePage& page = mainOf(*made);
            bool opened = false;
            whileModal(
                [&] {
                    // Return is pressed in the cell first. Then the action handler is called
                    // directly with both command numbers, because a check made only in the grid's
                    // editor would let these calls through.
                    page.grid()->setCurrentCell(page.rowOf(field) - 1, 2);
                    page.grid()->EditCell('\r');
                    for (int i = 0; i < 5; ++i)
                        QCoreApplication::processEvents();
                    page.OnCellAction(kCellActionCode, 1);
                    page.OnCellAction(kCellActionCode, 2);
                },
                [&](QDialog*) { opened = true; });
            // The callback accepts any dialog, not only a picker, so a message box would fail here
            // too.
            EXPECT_FALSE(opened) << c.windowClass << " " << field;
        }
    }
    // Each window is destroyed at the end of its pass, so this also covers anything written on
    // closing.
    EXPECT_EQ(dump(), before);
}

} // namespace
} // namespace pelta::dialogs::testing
