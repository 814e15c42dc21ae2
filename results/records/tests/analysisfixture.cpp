/*
 * Writes three small databases into a temporary folder: help texts, user units with conversion
 * factors, and results. The constructor does everything, so a finished object is ready to be
 * handed to the dialogs as their program folder. The tables depend on one another through their
 * contents: the field a7 leads to a quantity, the quantity to the user's unit, and that unit to
 * its factor. The folder and its files vanish with the object.
 */
#include "results/records/tests/analysisfixture.h"

#include "platform/dao/database.h"
#include "platform/dao/tabledef.h"

namespace pelta::results::testing {

namespace {

void textFields(dao::TableDef& table, std::initializer_list<const char*> names) {
    for (const char* name : names)
        table.addField(dao::FieldDef::text(name, 100));
}

} // namespace

// folder_ is taken from dir_, which the header declares first and which therefore already exists.
AnalysisFixture::AnalysisFixture() : folder_(dir_.path().toStdString()) {
    {
        const std::string path = folder_ + "/Help_Основная.mdb";
        dao::Database::createDatabase(path);
        dao::Database db;
        db.open(path);
        dao::TableDef help("Help_UT_OUT");
        textFields(help, {"English", "Help", "Stand_Razmer", "Velichina", "HelpShiftF1"});
        db.createTable(help);
        // There is no column list, so the values must follow the order of the fields added above:
        // name, caption, stored unit, quantity, help text.
        db.execute("INSERT INTO [Help_UT_OUT] VALUES ('a7', 'Расход сетевой воды', 'т/ч', 'Расход', "
                   "'Расход воды в подающем трубопроводе')");
        // Without a stored unit or a quantity, n_pot is shown unconverted and with an empty unit.
        db.execute("INSERT INTO [Help_UT_OUT] VALUES ('n_pot', 'Число потребителей', '', '', 'Потребители')");
    }
    {
        const std::string path = folder_ + "/Единицы.mdb";
        dao::Database::createDatabase(path);
        dao::Database db;
        db.open(path);
        dao::TableDef units("ЕдиницыПользователя");
        textFields(units, {"Velichina", "Stand_Razmer"});
        db.createTable(units);
        db.execute("INSERT INTO [ЕдиницыПользователя] VALUES ('Расход', 'кг/с')");
        db.execute("INSERT INTO [ЕдиницыПользователя] VALUES ('Длина', 'м')");
        // Factors to т/ч: 1 кг/с = 3.6 т/ч, so 12.5 т/ч show as 12.5 / 3.6 кг/с.
        dao::TableDef factors("Единицы_Измерения");
        textFields(factors, {"Velichina", "Razmer"});
        factors.addField("K_Razmer", dao::DataType::Double);
        db.createTable(factors);
        db.execute("INSERT INTO [Единицы_Измерения] VALUES ('Расход', 'т/ч', 1)");
        db.execute("INSERT INTO [Единицы_Измерения] VALUES ('Расход', 'кг/с', 3.6)");
    }
    dao::Database::createDatabase(results());
    dao::Database db;
    db.open(results());
    dao::TableDef sections("UT_OUT");
    // The counter numbers the rows 1, 2, 3 in the order of the inserts below, and the tests open
    // records by these numbers; a new row belongs at the end.
    sections.addField(dao::FieldDef::counter("nomer"));
    textFields(sections, {"sos", "kod1", "uzel1", "kod2", "uzel2"});
    sections.addField("a7", dao::DataType::Double);
    sections.addField("n_pot", dao::DataType::Long);
    sections.addField("dt", dao::DataType::Date);
    sections.addField("sh", dao::DataType::Integer);
    sections.addField("pr_videlen", dao::DataType::Integer);
    textFields(sections, {"kod_p"});
    sections.addField(dao::FieldDef::of("note", dao::DataType::Memo, 0));
    db.createTable(sections);
    db.execute("INSERT INTO [UT_OUT] ([sos], [kod1], [uzel1], [kod2], [uzel2], [a7], [n_pot], [pr_videlen], "
               "[kod_p]) VALUES ('П', '1', 'A', '1', 'B', 12.5, 3, 0, '1')");
    // The return row shares the section's ends but has its own a7, so the two value columns can be
    // told apart.
    db.execute("INSERT INTO [UT_OUT] ([sos], [kod1], [uzel1], [kod2], [uzel2], [a7], [n_pot]) "
               "VALUES ('О', '1', 'A', '1', 'B', 11.25, 3)");
    // Naming one field with NULL creates a record that has only its key.
    db.execute("INSERT INTO [UT_OUT] ([sos]) VALUES (NULL)");
    dao::TableDef nodes("US_OUT");
    nodes.addField(dao::FieldDef::counter("nomer"));
    textFields(nodes, {"kod", "uzel"});
    nodes.addField("a7", dao::DataType::Double);
    db.createTable(nodes);
    db.execute("INSERT INTO [US_OUT] ([kod], [uzel], [a7]) VALUES ('2', 'У5', 40.5)");
    dao::TableDef orifices("DR_OUT");
    orifices.addField(dao::FieldDef::counter("nomer"));
    textFields(orifices, {"kod", "uzel"});
    orifices.addField("d", dao::DataType::Double);
    textFields(orifices, {"mark"});
    db.createTable(orifices);
    // Both fields hold zero, one as a number and one as text, to show that they are treated
    // differently.
    db.execute("INSERT INTO [DR_OUT] ([kod], [uzel], [d], [mark]) VALUES ('3', 'Д1', 0, '0')");
}

} // namespace pelta::results::testing
