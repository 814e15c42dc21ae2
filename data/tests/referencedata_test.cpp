// Spot checks of the shipped reference rows against their public sources.

#include "data/tests/shippeddb.h"
#include "platform/dao/recordset.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

using namespace pelta;
using namespace pelta::data;

namespace {

// The first row of a query as doubles.
std::vector<double> firstRow(const std::string& file, const std::string& sql) {
    auto db = shipped::openShipped(file);
    dao::Recordset rs(*db);
    rs.open(sql, dao::RecordsetType::Snapshot);
    std::vector<double> out;
    if (rs.recordCount() == 0)
        return out;
    for (int i = 0; i < rs.fieldCount(); ++i)
        out.push_back(rs.value(i).toDouble());
    return out;
}

} // namespace

// IAPWS-IF97 (region 1 at 0.101325 MPa; on the saturation line from 100 °C):
// water density 998.21 kg/m³ at 20 °C, 971.80 at 80 °C, 917.01 at 150 °C;
// cp 4.1848 kJ/(kg K) at 20 °C. The table keeps the density in t/m³.
TEST(ReferenceData, WaterPropertiesFollowIapwsIf97) {
    struct Case {
        double t, ro, c;
    };
    const Case cases[] = {{20, 0.99821, 4.1848}, {80, 0.97180, 4.1955}, {150, 0.91701, 4.3103}};
    for (const auto& c : cases) {
        auto row =
            firstRow("Справочная.mdb", "SELECT [ro], [c] FROM [18_Физические свойства воды] WHERE [t] = " +
                                           std::to_string(static_cast<int>(c.t)));
        ASSERT_EQ(row.size(), 2u) << c.t;
        EXPECT_NEAR(row[0], c.ro, 0.00002) << c.t;
        EXPECT_NEAR(row[1], c.c, 0.0002) << c.t;
    }
}

// GOST 10704-91: 159 x 4.5 (DN 150) and 530 x 8 (DN 500); EN 253: 114.3 x 3.6 (DN 100).
TEST(ReferenceData, SteelPipesFollowTheirStandards) {
    struct Case {
        const char* standard;
        int dn;
        double outer, wall, inner;
    };
    const Case cases[] = {{"ГОСТ 10704-91", 150, 159.0, 4.5, 150.0},
                          {"ГОСТ 10704-91", 500, 530.0, 8.0, 514.0},
                          {"EN 253", 100, 114.3, 3.6, 107.1}};
    for (const auto& c : cases) {
        auto row = firstRow("СтандОбор.mdb",
                            std::string("SELECT [diamVne], [tol], [diametr] FROM [TP_Трубы стандартные] "
                                        "WHERE [stand] = '") +
                                c.standard + "' AND [diametr_usl] = " + std::to_string(c.dn));
        ASSERT_EQ(row.size(), 3u) << c.standard << " DN " << c.dn;
        EXPECT_DOUBLE_EQ(row[0], c.outer);
        EXPECT_DOUBLE_EQ(row[1], c.wall);
        EXPECT_NEAR(row[2], c.inner, 1e-9);
    }
}

// Quality control of a dependent heating system (E.Ya. Sokolov, "Teplofikatsiya
// i teplovye seti"): 150/70 with local 95/70, ti 18 °C, to -25 °C; at 0 °C the
// relative load is 18/43 and the formula gives t1 78.4, t2 44.9, t3 55.4; above
// the break the supply stays at 70 °C.
TEST(ReferenceData, TemperatureScheduleFollowsQualityControl) {
    auto design =
        firstRow("Основная.mdb", "SELECT [t1], [t2], [t3] FROM [TG_Развернутый температурный график] "
                                 "WHERE [kod_tg] = 1 AND [tn] = -25");
    ASSERT_EQ(design.size(), 3u);
    EXPECT_DOUBLE_EQ(design[0], 150.0);
    EXPECT_DOUBLE_EQ(design[1], 70.0);
    EXPECT_DOUBLE_EQ(design[2], 95.0);

    const double q = 18.0 / 43.0;
    const double mean = 82.5 - 18.0;
    const double t1 = 18.0 + mean * std::pow(q, 0.8) + (80.0 - 12.5) * q;
    const double t2 = 18.0 + mean * std::pow(q, 0.8) - 12.5 * q;
    auto zero =
        firstRow("Основная.mdb", "SELECT [t1], [t2], [Q_otn] FROM [TG_Развернутый температурный график] "
                                 "WHERE [kod_tg] = 1 AND [tn] = 0");
    ASSERT_EQ(zero.size(), 3u);
    EXPECT_NEAR(zero[0], t1, 0.05);
    EXPECT_NEAR(zero[1], t2, 0.05);
    EXPECT_NEAR(zero[2], q, 1e-4);

    auto warm = firstRow("Основная.mdb", "SELECT [t1] FROM [TG_Развернутый температурный график] "
                                         "WHERE [kod_tg] = 1 AND [tn] = 8");
    ASSERT_EQ(warm.size(), 1u);
    EXPECT_DOUBLE_EQ(warm[0], 70.0);
}

// SI definitions: 1 MW = 1/1.163 Gcal/h; 1 kgf/cm² = 0.0980665 MPa.
TEST(ReferenceData, UnitFactorsAreExact) {
    auto mw = firstRow("Единицы.mdb", "SELECT [K_Razmer] FROM [Единицы_Измерения] "
                                      "WHERE [Velichina] = 'Тепловая мощность' AND [Razmer] = 'МВт'");
    ASSERT_EQ(mw.size(), 1u);
    EXPECT_NEAR(mw[0], 1.0 / 1.163, 1e-12);
    auto kgf = firstRow("Единицы.mdb", "SELECT [K_Razmer] FROM [Единицы_Измерения] "
                                       "WHERE [Velichina] = 'Давление' AND [Razmer] = 'кгс/см²'");
    ASSERT_EQ(kgf.size(), 1u);
    EXPECT_DOUBLE_EQ(kgf[0], 0.0980665);
}

// The engine reads the local heat-loss rows by position: channelless, channel, above ground.
TEST(ReferenceData, LocalHeatLossRowsStandInTheOrderTheEngineReads) {
    auto db = shipped::openShipped("Справочная.mdb");
    dao::Recordset rs(*db);
    rs.open("30_Коэффициенты местных тепловых потерь", dao::RecordsetType::Snapshot);
    const char* const order[] = {"Б", "К", "Н"};
    for (const char* code : order) {
        ASSERT_FALSE(rs.isEOF());
        EXPECT_EQ(rs.value("pr").toText(), code);
        rs.moveNext();
    }
}

// The scheme table of the real consumer is also the catalogue by which a
// consumer's loads choose its scheme: a consumer carries one hot-water load at
// most and an elevator only with dependent heating, so a row flagging two
// hot-water loads, or an elevator on a scheme without one, is never chosen.
TEST(ReferenceData, ConsumerSchemeRowsDescribeLoadsTheSchemeCanServe) {
    auto db = shipped::openShipped("Вспомогат.mdb");
    std::set<std::string> elevatorSchemes, equippedSchemes;
    {
        dao::Recordset rs(*db);
        rs.open(
            "SELECT DISTINCT b5.[nomer_cx], b4.[name_enginery] FROM [B5_Структура оборудования схемы] b5, "
            "[B4_Место установки оборудования] b4 WHERE b5.[nomer_mesto] = b4.[nomer_mesto]",
            dao::RecordsetType::Snapshot);
        for (; !rs.isEOF(); rs.moveNext()) {
            equippedSchemes.insert(rs.value(0).toText());
            if (rs.value(1).toText() == "Элеватор")
                elevatorSchemes.insert(rs.value(0).toText());
        }
    }
    ASSERT_FALSE(elevatorSchemes.empty());

    const char* const hotWater[] = {"gvop", "gvoo", "gvpr", "gvsm", "gvps", "gvpw"};
    const char* const selection[] = {"otoplz", "otopln", "ventil", "gvop", "gvoo",
                                     "gvpr",   "gvsm",   "gvps",   "uf",   "rez"};
    dao::Recordset rs(*db);
    rs.open("SELECT * FROM [Исходные данные реального потребителя по вкладкам] ORDER BY [cxema]",
            dao::RecordsetType::Snapshot);
    std::map<std::string, std::string> signatures; // load flags -> first scheme with them
    int rows = 0;
    for (; !rs.isEOF(); rs.moveNext(), ++rows) {
        const std::string scheme = rs.value("cxema").toText();
        auto flag = [&](const char* column) { return rs.value(column).toLong() != 0; };
        SCOPED_TRACE("scheme " + scheme);
        EXPECT_TRUE(equippedSchemes.count(scheme)) << "no equipment";

        int loads = 0;
        for (const char* column : hotWater)
            loads += flag(column);
        EXPECT_LE(loads, 1) << "hot-water loads";
        EXPECT_EQ(flag("otoplz") + flag("otopln"), 1) << "one kind of heating";

        const bool elevator = elevatorSchemes.count(scheme) != 0;
        EXPECT_EQ(flag("uf"), elevator) << "uf";
        EXPECT_EQ(flag("a14"), elevator) << "a14";
        if (elevator) {
            EXPECT_TRUE(flag("otoplz")) << "an elevator serves dependent heating";
        }

        std::string signature;
        for (const char* column : selection)
            signature += flag(column) ? '1' : '0';
        const auto [first, added] = signatures.emplace(signature, scheme);
        EXPECT_TRUE(added) << "loads already choose scheme " << first->second;
    }
    EXPECT_EQ(rows, static_cast<int>(equippedSchemes.size()));
}
