// Heat-loss runs: the old results removed in their order, the merge of an
// additional scheme (new keys for nomer tables, kept first fields otherwise,
// the tables it leaves alone), the argument vectors, and a copy that fails
// refusing the run.

#include "app/runs/heatlossrun.h"
#include "app/runs/tests/runtestsupport.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/fielddef.h"
#include "platform/dao/recordset.h"

#include <gtest/gtest.h>

using namespace pelta::app;
using namespace pelta::app::testing;
namespace dao = pelta::dao;

namespace {

// Gives a Long field with the auto-increment bit or-ed in, so the attributes set by FieldDef::of
// stay. The inserts leave nomer out and rely on it: two rows put into an empty table get 1 and 2,
// the numbers the merge test expects.
dao::FieldDef counterField(const std::string& name) {
    dao::FieldDef field = dao::FieldDef::of(name, dao::DataType::Long);
    field.attributes |= dao::AutoIncrField;
    return field;
}

// A scheme-like database: "Участок теплопровода" keyed by a counter nomer,
// "Узлы по кодам" keyed by its text kod with a second index, a result table,
// "Организация", and "Источник тепла".
void makeScheme(const std::string& path, const std::vector<std::string>& nodes,
                const std::string& password = {}) {
    // The password is set when the file is created and given again to open it. A test that passes
    // one here must use the same one in each later open.
    dao::CreateOptions create;
    create.password = password;
    dao::Database::createDatabase(path, create);
    dao::Database db;
    dao::OpenOptions open;
    open.password = password;
    db.open(path, open);
    dao::TableDef sections("Участок теплопровода");
    sections.addField(counterField("nomer"));
    sections.addField("uzel1", dao::DataType::Text, 25);
    sections.addIndex(dao::IndexDef::primaryKey("nomer"));
    // Uniqueness holds within one scheme, so a node name given twice in nodes would fail at the
    // insert. Two schemes may still share a name, which the merge test uses.
    sections.addIndex(dao::IndexDef::uniqueOn("uzel1", {{"uzel1", false}}));
    db.createTable(sections);
    dao::TableDef byCode("Узлы по кодам");
    byCode.addField("kod", dao::DataType::Text, 5);
    byCode.addField("uzel", dao::DataType::Text, 25);
    // A plain index, because every row gets the same uzel 'У' below. No primary key is declared
    // here, so one found on this table after a merge was made by the merge.
    byCode.addIndex(dao::IndexDef::plain("uzel", {{"uzel", false}}));
    db.createTable(byCode);
    for (const char* name : {"US_OUT", "Организация"}) {
        dao::TableDef table(name);
        table.addField(counterField("nomer"));
        table.addField("name", dao::DataType::Text, 50);
        db.createTable(table);
    }
    // The loop over nodes puts nothing in this table; a test that needs sources inserts them
    // itself.
    dao::TableDef sources("Источник тепла");
    sources.addField(counterField("nomer"));
    sources.addField("kod_ist", dao::DataType::Text, 5);
    db.createTable(sources);
    // One row per node in four tables, so a row count tells how many nodes arrived. A node name
    // also becomes kod, a Text field of size 5, so it has to stay that short.
    for (const std::string& node : nodes) {
        db.execute("INSERT INTO [Участок теплопровода] (uzel1) VALUES (?)", {dao::Variant(node.c_str())});
        db.execute("INSERT INTO [Узлы по кодам] (kod, uzel) VALUES (?, 'У')", {dao::Variant(node.c_str())});
        db.execute("INSERT INTO [US_OUT] (name) VALUES (?)", {dao::Variant(node.c_str())});
        db.execute("INSERT INTO [Организация] (name) VALUES (?)", {dao::Variant(node.c_str())});
    }
}

// Reads two columns as pairs that can be compared as a whole list. The number is the key's value
// when the key is nomer; for another key it is 0, since that key may be text. Sorting by value
// after key keeps the order fixed where keys repeat: with uzel as key each row holds 'У', and kod
// alone decides.
std::vector<std::pair<long, std::string>> rowsOf(dao::Database& db, const std::string& table,
                                                 const std::string& key, const std::string& value) {
    std::vector<std::pair<long, std::string>> rows;
    dao::Recordset rs(db);
    rs.open("SELECT [" + key + "], [" + value + "] FROM [" + table + "] ORDER BY [" + key + "], [" + value +
                "]",
            dao::RecordsetType::Snapshot);
    // The end is tested before the first read, so an empty table gives an empty list.
    for (; !rs.isEOF(); rs.moveNext())
        rows.emplace_back(key == "nomer" ? rs.value(0).toLong() : 0L, rs.value(1).toText());
    return rows;
}

} // namespace

TEST(HeatLossRun, OldResultsAreRemovedInTheirOrder) {
    // Compared position by position: a table added to heatLossResultTables, or moved in it, needs
    // the same change here.
    const std::vector<std::string> expected = {
        "POT_Материальная характеристика",
        "POT_Месячные потери через изоляцию",
        "POT_Нагрузки",
        "POT_Нормируемые месячные тепловые потери с утечкой сетевой воды",
        "POT_Нормы потерь надземными трубопроводами",
        "POT_Нормы потерь подземными трубопроводами",
        "POT_ПСВ с нормативной утечкой",
        "POT_Среднегодовые потери через изоляцию",
        "POT_Температуры",
        "POT_ЧАСОВЫЕ СРЕДНЕМЕСЯЧНЫЕ ТЕПЛОВЫЕ ПОТЕРИ",
        "TEKPAR_OUT",
        "TEMP_IST_OUT",
        "TEMP_PROD_OUT",
    };
    EXPECT_EQ(heatLossResultTables(), expected);

    ProgramFolder folder;
    const std::string path = folder.file("Сеть.mdb").string();
    dao::Database::createDatabase(path);
    dao::Database db;
    db.open(path);
    // Created in another order, some missing, one table that stays.
    for (const char* name : {"TEMP_PROD_OUT", "POT_Нагрузки", "TEKPAR_OUT", "POT_Материальная характеристика",
                             "POT_Температуры", "TEMP_PROD4_OUT"})
        db.execute(std::string("CREATE TABLE [") + name + "] (a LONG)");
    // The result names the tables that were really dropped, in list order and not creation order:
    // TEMP_PROD_OUT is created first and reported last. Listed tables that are absent are passed
    // over without an error.
    EXPECT_EQ(dropHeatLossTables(db),
              (std::vector<std::string>{"POT_Материальная характеристика", "POT_Нагрузки", "POT_Температуры",
                                        "TEKPAR_OUT", "TEMP_PROD_OUT"}));
    // TEMP_PROD4_OUT differs from a listed name by one digit and must survive, so names have to
    // match in full.
    EXPECT_EQ(db.tableNames(), std::vector<std::string>{"TEMP_PROD4_OUT"});
}

TEST(HeatLossRun, TheMergeRenumbersNomerAndKeepsOtherKeys) {
    ProgramFolder folder;
    const std::string copyPath = folder.file("copy.mdb").string();
    const std::string otherPath = folder.file("other.mdb").string();
    makeScheme(copyPath, {"А1", "А2"});
    // "А2" is in both schemes on purpose: it repeats a value of the unique uzel1 and of kod. The
    // password differs from the copy's, which has none, so the merge must open this file with the
    // one it is given.
    makeScheme(otherPath, {"Б1", "Б2", "А2"}, "другой");
    dao::Database copy;
    copy.open(copyPath);
    std::vector<std::string> errors;
    // A wrong password is reported by the false result, not by an exception. The numbers 3 to 5
    // expected below also show that this attempt left no rows behind.
    EXPECT_FALSE(appendSchemeTables(copy, otherPath, "неверный", errors));
    ASSERT_TRUE(appendSchemeTables(copy, otherPath, "другой", errors));

    // New keys after the copy's own (the other database's 1..3 would collide).
    EXPECT_EQ(
        rowsOf(copy, "Участок теплопровода", "nomer", "uzel1"),
        (std::vector<std::pair<long, std::string>>{{1, "А1"}, {2, "А2"}, {3, "Б1"}, {4, "Б2"}, {5, "А2"}}));
    // Left alone: results and per-network tables.
    EXPECT_EQ(rowsOf(copy, "US_OUT", "nomer", "name").size(), 2u);
    // Two rows are the copy's own; five would mean that the other scheme's three had come in.
    EXPECT_EQ(rowsOf(copy, "Организация", "nomer", "name").size(), 2u);
    // A table keyed by its first field keeps it: the new primary key on kod
    // refuses the row whose kod the copy has, says so, and the merge goes on.
    EXPECT_EQ(rowsOf(copy, "Узлы по кодам", "uzel", "kod"),
              (std::vector<std::pair<long, std::string>>{{0, "А1"}, {0, "А2"}, {0, "Б1"}, {0, "Б2"}}));
    // Of the three incoming rows "Б1" and "Б2" go in and the second "А2" is refused, which makes
    // one message. The assertion guards the errors[0] that follows.
    ASSERT_EQ(errors.size(), 1u);
    // rfind with position 0 can match at the start alone, so this is a prefix test. The rest of
    // the message is left open and printed on failure.
    EXPECT_EQ(errors[0].rfind("Ошибка 2 :\nУзлы по кодам\n", 0), 0u) << errors[0];
    // Indexes of a merged table: one "PrimaryKey" on the first field.
    const dao::TableDef sections = copy.tableDef("Участок теплопровода");
    // makeScheme gave this table a unique index on uzel1 as well. It must be gone after the merge,
    // or "А2" could not stand under both 2 and 5.
    ASSERT_EQ(sections.indexes.size(), 1u);
    EXPECT_EQ(sections.indexes[0].name, "PrimaryKey");
    EXPECT_EQ(sections.indexes[0].fields[0].name, "nomer");
    EXPECT_EQ(copy.tableDef("Узлы по кодам").primaryIndex()->fields[0].name, "kod");
}

TEST(HeatLossRun, MergeLeavesResultAndPerNetworkTablesAlone) {
    // Left alone here does not mean removed before a run: TEMP_PROD4_OUT is skipped by the merge,
    // yet dropHeatLossTables keeps it.
    for (const char* name : {"US_OUT", "TEMP_PROD4_OUT", "Район эксплуатации", "Система теплоснабжения",
                             "TN_График нормативных температур", "Объекты с измеряемыми параметрами"})
        EXPECT_TRUE(mergeLeavesAlone(name)) << name;
    // "TN_Другая" is merged while another TN_ table above is not, so the prefix by itself must not
    // decide.
    for (const char* name : {"Участок теплопровода", "Узел", "TN_Другая", "Источник тепла"})
        EXPECT_FALSE(mergeLeavesAlone(name)) << name;
}

TEST(HeatLossRun, ArgumentVectors) {
    // With an empty document path "Pelta1.mdb" takes its place after -f. The source "ТЭЦ 1" stays
    // one list element in spite of its space, and summer is written as 1.
    EXPECT_EQ(normativeLossArguments("/tmp/x/Сеть.mdb", "", "ТЭЦ 1", LossSeason::Summer),
              (QStringList{"/tmp/x/Сеть.mdb", "-f", "Pelta1.mdb", "-poteri", "ТЭЦ 1", "-sezon", "1"}));
    // The month counts from 0, so 11 is December. The season is filled in too, but a Month period
    // must give -month and no -sezon.
    ActualLossSettings december{"К-2", LossPeriod::Month, LossSeason::Summer, 11};
    EXPECT_EQ(actualLossArguments("/д/Сеть.mdb", "/д/Сеть.mdb", december),
              (QStringList{"/д/Сеть.mdb", "-f", "/д/Сеть.mdb", "-poteri", "К-2", "-fakt", "-month", "11"}));
    // The reverse case: the month is still 11, but a Season period passes the season alone, with
    // heating written as 0.
    ActualLossSettings heating{"К-2", LossPeriod::Season, LossSeason::Heating, 11};
    EXPECT_EQ(actualLossArguments("/д/Сеть.mdb", "/д/Сеть.mdb", heating),
              (QStringList{"/д/Сеть.mdb", "-f", "/д/Сеть.mdb", "-poteri", "К-2", "-fakt", "-sezon", "0"}));
}

TEST(HeatLossRun, NormativeRunWorksOnAPrivateCheckedCopy) {
    ProgramFolder folder;
    const std::string working = folder.file("Сеть.mdb").string();
    const std::string additional = folder.file("Доп.mdb").string();
    // One scheme has a password and the other none, so the preparation must open each file with
    // its own.
    makeScheme(working, {"А1"}, "пароль");
    makeScheme(additional, {"Б1"});
    {
        // The inner scope ends this database object before the working file is copied. The result
        // table made here is the trace looked for later: gone from the copy, still there in the
        // original.
        dao::Database db;
        dao::OpenOptions open;
        open.password = "пароль";
        db.open(working, open);
        db.execute("CREATE TABLE [POT_Нагрузки] (a LONG)");
    }
    NormativeLossInputs inputs;
    inputs.programFolder = PELTA_PROGRAM_DIR;
    inputs.workingDatabasePath = working;
    inputs.documentPath = QString::fromStdString(folder.file("Сеть.mdb").string());
    inputs.password = "пароль";
    inputs.source = "ТЭЦ";
    inputs.season = LossSeason::Heating;
    inputs.additionalSchemes = {{additional, ""}};
    bool selectionWritten = false;
    // The flag stays false if the callback is not called, and also if it is handed the working
    // database, so one check covers both.
    inputs.writeSelection = [&](dao::Database& copy) { selectionWritten = copy.path() != working; };
    const NormativeLossRun run = prepareNormativeLossRun(inputs);
    EXPECT_TRUE(selectionWritten);
    ASSERT_TRUE(run.copy);
    const std::string copyPath = run.copy->path();
    // The copy must lie outside the folder of the working database.
    EXPECT_NE(std::filesystem::path(copyPath).parent_path(), folder.path());
    // The copy is what the program works on, while -f still names the user's document. The exact
    // list also shows that the password is not among the arguments; it travels in its own field.
    EXPECT_EQ(run.request.arguments, (QStringList{QString::fromStdString(copyPath), "-f", inputs.documentPath,
                                                  "-poteri", "ТЭЦ", "-sezon", "0"}));
    EXPECT_EQ(run.request.password, std::optional<std::string>("пароль"));
    EXPECT_EQ(run.request.programName, "trelk");
    // The protocol takes the document's name and folder, not the copy's: Сеть.mdb gives Сеть.pro.
    EXPECT_EQ(run.request.protocolPath, QString::fromStdString(folder.file("Сеть.pro").string()));

    dao::OpenOptions open;
    open.password = "пароль";
    dao::Database copy;
    // The copy opens with the working database's password, so copying and merging must not change
    // it.
    copy.open(copyPath, open);
    EXPECT_FALSE(copy.tableExists("POT_Нагрузки"));
    // Two rows are "А1" from the working database and "Б1" from the additional scheme.
    EXPECT_EQ(rowsOf(copy, "Участок теплопровода", "nomer", "uzel1").size(), 2u);
    dao::Database original;
    original.open(working, open);
    EXPECT_TRUE(original.tableExists("POT_Нагрузки")); // the working database is left as it was
    EXPECT_EQ(rowsOf(original, "Участок теплопровода", "nomer", "uzel1").size(), 1u);

    // A second run gets a folder of its own, never the first run's copy.
    const NormativeLossRun second = prepareNormativeLossRun(inputs);
    // The first run is still in scope here, so both copies are held at the same time.
    EXPECT_NE(second.copy->path(), copyPath);
}

TEST(HeatLossRun, AFailedCopyRefusesTheRun) {
    ProgramFolder folder;
    const std::string working = folder.file("Сеть.mdb").string();
    makeScheme(working, {"А1"}, "пароль");
    struct Case {
        std::string path;
        std::optional<std::string> password;
        std::vector<std::pair<std::string, std::string>> additional;
    };
    const Case cases[] = {
        {folder.file("нет такой.mdb").string(), "пароль", {}},        // nothing to copy
        {working, "другой", {}},                                      // the copy cannot be read
        {working, "пароль", {{folder.file("нет.mdb").string(), ""}}}, // an additional scheme missing
    };
    for (const Case& c : cases) {
        // Fresh inputs for each case, so no setting carries over. Each kind of failure must
        // surface as the same HeatLossError, which leaves callers one type to catch.
        NormativeLossInputs inputs;
        inputs.programFolder = PELTA_PROGRAM_DIR;
        inputs.workingDatabasePath = c.path;
        inputs.password = c.password;
        inputs.source = "ТЭЦ";
        inputs.additionalSchemes = c.additional;
        EXPECT_THROW(prepareNormativeLossRun(inputs), HeatLossError) << c.path;
    }
}

TEST(HeatLossRun, ActualRunRemovesResultsFromTheWorkingDatabase) {
    ProgramFolder folder;
    const std::string working = folder.file("Сеть.mdb").string();
    makeScheme(working, {"А1"});
    dao::Database db;
    db.open(working);
    db.execute("CREATE TABLE [TEMP_IST_OUT] (a LONG)");
    // "Т2" goes in before "Т1" and is read back first: readHeatSources does not sort. The settings
    // dialog sorts its own list.
    db.execute("INSERT INTO [Источник тепла] (kod_ist) VALUES ('Т2')");
    db.execute("INSERT INTO [Источник тепла] (kod_ist) VALUES ('Т1')");
    EXPECT_EQ(readHeatSources(db), (std::vector<std::string>{"Т2", "Т1"}));
    // Unlike the normative run, this one makes no copy: it drops the old results through the open
    // database it is given and passes that database's own path as the first argument.
    const RunRequest request = prepareActualLossRun(db, PELTA_PROGRAM_DIR, "", std::nullopt,
                                                    {"Т1", LossPeriod::Month, LossSeason::Heating, 11});
    EXPECT_FALSE(db.tableExists("TEMP_IST_OUT"));
    EXPECT_EQ(request.arguments, (QStringList{QString::fromStdString(working), "-f", "Pelta1.mdb", "-poteri",
                                              "Т1", "-fakt", "-month", "11"}));
    // Without a document path there is nothing to name a protocol after, so the path stays empty,
    // although -f falls back to "Pelta1.mdb".
    EXPECT_TRUE(request.protocolPath.isEmpty());
}
