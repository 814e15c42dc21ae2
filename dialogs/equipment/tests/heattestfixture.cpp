/*
 * Builds a small reference database in the test's own folder and loads the heat-supply tables from
 * it. SetUp clears the loaded tables, creates the two source tables, adds the norm rows through
 * norm(), then points the library at the file and loads it. The rows must be in place before that
 * load, and TearDown clears the tables again so that one test's data does not reach the next.
 */
#include "dialogs/equipment/tests/heattestfixture.h"

#include "dialogs/reference/heatsupplytables.h"
#include "dialogs/reference/referencedata.h"

namespace pelta::dialogs::testing {

void HeatTestTables::SetUp() {
    resetHeatSupplyTables();
    std::string norms = "CREATE TABLE [39_Нормы тепловых потерь] (d DOUBLE, dy DOUBLE, [date] LONG, proklad "
                        "TEXT(50), tg DOUBLE, tn LONG, t2 DOUBLE, t1_1 DOUBLE, t1_2 DOUBLE, t1_3 DOUBLE, "
                        "t1_4 DOUBLE";
    // The second set of columns repeats the first with ">5000" in the names, so a row has 11
    // leading fields and 16 heat-loss fields, 27 in all.
    for (const char* suffix : {"", ">5000"})
        for (int k = 1; k <= 4; ++k)
            norms += ", [qp_" + std::to_string(k) + suffix + "] DOUBLE, [qo_" + std::to_string(k) + suffix +
                     "] DOUBLE";
    makeDatabase(
        folder.file("Справочная.mdb"),
        {"CREATE TABLE [30_Коэффициенты местных тепловых потерь] (pr TEXT(50), diametr DOUBLE, beta_mag "
         "DOUBLE, beta_rasp DOUBLE)",
         norms + ")",
         "INSERT INTO [30_Коэффициенты местных тепловых потерь] VALUES ('Бесканальная', 150, 1.2, 1.15)",
         "INSERT INTO [30_Коэффициенты местных тепловых потерь] VALUES ('Канальная', 200, 1.25, 1.2)",
         "INSERT INTO [30_Коэффициенты местных тепловых потерь] VALUES ('Надземная', 100, 1.3, 1.25)"});
    norm(0, 100, 2, "Надземная", 0, {50, 100, 100, 100}, {20, 0, 40, 0, 0, 0, 0, 0});
    norm(0, 200, 2, "Надземная", 0, {50, 100, 100, 100}, {30, 0, 60, 0, 0, 0, 0, 0});
    norm(0, 100, 3, "Канальная", 95, {95, 115, 150, 150}, {40, 20, 50, 24, 60, 28, 0, 0});
    setLibraryPaths("Участок теплопровода", folder.base(), folder.file("scheme.mdb"));
    loadInsulationTables();
}

void HeatTestTables::TearDown() {
    resetHeatSupplyTables();
}

void HeatTestTables::norm(double d, double dy, int set, const char* proklad, double t2,
                          std::array<double, 4> t1, std::array<double, 8> q) {
    dao::Params p{dao::Variant(d),       dao::Variant(dy),  dao::Variant(std::int32_t{set}),
                  dao::Variant(proklad), dao::Variant(0.0), dao::Variant(std::int32_t{0}),
                  dao::Variant(t2)};
    for (double v : t1)
        p.emplace_back(v);
    // The INSERT names no columns, so values bind by position: the same eight q values fill both
    // sets, in the order qp_1, qo_1, qp_2, qo_2 and so on.
    for (int copy = 0; copy < 2; ++copy)
        for (double v : q)
            p.emplace_back(v);
    std::string marks = "?";
    for (std::size_t i = 1; i < p.size(); ++i)
        marks += ", ?";
    execute(folder.file("Справочная.mdb"), "INSERT INTO [39_Нормы тепловых потерь] VALUES (" + marks + ")",
            p);
}

} // namespace pelta::dialogs::testing
