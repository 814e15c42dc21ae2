// The catalogue rows and the element's pump as the charts get them, from the
// shipped databases.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "dialogs/pumps/pumpcatalogue.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"

namespace pelta::dialogs::pumps {
namespace {

namespace fs = std::filesystem;

// The literals are UTF-8, so u8path is needed for the Cyrillic file names; string() then gives the
// native encoding.
std::string programFile(const char* name) {
    return (fs::path(PELTA_PROGRAM_DIR) / fs::u8path(name)).string();
}

TEST(PumpCatalogue, ARowFitsTheCurvesItWasMadeFrom) {
    dao::Database catalogue;
    catalogue.open(programFile("СтандОбор.mdb"), false, true, "");
    const std::vector<CataloguePump> pumps = cataloguePumps(catalogue);
    ASSERT_GE(pumps.size(), 10u);
    const std::optional<PumpDataRecord> record = catalogueRecord(catalogue, "СЭ 500-70");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->flow[0], 100);
    EXPECT_EQ(record->flow[9], 650);
    EXPECT_EQ(record->flowMin, 350);
    EXPECT_EQ(record->flowMax, 600);
    EXPECT_EQ(record->nominalSpeed, 3000);
    // The row's points were made from H = 1.25 Hn (1 - 0.2 x^2) and
    // efficiency kn (2x - x^2), x = Q / Qn, Hn 70, Qn 500, kn 82, rounded to 0.1.
    QuadraticFit head, efficiency;
    ASSERT_TRUE(fitCurve(*record, CurveKind::Head, head));
    ASSERT_TRUE(fitCurve(*record, CurveKind::Efficiency, efficiency));
    // With x = Q / 500 the head expands to a0 = 1.25 * 70 = 87.5, no linear term, and a2 = -87.5 *
    // 0.2 / 500^2 = -7e-5. The tolerances leave room for the rounding of the points.
    EXPECT_NEAR(head.a0, 87.5, 0.1);
    EXPECT_NEAR(head.a1, 0, 5e-4);
    EXPECT_NEAR(head.a2, -87.5 * 0.2 / 250000, 1e-6);
    EXPECT_LT(head.deviation, 0.2);
    EXPECT_NEAR(efficiency.a0, 0, 0.1);
    // Expanding 82 (2x - x^2) gives a1 = 164 / 500 = 0.328 and a2 = -82 / 500^2 = -0.000328.
    EXPECT_NEAR(efficiency.a1, 82.0 * 2 / 500, 5e-4);
    EXPECT_NEAR(efficiency.a2, -82.0 / 250000, 1e-6);
    // An unknown type yields an empty optional, not an exception.
    EXPECT_FALSE(catalogueRecord(catalogue, "нет такого").has_value());
}

TEST(PumpCatalogue, TheElementsPumpAndItsStoredFits) {
    // The test writes to the scheme, so it works on a copy; the process id keeps parallel runs out
    // of each other's folder.
    const fs::path folder = fs::temp_directory_path() / ("pumps-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const std::string path = (folder / "scheme.mdb").string();
    fs::copy_file(fs::u8path(programFile("Основная.mdb")), path, fs::copy_options::overwrite_existing);
    dao::Database scheme;
    scheme.open(path, false, false, "");
    scheme.execute(
        "INSERT INTO [Насосный агрегат] ([tip_nas], [k_nas], [pr_privod], [pr_diametr], [rate_zad], "
        "[d_zad], [d_nomin]) VALUES ('СЭ 500-70', 2, 'Нерегулируемый', 'НОМИНАЛЬНЫЙ', 1500, 300, 320)");
    scheme.execute("INSERT INTO [Насосный агрегат] ([tip_nas]) VALUES ('нет такого')");
    // The two inserts follow each other, so the first row's number is one below the last. key is
    // the complete element and key + 1 the one whose pump type is not in the catalogue.
    const int key = static_cast<int>(scheme.lastInsertRowId()) - 1;
    dao::Database catalogue;
    catalogue.open(programFile("СтандОбор.mdb"), false, true, "");

    std::string message;
    const std::optional<PumpDataRecord> record = elementRecord(scheme, key, catalogue, message);
    ASSERT_TRUE(record) << message;
    EXPECT_EQ(record->pumpType, "СЭ 500-70");
    EXPECT_EQ(record->pumpCount, 2);
    EXPECT_EQ(record->unregulatedDrive, 1);
    EXPECT_EQ(record->nominalImpeller, 1); // the mark counts in any letter case
    EXPECT_EQ(record->givenSpeed, 1500);
    EXPECT_EQ(record->givenDiameter, 300);
    EXPECT_EQ(record->nominalDiameter, 225); // the catalogue row's, ahead of the element's 320
    EXPECT_EQ(record->flow[0], 100);         // one pump's flows; the charts scale them

    // Two ways to fail: key + 1 exists but names an unknown pump, which the message must quote,
    // while key + 100 has no row at all.
    EXPECT_FALSE(elementRecord(scheme, key + 1, catalogue, message));
    EXPECT_NE(message.find("нет такого"), std::string::npos);
    EXPECT_FALSE(elementRecord(scheme, key + 100, catalogue, message));

    ApproximationFits fits;
    // Fit i gets the coefficients 10i + 1, 10i + 2 and 10i + 3, so each stored number tells which
    // fit and which coefficient it came from.
    for (int i = 0; i < 6; ++i)
        fits.fits[i] = QuadraticFit{0, 10.0 * i + 1, 10.0 * i + 2, 10.0 * i + 3};
    storeApproximation(scheme, key, fits);
    dao::Recordset row(scheme);
    row.open("SELECT * FROM [Насосный агрегат] WHERE [nomer] = " + std::to_string(key),
             dao::RecordsetType::Snapshot);
    // The letter picks the curve (r head, e power, k efficiency), the digit the coefficient, and
    // _z the given mode. For example r2_z must be 13, the a2 of fit 1 (head given), and e1 must be
    // 22, the a1 of fit 2 (power nominal).
    EXPECT_EQ(row.value("r0").toDouble(), 1);
    EXPECT_EQ(row.value("r2_z").toDouble(), 13);
    EXPECT_EQ(row.value("e1").toDouble(), 22);
    EXPECT_EQ(row.value("e0_z").toDouble(), 31);
    EXPECT_EQ(row.value("k2").toDouble(), 43);
    EXPECT_EQ(row.value("k2_z").toDouble(), 53);
    // The recordset is closed before its database, and the database before its file is deleted.
    row.close();
    scheme.close();
    fs::remove_all(folder);
}

} // namespace
} // namespace pelta::dialogs::pumps
