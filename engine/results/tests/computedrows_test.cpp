// The rows the calculation hands over as values, written into a copy of the
// shipped scheme template with recreated result tables and read back; the
// write-back of the sizing into "Диафрагма" and "Элеватор" and the -save_po store.

#include "engine/input/nodekey.h"
#include "engine/results/computedrows.h"
#include "engine/results/regimeresultwriter.h"
#include "engine/results/sizingwriteback.h"
#include "engine/results/tests/resultdatabase.h"
#include "engine/run/engineexit.h"

#include <filesystem>
#include <limits>

namespace pelta::engine {
namespace {

using testing::executeRaw;
using testing::readRows;
using testing::StoredRow;

// Every row of `table` as "column=value" lines, for before/after dumps.
std::string dumpTable(const std::string& path, const std::string& table) {
    // Rows stay in the order readRows returns them, so two dumps are equal only if the row order
    // is too. A cell with empty text falls through to its number, printed by std::to_string with
    // six decimals: 8.1234567 and 8.1234568 both come out as 8.123457, so a smaller change does
    // not show in a dump.
    std::string text;
    for (const StoredRow& row : readRows(path, table)) {
        for (const auto& [column, value] : row)
            text += column + "=" +
                    (value.isNull         ? "NULL"
                     : value.text.empty() ? std::to_string(value.number)
                                          : value.text) +
                    " ";
        text += "\n";
    }
    return text;
}

// Each test gets its own copy of the template with fresh result tables, already open in db. The
// tests write through writeRun or straight through db, then read the file back by path, so they
// check what is stored and not what the writer holds.
class ComputedRowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = folder.file("scheme.mdb");
        // copy_file throws when the template is absent or the target exists, so a test cannot go
        // on with a stale or empty file. The copy must come before open, which needs the finished
        // file.
        std::filesystem::copy_file(std::string(PELTA_PROGRAM_DIR) + "/Основная.mdb", path);
        db.open(path);
        ASSERT_TRUE(recreateResultTables(db, true, run.console()));
    }
    // Writes through the run's writer in its one transaction and commits.
    template <class Write> void writeRun(Write write) {
        // The writer lives only for this call. An exception out of write skips the commit and
        // destroys the writer on the way to the caller, which the read-only test relies on. The
        // default inputs carry no network or element rows, enough for rows handed over as values.
        RegimeResultWriter writer(run, db, RegimeWriterInputs{});
        write(writer);
        writer.commit();
    }
    std::string dump(const std::string& table) const { return dumpTable(path, table); }

    // Members are destroyed in reverse order, so db goes before folder. Keep folder declared
    // first, or the folder object would end while the database in it is still open.
    pelta::testing::TestFolder folder;
    std::string path;
    dao::Database db;
    CapturedRun run;
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST_F(ComputedRowsTest, PtOutRowKeepsValuesToSevenDigitsAndEmptiesNulloptAndNaN) {
    PtOutRow row;
    row.kod = "1";
    row.uzel = "П5";
    row.a3 = "открыт ";
    // The trailing space is part of the value and must come back. The two numbers below show
    // rounding to seven significant digits: 12.3456789 becomes 12.34568, and 149.99999949 carries
    // all the way up to 150.0.
    row.a4 = 12.3456789;
    row.t1 = 149.99999949;
    row.Gneob = kNaN;
    writeRun([&](RegimeResultWriter& w) { writePtOutRow(w.table(ResultTable::PtOut), row); });
    const auto rows = readRows(path, "PT_OUT");
    ASSERT_EQ(rows.size(), 1u);
    const StoredRow& r = rows[0];
    EXPECT_EQ(r.at("kod").text, "1");
    EXPECT_EQ(r.at("uzel").text, "П5");
    EXPECT_EQ(r.at("a3").text, "открыт ");
    EXPECT_DOUBLE_EQ(r.at("a4").number, 12.34568);
    EXPECT_DOUBLE_EQ(r.at("t1").number, 150.0);
    EXPECT_TRUE(r.at("a5").isNull);    // nullopt
    EXPECT_TRUE(r.at("Gneob").isNull); // NaN
    // The NaN is stored as NULL like an unset optional, but it also leaves a protocol line naming
    // the field, the table and the consumer.
    EXPECT_NE(run.protocolText.find("Значение поля Gneob таблицы PT_OUT для Потребитель " +
                                    bracketNodeName("1", "П5")),
              std::string::npos)
        << run.protocolText;
}

// A row named by its key gets the key's name only in its own protocol lines:
// the next row, named otherwise, names itself. Names written out by hand
// (kod padded to 5 characters, uzel to 25).
TEST_F(ComputedRowsTest, ProtocolLinesNameEachRowByItsOwnKey) {
    struct Case {
        const char* kod;
        const char* uzel;
        const char* plainName; // a row named by this text follows the keyed one
        const char* keyedLine;
    };
    // The padding counts characters, not bytes: "П5" is two characters and gets 23 spaces. The
    // second name has exactly 25 characters and its kod exactly 5, so nothing is padded or cut.
    // With both parts empty the brackets hold 5 + 1 + 25 = 31 spaces.
    const Case cases[] = {
        {"1", "П5", "Строка", "PT_OUT для Потребитель [1     П5                       ] не"},
        {"12345", "Узел-с-именем-длиной-25ch", "",
         "PT_OUT для Потребитель [12345 Узел-с-именем-длиной-25ch] не"},
        {"", "", "MAIN_OUT", "PT_OUT для Потребитель [                               ] не"},
    };
    // setDouble takes a column position, so the name is resolved once here. The assertion stops
    // the test on a negative position before it could be used as an index.
    const int position = resultColumnPosition(ResultTable::PtOut, "Gneob");
    ASSERT_GE(position, 0);
    writeRun([&](RegimeResultWriter& w) {
        for (const Case& c : cases) {
            PtOutRow row;
            row.kod = c.kod;
            row.uzel = c.uzel;
            row.Gneob = kNaN;
            writePtOutRow(w.table(ResultTable::PtOut), row);
            // The PT_OUT writer is asked for again straight after the keyed row, so a name kept
            // from that row would turn up in this row's line. A row written by hand goes begin,
            // set, insert.
            ResultRowWriter& plain = w.table(ResultTable::PtOut);
            plain.begin(c.plainName);
            plain.setDouble(position, kNaN);
            plain.insert();
        }
        // A NaN in a second table during the same run checks that the line takes its table name
        // and row label from ITOG2_OUT and not from the PT_OUT rows before it.
        Itog2OutRow itog2;
        itog2.kod = "7";
        itog2.uzel = "ИСТ";
        itog2.kn = kNaN;
        writeItog2OutRow(w.table(ResultTable::Itog2Out), itog2);
    });
    for (const Case& c : cases) {
        EXPECT_NE(run.protocolText.find(c.keyedLine), std::string::npos) << c.keyedLine << "\n"
                                                                         << run.protocolText;
        // The empty plainName is searched for as "PT_OUT для  не" with two spaces, so a row begun
        // without a name must not borrow one either.
        EXPECT_NE(run.protocolText.find(std::string("PT_OUT для ") + c.plainName + " не"), std::string::npos)
            << c.plainName << "\n"
            << run.protocolText;
    }
    EXPECT_NE(run.protocolText.find("ITOG2_OUT для Итоги фрагмента [7     ИСТ                      ] не"),
              std::string::npos)
        << run.protocolText;
    // Six PT_OUT lines: one per row, none naming a row by the key before it.
    std::size_t lines = 0;
    for (std::size_t at = run.protocolText.find("таблицы PT_OUT"); at != std::string::npos;
         at = run.protocolText.find("таблицы PT_OUT", at + 1))
        ++lines;
    // Three cases of two rows with one NaN each give 3·2 = 6. The unset fields of those rows add
    // nothing, so an empty optional becomes NULL silently and only the NaN is reported.
    EXPECT_EQ(lines, 6u) << run.protocolText;
}

// The four row kinds differ in how they treat a value that was not given or does not fit: an unset
// optional text becomes NULL, unset numbers of ITOG_OUT and of the b array are stored as 0, and a
// text too wide for its column is dropped whole.
TEST_F(ComputedRowsTest, RppItogAndDrOutRowsReadBack) {
    RppOutRow working{"1", "R1", std::string("Рабочий")};
    RppOutRow missing{"1", "R2", std::nullopt};
    ItogOutRow itog;
    itog.kodrs = "7";
    itog[ItogOutColumn::q_otz] = 1.0 / 3.0;
    itog[ItogOutColumn::n_gvz] = 2.5;
    ThrottlingDrOutRow dr;
    dr.kod = "1";
    dr.uzel = "П5";
    dr.b3 = "элеватор";
    dr.cxema = std::string(17, 'c'); // one wider than the column
    dr.otoplz = 0.123456789;
    // The array index is the number in the column name: b[4] is read back from b4, b[43] from b43.
    // b[5] stays untouched to show the default of 0.
    dr.b[4] = 4.0;
    dr.b[43] = kNaN;
    dr.diam_P = 100.0;
    dr.comment = std::string(300, 'x');
    dr.pr_videlen = 1;
    writeRun([&](RegimeResultWriter& w) {
        writeRppOutRow(w.table(ResultTable::RppOut), working);
        writeRppOutRow(w.table(ResultTable::RppOut), missing);
        writeItogOutRows(w.table(ResultTable::ItogOut), {itog});
        writeDrOutRecords(w.table(ResultTable::DrOut), {dr});
    });
    const auto rpp = readRows(path, "RPP_OUT");
    ASSERT_EQ(rpp.size(), 2u);
    EXPECT_EQ(rpp[0].at("polozhenie").text, "Рабочий");
    EXPECT_EQ(rpp[1].at("uzel").text, "R2");
    EXPECT_TRUE(rpp[1].at("polozhenie").isNull);

    const auto itogRows = readRows(path, "ITOG_OUT");
    ASSERT_EQ(itogRows.size(), 1u);
    EXPECT_EQ(itogRows[0].at("kodrs").text, "7");
    // 1/3 keeps seven significant digits, 0.3333333. The leading zero does not count, as with
    // otoplz below, where 0.123456789 becomes 0.1234568.
    EXPECT_DOUBLE_EQ(itogRows[0].at("q_otz").number, 0.3333333);
    EXPECT_DOUBLE_EQ(itogRows[0].at("n_gvz").number, 2.5);
    EXPECT_DOUBLE_EQ(itogRows[0].at("q_vn").number, 0.0);

    const auto drRows = readRows(path, "DR_OUT");
    ASSERT_EQ(drRows.size(), 1u);
    EXPECT_EQ(drRows[0].at("b3").text, "элеватор");
    // The 17 characters are not shortened to the 16 that fit: the cell is NULL and the protocol
    // names the field, while the rest of the row is stored.
    EXPECT_TRUE(drRows[0].at("cxema").isNull);
    EXPECT_NE(run.protocolText.find("Текст поля cxema таблицы DR_OUT"), std::string::npos)
        << run.protocolText;
    EXPECT_DOUBLE_EQ(drRows[0].at("otoplz").number, 0.1234568);
    EXPECT_DOUBLE_EQ(drRows[0].at("b4").number, 4.0);
    EXPECT_DOUBLE_EQ(drRows[0].at("b5").number, 0.0);
    EXPECT_TRUE(drRows[0].at("b43").isNull);
    EXPECT_DOUBLE_EQ(drRows[0].at("diam_P").number, 100.0);
    // 300 characters come back uncut, so the width limit that empties cxema does not apply to this
    // column at this length.
    EXPECT_EQ(drRows[0].at("comment").text, std::string(300, 'x'));
    EXPECT_DOUBLE_EQ(drRows[0].at("pr_videlen").number, 1.0);
    EXPECT_NE(run.protocolText.find("Значение поля b43 таблицы DR_OUT для Потребитель " +
                                    bracketNodeName("1", "П5")),
              std::string::npos)
        << run.protocolText;
}

TEST_F(ComputedRowsTest, Itog2OutRowsKeepTheirOwnHeightAndAnEmptyPr) {
    Itog2OutRow first;
    first.kod = "1";
    first.uzel = "ИСТ";
    first.ventil_cv = 0.5;
    first.h = 42.0;
    // The copy carries kod and ventil_cv over, so only uzel and h differ between the two rows. A
    // stored 0 is told apart from an empty cell by the isNull check on h, while pr, set in neither
    // row, must be NULL.
    Itog2OutRow second = first;
    second.uzel = "ИСТ2";
    second.h = 0.0; // a fragment without consumer heights: 0, not the other fragment's
    writeRun([&](RegimeResultWriter& w) {
        writeItog2OutRow(w.table(ResultTable::Itog2Out), first);
        writeItog2OutRow(w.table(ResultTable::Itog2Out), second);
    });
    const auto rows = readRows(path, "ITOG2_OUT");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_DOUBLE_EQ(rows[0].at("h").number, 42.0);
    EXPECT_FALSE(rows[1].at("h").isNull);
    EXPECT_DOUBLE_EQ(rows[1].at("h").number, 0.0);
    EXPECT_DOUBLE_EQ(rows[1].at("ventil_cv").number, 0.5);
    EXPECT_TRUE(rows[1].at("pr").isNull);
}

TEST_F(ComputedRowsTest, ReadOnlyDatabaseRefusesNamingTheTableAndKeepsTablesAsRecreated) {
    // The tables were recreated through the writable connection in SetUp, so that one is closed
    // before the same file is opened again read-only.
    db.close();
    dao::OpenOptions readOnly;
    readOnly.readOnly = true;
    db.open(path, readOnly);
    PtOutRow row;
    row.kod = "1";
    row.uzel = "П5";
    row.a4 = 1.0;
    try {
        writeRun([&](RegimeResultWriter& w) {
            // ITOG_OUT is handed its row first and PT_OUT second. The message must name the first,
            // so the refusal is reported for the table where it happened.
            writeItogOutRows(w.table(ResultTable::ItogOut), {ItogOutRow{"7", {}}});
            writePtOutRow(w.table(ResultTable::PtOut), row);
        });
        FAIL() << "written into a read-only database";
    } catch (const EngineExit& e) {
        // The exit code and the message are both checked, since a caller sees the failure only as
        // this EngineExit. Afterwards both tables must still be empty, as SetUp left them.
        EXPECT_EQ(e.exitCode, kResultWriteExitCode);
        EXPECT_NE(e.message.find("ITOG_OUT"), std::string::npos) << e.message;
    }
    for (const char* table : {"ITOG_OUT", "PT_OUT"})
        EXPECT_TRUE(readRows(path, table).empty()) << table;
}

class SizingWriteBackTest : public ComputedRowsTest {
protected:
    void SetUp() override {
        // The base must run first: it copies the file and opens db, which the inserts below use.
        ComputedRowsTest::SetUp();
        // Both rows start with dru_home 11.5 and kol_home 3, so a single UPDATE without a
        // condition can put a changed table back. The names differ in their first letter, which
        // sizeOrifice goes by.
        const dao::Params orifices[] = {{"1", "П5", "1", " ", "2", " ", "дом"},
                                        {"1", "П6", "3", " ", "4", " ", "Зеленый"}};
        for (const dao::Params& p : orifices)
            db.execute("INSERT INTO [Диафрагма] ([kod_p], [uzel_p], [uzel1], [pr1], [uzel2], [pr2], "
                       "[name_home], [dru_home], [kol_home]) VALUES (?, ?, ?, ?, ?, ?, ?, 11.5, 3)",
                       p);
        db.execute("INSERT INTO [Элеватор] ([kod_p], [uzel_p], [pr_elevat], [a5], [du_elevat]) "
                   "VALUES ('1', 'П5', 'нет', 2, 7.5)");
    }
    // The first orifice is sized, the second (marked "З") is kept.
    static std::optional<OrificeWriteBack> sizeOrifice(const OrificeRow& row) {
        // rfind with position 0 matches only at the start, so this is a prefix test: "Зеленый" is
        // kept, "дом" is sized. An empty result tells the write-back to leave the row alone and
        // not count it.
        if (row.name_home.rfind("З", 0) == 0)
            return std::nullopt;
        return OrificeWriteBack{1, 8.123456789};
    }
    static std::optional<ElevatorWriteBack> sizeElevator(const ThrottlingElevatorRow& row) {
        // These checks show that the row handed to the sizing carries the stored values. They are
        // EXPECT and not ASSERT because ASSERT returns without a value, which a function with a
        // result cannot do.
        EXPECT_EQ(row.uzel_p, "П5");
        EXPECT_DOUBLE_EQ(row.a5, 2.0);
        return ElevatorWriteBack{4.25, 6};
    }
};

TEST_F(SizingWriteBackTest, ChangesOnlyTheSizedFields) {
    const std::string orificesBefore = dump("Диафрагма");
    const std::string elevatorsBefore = dump("Элеватор");
    // The count is 1 of two rows, as the second is declined. Comparing the optional with 1 also
    // fails on nullopt, so a refused table cannot pass here.
    EXPECT_EQ(writeBackOrifices(db, SizingWriteBack::On, sizeOrifice, run.console()), 1);
    EXPECT_EQ(writeBackElevators(db, SizingWriteBack::On, sizeElevator, run.console()), 1);

    auto orifices = readRows(path, "Диафрагма");
    ASSERT_EQ(orifices.size(), 2u);
    // The diameter is rounded to seven significant digits, 8.123456789 to 8.123457. The first
    // member of OrificeWriteBack goes to kol_home, the second to dru_home.
    EXPECT_DOUBLE_EQ(orifices[0].at("dru_home").number, 8.123457);
    EXPECT_DOUBLE_EQ(orifices[0].at("kol_home").number, 1.0);
    EXPECT_DOUBLE_EQ(orifices[1].at("dru_home").number, 11.5);
    // With the two fields put back, the dump is the one before.
    executeRaw(path, "UPDATE \"Диафрагма\" SET dru_home = 11.5, kol_home = 3");
    EXPECT_EQ(dump("Диафрагма"), orificesBefore);

    auto elevators = readRows(path, "Элеватор");
    ASSERT_EQ(elevators.size(), 1u);
    EXPECT_DOUBLE_EQ(elevators[0].at("du_elevat").number, 4.25);
    EXPECT_DOUBLE_EQ(elevators[0].at("a5").number, 6.0);
    executeRaw(path, "UPDATE \"Элеватор\" SET du_elevat = 7.5, a5 = 2");
    EXPECT_EQ(dump("Элеватор"), elevatorsBefore);
}

TEST_F(SizingWriteBackTest, WithoutDrossYesNothingIsWritten) {
    const std::string before = dump("Диафрагма") + dump("Элеватор");
    // The sizing functions would change a row in each table, so the 0 comes from the mode alone.
    // It is a count of 0 and not nullopt: nothing to write is no failure.
    EXPECT_EQ(writeBackOrifices(db, SizingWriteBack::Off, sizeOrifice, run.console()), 0);
    EXPECT_EQ(writeBackElevators(db, SizingWriteBack::Off, sizeElevator, run.console()), 0);
    EXPECT_EQ(dump("Диафрагма") + dump("Элеватор"), before);
}

TEST_F(SizingWriteBackTest, RefusedTableIsNamedAndKeepsEveryRow) {
    // The second row refuses, as a full disk would: the first row's change rolls back.
    executeRaw(path,
               "CREATE TRIGGER full BEFORE UPDATE ON \"Диафрагма\" WHEN OLD.name_home = 'Зеленый' BEGIN "
               "SELECT RAISE(ABORT, 'database or disk is full'); END");
    // RAISE(ABORT) in SQLite undoes only the statement that fails and leaves the transaction with
    // the earlier changes. The first row therefore returns to 11.5 and 3 only if the write-back
    // rolls the whole transaction back itself.
    const std::string before = dump("Диафрагма");
    // Both rows must be sized here. With sizeOrifice the second would be skipped, the trigger
    // would never fire and the write would succeed.
    const auto both = [](const OrificeRow&) { return std::optional<OrificeWriteBack>{{1, 9.0}}; };
    EXPECT_FALSE(writeBackOrifices(db, SizingWriteBack::On, both, run.console()).has_value());
    EXPECT_NE(run.protocolText.find("Ошибка записи таблицы Диафрагма"), std::string::npos)
        << run.protocolText;
    EXPECT_EQ(dump("Диафрагма"), before);
}

TEST_F(SizingWriteBackTest, PassResultsReachTheRowsThroughTheSizingFunctions) {
    // A second elevator on the same node, so it finds the same consumer and the same results as
    // the first. Only the first letter of its pr_elevat keeps it from being written.
    db.execute("INSERT INTO [Элеватор] ([kod_p], [uzel_p], [pr_elevat], [a5], [du_elevat]) "
               "VALUES ('1', 'П5', 'Запасной', 3, 9.5)");
    std::vector<ThrottlingPassConsumer> consumers(1);
    consumers[0].consumer.kod = "1";
    consumers[0].consumer.uzel = "П5";
    consumers[0].pr_avar_TP = "Ш";
    ThrottlingPassResult result;
    // The results are looked up by the formatted node name, so the key must be built with
    // formatNodeName exactly as here, including the third argument of one space.
    ThrottlingDrOutRow& record = result.results[formatNodeName("1", "П5", " ")];
    record.b[7] = 0.0;  // not below 0: written
    record.b[11] = 6.9; // cut to 6
    // Equipment code 7: one orifice, its diameter kept.
    const SchemeBranchCode code7 = [](std::string_view, const OrificeRow&) {
        // The nested type is spelled out so that both levels hold a value: the outer optional
        // contains an inner one, which contains 7.
        return std::optional<std::optional<int>>(std::optional<int>(7));
    };
    // The index is built once the consumer has its kod, uzel and pr_avar_TP. The vector is not
    // changed afterwards and outlives the index.
    const ThrottlingConsumerIndex owners(consumers);
    EXPECT_EQ(writeBackOrifices(
                  db, SizingWriteBack::On,
                  [&](const OrificeRow& row) { return orificeWriteBack(row, result, owners, code7); },
                  run.console()),
              1);
    EXPECT_EQ(writeBackElevators(
                  db, SizingWriteBack::On,
                  [&](const ThrottlingElevatorRow& row) { return elevatorWriteBack(row, result, owners); },
                  run.console()),
              1);
    const auto orifices = readRows(path, "Диафрагма");
    EXPECT_DOUBLE_EQ(orifices[0].at("kol_home").number, 1.0);
    EXPECT_DOUBLE_EQ(orifices[0].at("dru_home").number, 11.5);
    EXPECT_DOUBLE_EQ(orifices[1].at("kol_home").number, 3.0); // no consumer of its own
    const auto elevators = readRows(path, "Элеватор");
    ASSERT_EQ(elevators.size(), 2u);
    // The first elevator takes du_elevat from b[7] and a5 from b[11]: 7.5 becomes 0, and 2 becomes
    // 6, the whole part of 6.9.
    EXPECT_DOUBLE_EQ(elevators[0].at("du_elevat").number, 0.0);
    EXPECT_DOUBLE_EQ(elevators[0].at("a5").number, 6.0);
    EXPECT_DOUBLE_EQ(elevators[1].at("du_elevat").number, 9.5); // marked "З": kept
    EXPECT_DOUBLE_EQ(elevators[1].at("a5").number, 3.0);
}

TEST_F(ComputedRowsTest, SavePoStoresIntoTheEnclosingConsumerOrLeavesItUnchanged) {
    const std::string enclosing = folder.file("enclosing.mdb");
    std::filesystem::copy_file(std::string(PELTA_PROGRAM_DIR) + "/Основная.mdb", enclosing);
    {
        // The inner scope closes this connection before the dump is taken and before
        // storeGeneralConsumer opens the same file for writing.
        dao::Database other;
        other.open(enclosing);
        other.execute("INSERT INTO [Потребитель обобщенный] ([kod], [uzel], [ventil_cv], [p_min]) "
                      "VALUES ('2', 'ОП1', 9, 9)");
    }
    const std::string before = dumpTable(enclosing, "Потребитель обобщенный");
    GeneralConsumerStore missing;
    missing.kod_m = "2";
    missing.uzel_m = "ОП2";
    missing.loads.ventil_cv = 1.0;
    // The key has to match in both parts: kod 2 exists, but only with ОП1, so nothing is stored
    // and no row is added.
    EXPECT_FALSE(storeGeneralConsumer(missing, enclosing, run.console()));
    EXPECT_EQ(dumpTable(enclosing, "Потребитель обобщенный"), before);
    EXPECT_NE(run.protocolText.find("нет обобщенного потребителя 2 ОП2"), std::string::npos);

    // The copy brings kod_m and ventil_cv 1.0 along. With uzel_m changed to ОП1 the key matches
    // the inserted row, whose ventil_cv and p_min of 9 must then be replaced.
    GeneralConsumerStore store = missing;
    store.uzel_m = "ОП1";
    store.loads.gv_pw = 0.123456789;
    store.loads.h = 30.0;
    store.tpotepi__pod = 0.01;
    store.tpotepi__obr = 0.02;
    store.p_min = 1e10;
    EXPECT_TRUE(storeGeneralConsumer(store, enclosing, run.console()));
    EXPECT_NE(run.protocolText.find("Сохраняются данные в потребителе 2 ОП1\n"), std::string::npos);
    const auto rows = readRows(enclosing, "Потребитель обобщенный");
    // Still one row: the store updates the existing consumer and does not insert a second one.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_DOUBLE_EQ(rows[0].at("ventil_cv").number, 1.0);
    EXPECT_DOUBLE_EQ(rows[0].at("gv_pw").number, 0.1234568);
    EXPECT_DOUBLE_EQ(rows[0].at("h").number, 30.0);
    EXPECT_DOUBLE_EQ(rows[0].at("tpotepi__obr").number, 0.02);
    EXPECT_DOUBLE_EQ(rows[0].at("p_min").number, 1e10);

    EXPECT_FALSE(storeGeneralConsumer(store, folder.file("absent.mdb"), run.console()));
    // SQLite creates an absent file when it is opened for writing by default, so a wrong path
    // could leave an empty database behind. The store must return false and create nothing.
    EXPECT_FALSE(std::filesystem::exists(folder.file("absent.mdb")));
}

} // namespace
} // namespace pelta::engine
