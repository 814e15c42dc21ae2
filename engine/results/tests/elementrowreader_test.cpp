#include "engine/results/elementrowreader.h"
#include "engine/results/tests/resultdatabase.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace pelta::engine;

namespace {

TEST(ElementRowReader, ReadsTheRowsOfTheSchemeTables) {
    pelta::testing::TestFolder folder;
    const std::string path = folder.file("scheme.mdb");
    const std::filesystem::path templatePath = std::filesystem::path(PELTA_PROGRAM_DIR) / "Основная.mdb";
    if (!std::filesystem::exists(templatePath))
        GTEST_SKIP() << "no template database built";
    std::filesystem::copy_file(templatePath, path);
    pelta::dao::Database db;
    db.open(path);
    db.execute("INSERT INTO [Задвижка] (nomer, kod1, uzel1, pr1, kod2, uzel2, pr2, sost, name) "
                              "VALUES (4, '1', 'У1', 'П', '1', 'У2', 'П', '*', 'ЗД-4')");
    db.execute("INSERT INTO [Участок теплопровода] (nomer, kod1, uzel1, kod2, uzel2, diametr, dlina, "
                              "truba, scher, mestnoe, dolja, name_typ) VALUES (9, '1', 'У1', '1', 'У3', 207, 150.5, 2, "
                              "0.5, 3.5, 0, 'Н')");
    db.execute("INSERT INTO [Радиаторы системы отопления] (nomer, kod1, uzel1) VALUES (2, '1', 'Р')");
    db.execute("INSERT INTO [Потребитель реальный] (nomer, kod, uzel, name_building) "
                              "VALUES (5, '1', 'К1', 'Школа')");
    db.execute("INSERT INTO [Источник тепла] (nomer, kod, uzel, pr, kod_ist) "
                              "VALUES (1, '1', 'ТЭЦ', 'П', 'И7')");
    SchemeResultRows rows;
    readSchemeResultRows(db, rows);

    const ElementResultRecord* valve = rows.elements.findElementRow(kBranchGateValve, 4);
    ASSERT_NE(valve, nullptr);
    EXPECT_EQ(valve->uzel2, "У2");
    EXPECT_EQ(valve->sost, "*");
    EXPECT_EQ(valve->name, "ЗД-4");
    const ElementResultRecord* section = rows.elements.findElementRow(kBranchPipeSection, 9);
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->diametr, 207.0);
    EXPECT_EQ(section->dlina, 150.5);
    EXPECT_EQ(section->truba, 2.0);
    EXPECT_EQ(section->mestnoe, 3.5);
    EXPECT_EQ(section->name_typ, "Н");
    // A table without a state column still gives its rows.
    ASSERT_NE(rows.elements.findElementRow(kBranchRadiators, 2), nullptr);
    EXPECT_EQ(rows.elements.findElementRow(kBranchGateValve, 9), nullptr);

    const ConsumerNameRow* consumer = rows.consumers.findConsumerRow(kNodeRealConsumer, 5);
    ASSERT_NE(consumer, nullptr);
    EXPECT_EQ(consumer->name_building, "Школа");
    ASSERT_EQ(rows.heatSources.size(), 1u);
    EXPECT_EQ(rows.heatSources[0].uzel, "ТЭЦ");
    EXPECT_EQ(rows.heatSources[0].kod_ist, "И7");
}

} // namespace
