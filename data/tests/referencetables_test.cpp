// The reference tables the programs read: none ships empty, every row file
// says where its rows come from, and rows that can be checked on their own are
// checked against their published source or the formula they are built from.

#include "data/schemacatalogue.h"
#include "data/tests/shippeddb.h"
#include "platform/dao/recordset.h"
#include "tools/dbbuild/rowsource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <numbers>
#include <set>
#include <string>
#include <vector>

using namespace pelta;
using namespace pelta::data;

namespace {

// Rows of a query, every field as a double (Null as 0).
std::vector<std::vector<double>> numbers(const std::string& file, const std::string& sql) {
    auto db = shipped::openShipped(file);
    dao::Recordset rs(*db);
    rs.open(sql, dao::RecordsetType::Snapshot);
    std::vector<std::vector<double>> out;
    for (; !rs.isEOF(); rs.moveNext()) {
        std::vector<double> row;
        for (int i = 0; i < rs.fieldCount(); ++i)
            row.push_back(rs.value(i).isNullish() ? 0.0 : rs.value(i).toDouble());
        out.push_back(std::move(row));
    }
    return out;
}

long countRows(dao::Database& db, const std::string& table) {
    dao::Recordset rs(db);
    rs.open("SELECT COUNT(*) FROM [" + table + "]", dao::RecordsetType::Snapshot);
    return rs.value(0).toLong();
}

} // namespace

// The calculation, the network model and the pickers of the element pages read
// these three databases; a table without rows gives zero norms, no catalogue
// choice or no scheme.
TEST(ReferenceTables, NoTableOfTheReferenceDatabasesIsEmpty) {
    for (const char* file : {"Справочная.mdb", "СтандОбор.mdb", "Вспомогат.mdb"}) {
        const DatabaseInfo* info = database(file);
        ASSERT_NE(info, nullptr) << file;
        auto db = shipped::openShipped(file);
        for (const TableInfo& table : info->tables)
            EXPECT_GT(countRows(*db, std::string(table.name)), 0) << file << ": " << table.name;
    }
}

// A row file either names the document its rows come from or says that they
// are synthetic (built from a formula or made up).
TEST(ReferenceTables, EveryRowFileNamesItsSourceOrSaysSynthetic) {
    const char* const documents[] = {"GOST",  "ГОСТ", "SP ",   "SNiP",    "MDK",      "IEC ",    "EN ",
                                     "IAPWS", "BIPM", "TsKBA", "Sokolov", "Idelchik", "Altshul", "VTI"};
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(PELTA_DATA_ROWS_DIR)) {
        if (entry.path().extension() != ".csv")
            continue;
        ++files;
        const dbbuild::RowSource rows = dbbuild::readRowFile(entry.path().string());
        const bool synthetic = rows.source.find("synthetic") != std::string::npos;
        const bool named = std::any_of(std::begin(documents), std::end(documents), [&](const char* document) {
            return rows.source.find(document) != std::string::npos;
        });
        EXPECT_TRUE(synthetic || named) << entry.path() << ": " << rows.source;
        EXPECT_FALSE(rows.rows.empty()) << entry.path();
    }
    EXPECT_GT(files, 50);
}

// The normative heat losses are looked up by norm band (1 to 4), by the first
// letter of the laying and by a diameter bracket, and interpolated over two to
// four supply temperatures: every band and laying needs at least two rows with
// rising diameter keys (max of d and dy), and rising temperature columns.
TEST(ReferenceTables, HeatLossNormsCoverEveryBandAndLaying) {
    auto db = shipped::openShipped("Справочная.mdb");
    dao::Recordset rs(*db);
    rs.open("SELECT [date], [proklad], [d], [dy], [t2], [t1_1], [t1_2], [t1_3], [t1_4] FROM [39_Нормы "
            "тепловых потерь]",
            dao::RecordsetType::Snapshot);
    std::map<std::pair<long, std::string>, std::vector<double>> keys;
    for (; !rs.isEOF(); rs.moveNext()) {
        const std::string laying = rs.value(1).toText().substr(0, 2); // one Cyrillic letter in UTF-8
        keys[{rs.value(0).toLong(), laying}].push_back(
            std::max(rs.value(2).toDouble(), rs.value(3).toDouble()));
        const double t1[] = {rs.value(5).toDouble(), rs.value(6).toDouble(), rs.value(7).toDouble(),
                             rs.value(8).toDouble()};
        EXPECT_LT(t1[0], t1[1]);
        EXPECT_LT(t1[1], t1[2]);
        EXPECT_LE(t1[2], t1[3]);
    }
    for (long band = 1; band <= 4; ++band)
        for (const char* laying : {"Б", "К", "Н", "П"}) {
            SCOPED_TRACE(std::to_string(band) + " " + laying);
            const auto it = keys.find({band, laying});
            ASSERT_NE(it, keys.end());
            ASSERT_GE(it->second.size(), 2u);
            EXPECT_TRUE(std::is_sorted(it->second.begin(), it->second.end()));
            EXPECT_EQ(std::set<double>(it->second.begin(), it->second.end()).size(), it->second.size());
        }
}

// The synthetic norms are the insulated-pipe flux q = (t - t_env)/R. DN 150
// (159 mm), band 4 (lambda 0.040), channel laying: insulation 40 + 60*125/975 =
// 47.7, rounded to 50 mm, so Di = 259 mm; R = ln(259/159)/(2*pi*0.04) +
// 1/(8*pi*0.259) + ln(4*1.2/0.259)/(2*pi*1.75) = 1.9415 + 0.1536 + 0.2655 =
// 2.3606 m*K/W; supply at 90 °C over ground at 5 °C: 85/2.3606 = 36.01 W/m =
// 30.96 kcal/(m*h); return at 50 °C: 45/2.3606 = 19.06 W/m = 16.39 kcal/(m*h).
// Above ground, band 2 (lambda 0.055), DN 100 (108 mm, insulation 40 + 60*75/975
// = 44.6, 40 mm): Di = 188 mm, R = ln(188/108)/(2*pi*0.055) + 1/(20*pi*0.188) =
// 1.6039 + 0.0847 = 1.6886; at 150 °C over 5 °C: 145/1.6886 = 85.87 W/m = 73.83.
TEST(ReferenceTables, HeatLossNormsFollowTheInsulatedPipeFlux) {
    struct Case {
        long band;
        const char* laying;
        int dn;
        const char* column;
        double expected;
    };
    const Case cases[] = {{4, "Канальная", 150, "qp_2", 30.96},
                          {4, "Канальная", 150, "qo_2", 16.39},
                          {2, "Надземная", 100, "qp_3", 73.83}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.laying) + " " + c.column);
        const auto rows = numbers("Справочная.mdb", std::string("SELECT [") + c.column +
                                                        "] FROM [39_Нормы тепловых потерь] WHERE [date] = " +
                                                        std::to_string(c.band) + " AND [proklad] = '" +
                                                        c.laying + "' AND [dy] = " + std::to_string(c.dn));
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_NEAR(rows[0][0], c.expected, 0.06);
    }
}

// The standard three-way valves offer exactly the Kvs values of the R5 series
// 10^(k/5) (as rounded in GOST 8032-84) from 0.63 to 400, which the valve
// sizing rounds a computed Kvs to.
TEST(ReferenceTables, ThreeWayValvesOfferTheKvsSeries) {
    const auto rows = numbers(
        "СтандОбор.mdb", "SELECT DISTINCT [kv_s] FROM [V3_Клапан трехходовой стандартный] ORDER BY [kv_s]");
    std::vector<double> expected;
    for (int k = -1; k <= 13; ++k)
        expected.push_back(std::pow(10.0, k / 5.0));
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_NEAR(rows[i][0] / expected[i], 1.0, 0.02) << rows[i][0];
}

// GOST 27590-88 heaters have brass tubes 16 x 1 mm: the tube cross-section of
// n tubes is n*pi/4*0.014², the area of a section n*pi*0.015*L. ВВП 08-325 has
// 151 tubes (0.02324 m², 28.46 m² for 4 m); ВВП 01-57 has 4 (0.000616 m²).
TEST(ReferenceTables, TubularHeatersFollowTheirTubeGeometry) {
    const auto rows = numbers("СтандОбор.mdb", "SELECT [kol], [s_t_tr], [p_tr], [l_tr] FROM "
                                               "[TB_Теплообменники трубчатые стандартные]");
    ASSERT_FALSE(rows.empty());
    for (const auto& row : rows) {
        const double n = row[0];
        EXPECT_NEAR(row[1], n * std::numbers::pi / 4 * 0.014 * 0.014, 1e-5) << n;
        EXPECT_NEAR(row[2], n * std::numbers::pi * 0.015 * row[3], 0.01) << n;
    }
    const auto big =
        numbers("СтандОбор.mdb", "SELECT [s_t_tr], [p_tr] FROM [TB_Теплообменники трубчатые стандартные] "
                                 "WHERE [kol] = 151 AND [l_tr] = 4");
    ASSERT_EQ(big.size(), 1u);
    EXPECT_NEAR(big[0][0], 0.02324, 1e-5);
    EXPECT_NEAR(big[0][1], 28.46, 0.01);
}

// Published figures: SP 131.13330.2012 gives Moscow -25 °C for the coldest
// five-day period (0.92) and a heating period of 205 days at -2.2 °C; IEC
// 60034-30-1 gives class IE2 2-pole 50 Hz motors of 11 kW 89.4 % and of 75 kW
// 93.8 %; the Shifrinson factor gives A_R = 0.11*8/pi²*0.0005^0.25/975 =
// 1.367e-5 and A_L = 1/(0.11*0.0005^0.25) = 60.79 for k = 0.5 mm; MDK 4-05.2004
// puts the correction factor 1 at -30 °C and starts its table at 0 °C (2.05).
TEST(ReferenceTables, RowsMatchTheirPublishedFigures) {
    const auto moscow =
        numbers("Справочная.mdb", "SELECT [otopl_pr], [tag], [t_sr] FROM [13_Климатические данные] "
                                  "WHERE [sity] = 'Москва'");
    ASSERT_EQ(moscow.size(), 1u);
    EXPECT_DOUBLE_EQ(moscow[0][0], -25);
    EXPECT_DOUBLE_EQ(moscow[0][1], 205);
    EXPECT_DOUBLE_EQ(moscow[0][2], -2.2);
    EXPECT_GT(numbers("Справочная.mdb", "SELECT [sity] FROM [13_Климатические данные]").size(), 10u);

    for (const auto& [power, efficiency] : {std::pair{11.0, 89.4}, std::pair{75.0, 93.8}}) {
        const auto motor =
            numbers("СтандОбор.mdb", "SELECT [k_el_nomin] FROM [EL_Электродвигатель стандартный] "
                                     "WHERE [n_el_nomin] = " +
                                         std::to_string(static_cast<int>(power)));
        ASSERT_EQ(motor.size(), 1u) << power;
        EXPECT_DOUBLE_EQ(motor[0][0], efficiency);
    }

    const auto hydraulic =
        numbers("Справочная.mdb", "SELECT DISTINCT [A_R], [A_L] FROM "
                                  "[19_Таблица для гидравлического расчета трубопроводов]");
    ASSERT_EQ(hydraulic.size(), 1u);
    const double k = 0.0005;
    EXPECT_NEAR(hydraulic[0][0], 0.11 * 8 / (std::numbers::pi * std::numbers::pi) * std::pow(k, 0.25) / 975,
                1e-8);
    EXPECT_NEAR(hydraulic[0][1], 1 / (0.11 * std::pow(k, 0.25)), 0.01);

    const auto correction =
        numbers("Справочная.mdb",
                "SELECT [tn], [a] FROM [40_Поправочный коэффициент к тепловым характеристикам зданий]");
    ASSERT_FALSE(correction.empty());
    EXPECT_DOUBLE_EQ(correction.front()[0], 0);
    EXPECT_DOUBLE_EQ(correction.front()[1], 2.05);
    EXPECT_TRUE(std::any_of(correction.begin(), correction.end(),
                            [](const std::vector<double>& row) { return row[0] == -30 && row[1] == 1; }));
}

// The building characteristics are picked by purpose, age class and a volume
// between Vmin and Vmax: each purpose's ranges follow on without a gap.
TEST(ReferenceTables, BuildingCharacteristicsCoverEveryVolume) {
    auto db = shipped::openShipped("Справочная.mdb");
    dao::Recordset rs(*db);
    rs.open("SELECT [name_zd], [pr_year], [Vmin], [Vmax] FROM [10_Тепловые характеристики зданий]",
            dao::RecordsetType::Snapshot);
    std::map<std::string, std::vector<std::pair<double, double>>> ranges;
    for (; !rs.isEOF(); rs.moveNext())
        ranges[rs.value(0).toText() + "/" + rs.value(1).toText()].emplace_back(rs.value(2).toDouble(),
                                                                               rs.value(3).toDouble());
    EXPECT_TRUE(ranges.count("Жилое/Н"));
    EXPECT_TRUE(ranges.count("Жилое/С"));
    for (auto& [purpose, list] : ranges) {
        std::sort(list.begin(), list.end());
        EXPECT_EQ(list.front().first, 0) << purpose;
        for (std::size_t i = 1; i < list.size(); ++i)
            EXPECT_EQ(list[i].first, list[i - 1].second) << purpose;
        // Up to the largest outer volume the design-load dialog accepts.
        EXPECT_EQ(list.back().second, 1000000) << purpose;
    }
}

// The calculation tells a scheme's equipment apart by its code: air heaters
// 9, hot-water heaters 10 or 11, heat exchangers of independent heating 12,
// circulation pipes 43. The catalogue holds a scheme with an air heater and a
// circulation pipe, and exactly its row of the consumer layout flags the
// ventilation and circulation loads.
TEST(ReferenceTables, SchemeCatalogueCodesItsHeatersAndServesVentilation) {
    auto db = shipped::openShipped("Вспомогат.mdb");
    std::map<std::string, std::set<int>> codesByKind;
    std::set<std::string> airHeaterSchemes, circulationSchemes;
    {
        dao::Recordset rs(*db);
        rs.open("SELECT b5.[nomer_cx], b5.[kod_enginery], b4.[name_enginery] FROM [B5_Структура оборудования "
                "схемы] "
                "b5, [B4_Место установки оборудования] b4 WHERE b5.[nomer_mesto] = b4.[nomer_mesto]",
                dao::RecordsetType::Snapshot);
        for (; !rs.isEOF(); rs.moveNext()) {
            const int code = static_cast<int>(rs.value(1).toLong());
            codesByKind[rs.value(2).toText()].insert(code);
            if (code == 9)
                airHeaterSchemes.insert(rs.value(0).toText());
            if (code == 43)
                circulationSchemes.insert(rs.value(0).toText());
        }
    }
    EXPECT_EQ(codesByKind["Калорифер"], std::set<int>{9});
    for (int code : codesByKind["Теплообменник"])
        EXPECT_TRUE(code >= 10 && code <= 12) << code;
    EXPECT_EQ(codesByKind["Трубопровод"], std::set<int>{43});
    ASSERT_FALSE(airHeaterSchemes.empty());

    dao::Recordset rs(*db);
    rs.open("SELECT [cxema], [ventil], [rez] FROM [Исходные данные реального потребителя по вкладкам]",
            dao::RecordsetType::Snapshot);
    for (; !rs.isEOF(); rs.moveNext()) {
        const std::string scheme = rs.value(0).toText();
        EXPECT_EQ(rs.value(1).toLong() != 0, airHeaterSchemes.count(scheme) != 0) << scheme;
        EXPECT_EQ(rs.value(2).toLong() != 0, circulationSchemes.count(scheme) != 0) << scheme;
    }
}
