// Write-back into the consumer tables of a scheme built from the shipped
// template: a dump of both tables before and after shows that only the named
// fields of the named rows change, "С" marks keep theirs, a switched-off
// consumer is cleared without its mixing coefficient, and a fatal fragment
// writes nothing.

#include "engine/calc/consumerresults/consumerwriteback.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pelta::engine {
namespace {

// The seventeen columns tied to the computed-values flag, with the same spelling in both consumer
// tables. addConsumer fills each of them with 9, so a write of any value used here, zero included,
// shows up as a change.
const std::vector<std::string> computedFields = {
    "gsz",      "gszl",   "gsop",   "gsoo",  "pP",     "pO",     "G_otoplz", "G_otopln", "G_ventil",
    "G_kondiz", "G_gvop", "G_gvoo", "G_rez", "G_gvpr", "G_gvsm", "G_gvps",   "G_gvpw"};
// The general table spreads the mixing coefficient over these six columns, where the real table
// has the single uf.
const std::vector<std::string> generalMixing = {"uf_zco",    "uf_nco",    "uf_zco_pr",
                                                "uf_zco_sm", "uf_zco_ps", "uf_zco_pw"};

// (row id, column) → text of the value.
using Dump = std::map<std::pair<long, std::string>, std::string>;

// Every test works on its own copy of the template in a fresh temporary folder, with four real
// consumers and one general one. The tests write through db_ and judge the result only by
// comparing dumps, so a column written by mistake is caught without being named.
class ConsumerWriteBack : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so the pattern has to be a writable
        // string and holds the real folder name afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "writeback-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        const std::string path = folder_ + "/scheme.mdb";
        std::filesystem::copy_file(std::string(PELTA_PROGRAM_DIR) + "/Основная.mdb", path);
        db_.open(path);
        // The marks come in the order gszpr, gsoppr, gsoopr, then sost. A has none, B holds its
        // gszpr and gsoopr groups, C is switched off by "*", and D gets no entry in any test, so
        // it must come through untouched.
        addConsumer(ConsumerKind::Real, "A", " ", " ", " ");
        addConsumer(ConsumerKind::Real, "B", "С", " ", "С");
        addConsumer(ConsumerKind::Real, "C", " ", " ", " ", "*");
        addConsumer(ConsumerKind::Real, "D", " ", " ", " ");
        // G carries its mark on gsoppr, which lets the mixing test show that this mark does not
        // hold back the mixing columns.
        addConsumer(ConsumerKind::General, "G", " ", "С", " ");
    }
    // The database is closed before its folder goes. The error_code overload keeps a failed
    // removal from throwing out of the teardown.
    void TearDown() override {
        db_.close();
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }

    // Column names, question marks and values grow in step, so the n-th mark binds to the n-th
    // value. A field added to one of the three must be added to the others at the same position.
    void addConsumer(ConsumerKind kind, const std::string& uzel, const char* gszpr, const char* gsoppr,
                     const char* gsoopr, const char* sost = " ") {
        std::string names = "[kod], [uzel], [pr], [sost], [gszpr], [gsoppr], [gsoopr]";
        std::string marks = "?, ?, ?, ?, ?, ?, ?";
        dao::Params values = {"1", uzel, "П", sost, gszpr, gsoppr, gsoopr};
        std::vector<std::string> nines = computedFields;
        if (kind == ConsumerKind::Real)
            nines.push_back("uf");
        else
            nines.insert(nines.end(), generalMixing.begin(), generalMixing.end());
        for (const std::string& field : nines) {
            names += ", [" + field + "]";
            marks += ", ?";
            // The starting values 1.5 and 9 differ from everything entry() supplies and from the
            // zero of a cleared row. If they matched, a write would leave the text as it was and
            // the dump could not show it.
            values.push_back(kind == ConsumerKind::Real && field == "uf" ? 1.5 : 9.0);
        }
        db_.execute("INSERT INTO [" + std::string(consumerTableName(kind)) + "] (" + names + ") VALUES (" +
                        marks + ")",
                    values);
    }

    // The insert gives no nomer, so the number is read back from the table by node name. SetUp
    // uses each name once per table, so the first match is the wanted row.
    long nomerOf(ConsumerKind kind, const std::string& uzel) {
        dao::Recordset row(db_);
        row.open("SELECT [nomer] FROM [" + std::string(consumerTableName(kind)) + "] WHERE [uzel] = ?",
                 dao::Params{uzel});
        return row.value(0).toLong();
    }

    // Reads the whole table, every column included, rather than the fields under test. Nullish
    // values become the word NULL, so they compare like any other text.
    Dump dump(ConsumerKind kind) {
        Dump result;
        dao::Recordset row(db_);
        row.open(consumerTableName(kind));
        for (; !row.isEOF(); row.moveNext()) {
            const long nomer = row.value("nomer").toLong();
            for (int i = 0; i < row.fieldCount(); ++i)
                result[{nomer, row.field(i).name}] =
                    row.value(i).isNullish() ? "NULL" : row.value(i).toText();
        }
        return result;
    }

    // Columns whose text differs between two dumps, with the new text.
    static Dump changes(const Dump& before, const Dump& after) {
        Dump changed;
        // A key that the first dump lacks makes at() throw, so a row or column that appears during
        // the write-back fails the test instead of passing as a change.
        for (const auto& [key, text] : after)
            if (before.at(key) != text)
                changed[key] = text;
        return changed;
    }

    // Looks the row up by name and fills in distinct values, so a value landing in the wrong
    // column is noticed. Flows not set here keep their defaults, which the first test expects to
    // be written as 0.
    ConsumerWriteBackEntry entry(ConsumerKind kind, const std::string& uzel) {
        ConsumerWriteBackEntry e;
        e.nomer = nomerOf(kind, uzel);
        e.values.gsz = 1.23456789; // stored to 7 significant digits
        e.values.gszl = 2.0;
        e.values.gsop = 3.0;
        e.values.gsoo = 4.0;
        e.values.pP = 50.0;
        e.values.pO = 30.0;
        e.values.uf = 2.4;
        e.flows.G_otoplz = 10.0;
        e.flows.G_gvop = 4.0;
        return e;
    }

    std::string folder_;
    dao::Database db_;
};

TEST_F(ConsumerWriteBack, OnlyTheNamedFieldsChangeAndMarksKeepTheirs) {
    // The dump has to be taken before the write-back, since it is the only record of the starting
    // state.
    const Dump before = dump(ConsumerKind::Real);
    const std::vector<ConsumerWriteBackEntry> entries = {
        entry(ConsumerKind::Real, "A"), entry(ConsumerKind::Real, "B"), entry(ConsumerKind::Real, "C")};
    // The first flag of the pair asks for the computed fields and the second for the mixing
    // coefficient; the last argument reports a fatal fragment. The result counts rows, so partly
    // marked B and switched-off C count like A and make 3.
    EXPECT_EQ(writeBackConsumers(db_, ConsumerKind::Real, entries, {true, true}, false), 3);

    const long a = entries[0].nomer, b = entries[1].nomer, c = entries[2].nomer;
    Dump expected;
    // Texts as the dump shows them: 1.23456789 comes back as 1.234568. Flows that the entry leaves
    // alone must replace the 9 with 0, not be skipped.
    const std::map<std::string, std::string> computed = {
        {"gsz", "1.234568"}, {"gszl", "2"},      {"gsop", "3"},     {"gsoo", "4"},     {"pP", "50"},
        {"pO", "30"},        {"G_otoplz", "10"}, {"G_otopln", "0"}, {"G_ventil", "0"}, {"G_kondiz", "0"},
        {"G_gvop", "4"},     {"G_gvoo", "0"},    {"G_rez", "0"},    {"G_gvpr", "0"},   {"G_gvsm", "0"},
        {"G_gvps", "0"},     {"G_gvpw", "0"}};
    for (const auto& [field, text] : computed) {
        expected[{a, field}] = text;
        expected[{c, field}] = "0"; // switched off: cleared
    }
    // uf is expected for A but not for C: clearing a switched-off consumer leaves its stored 1.5
    // in place.
    expected[{a, "uf"}] = "2.4";
    // "С" on gszpr and gsoopr: only gsop and uf follow.
    expected[{b, "gsop"}] = "3";
    // B's pressures and flows are left out of the expectation as well, so they must still read 9,
    // just like gsz, gszl and gsoo.
    expected[{b, "uf"}] = "2.4";
    // The maps must match exactly, so a change in row D or in a column not listed above fails the
    // test too.
    EXPECT_EQ(changes(before, dump(ConsumerKind::Real)), expected);
}

TEST_F(ConsumerWriteBack, MixingAloneChangesOnlyTheMixingFields) {
    const Dump realBefore = dump(ConsumerKind::Real);
    const Dump generalBefore = dump(ConsumerKind::General);
    // C is passed in as well, yet the expectation below has only A's uf: a switched-off consumer
    // keeps its coefficient even when mixing is all that is written.
    writeBackConsumers(db_, ConsumerKind::Real,
                       {entry(ConsumerKind::Real, "A"), entry(ConsumerKind::Real, "C")}, {false, true},
                       false);
    const ConsumerWriteBackEntry general = entry(ConsumerKind::General, "G");
    writeBackConsumers(db_, ConsumerKind::General, {general}, {false, true}, false);
    const Dump realExpected = {{{nomerOf(ConsumerKind::Real, "A"), "uf"}, "2.4"}};
    EXPECT_EQ(changes(realBefore, dump(ConsumerKind::Real)), realExpected);
    Dump generalExpected;
    // One coefficient in the entry, 2.4, goes to all six mixing columns of the row.
    for (const std::string& field : generalMixing)
        generalExpected[{general.nomer, field}] = "2.4";
    EXPECT_EQ(changes(generalBefore, dump(ConsumerKind::General)), generalExpected);
}

// The entry and both flags are the same kind that write A in the first test, so the fatal argument
// alone accounts for the result 0 and the unchanged table.
TEST_F(ConsumerWriteBack, FatalFragmentWritesNothing) {
    const Dump before = dump(ConsumerKind::Real);
    EXPECT_EQ(
        writeBackConsumers(db_, ConsumerKind::Real, {entry(ConsumerKind::Real, "A")}, {true, true}, true), 0);
    EXPECT_EQ(dump(ConsumerKind::Real), before);
}

TEST_F(ConsumerWriteBack, AFailingRowLeavesTheWholeTableAsItWas) {
    const Dump before = dump(ConsumerKind::Real);
    // A trigger refuses the update of the second row (written beside the layer, which speaks Jet SQL).
    const std::string path = db_.path();
    // The layer's connection is closed while the trigger is added through plain SQLite, and the
    // path is read first because it is needed for both openings.
    db_.close();
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
        // The deleter closes the raw handle at the end of this block, before db_ opens the file
        // again. It also does so when a later assertion leaves the test early.
        std::unique_ptr<sqlite3, decltype(&sqlite3_close)> file(raw, &sqlite3_close);
        ASSERT_EQ(sqlite3_exec(raw,
                               "CREATE TRIGGER refuse_c BEFORE UPDATE ON \"Потребитель реальный\" "
                               "WHEN NEW.uzel = 'C' BEGIN SELECT RAISE(ABORT, 'refused'); END",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
    }
    db_.open(path);
    ConsumerWriteBackEntry second = entry(ConsumerKind::Real, "C");
    second.connected = true;
    // A comes first and its update is accepted; C's is then refused by the trigger. The exception
    // alone would not prove enough, so the dump that follows checks that A's new values were
    // undone too.
    EXPECT_THROW(writeBackConsumers(db_, ConsumerKind::Real, {entry(ConsumerKind::Real, "A"), second},
                                    {true, true}, false),
                 dao::DaoException);
    EXPECT_EQ(dump(ConsumerKind::Real), before);
}

} // namespace
} // namespace pelta::engine
