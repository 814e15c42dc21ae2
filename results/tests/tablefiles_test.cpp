// The layout file, lookup-list files, captions and help texts, and the
// restore of a reference database from its backup.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <fstream>

#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "results/backuprestore.h"
#include "results/lookupfilelists.h"
#include "results/tablehelp.h"
#include "results/tablelayout.h"
#include "results/tests/tablefixture.h"

namespace pelta::results {
namespace {

// Replaces what the file held. Binary mode keeps line ends and zero bytes as given, and the stream
// closes on return, so a reader called next finds the whole content.
void writeFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
}

TEST(TableLayoutFile, ALayoutComesBackAsWritten) {
    QTemporaryDir folder;
    const std::filesystem::path file = folder.path().toStdString() + "/layout";
    TableLayout layout;
    layout.columns["dlina"] = {120, false, ValueListSource::None};
    // The tab in the name is deliberate: the fields of a column record are separated by tabs, so a
    // name written unescaped would split into two fields and shift the width and the flags.
    layout.columns["name\tстранное"] = {-1, true, ValueListSource::LookupFile};
    layout.fontPointSize = 11;
    layout.printFooter = "стр. $p";
    layout.columns["dlina"].fontFamily = "Liberation Sans";
    layout.columns["dlina"].bold = true;
    // 0x82 is 130, above the range of a signed byte, so a reader that narrows the number would
    // give back a negative one.
    layout.columns["dlina"].alignment = 0x82;
    // The first margin is the left one and the last the bottom one, as the checks at the end read
    // them.
    layout.page = {true, "A3", 10.5, 12, 8, 20};
    std::string error;
    ASSERT_TRUE(writeTableLayout(file, layout, error)) << error;
    // The schema number leads as a 16-bit little-endian word.
    QFile raw(QString::fromStdString(file.string()));
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray bytes = raw.readAll();
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[1], 0);
    EXPECT_FALSE(bytes.contains("SELECT"));
    TableLayout read;
    ASSERT_EQ(readTableLayout(file, read), LayoutRead::Loaded);
    EXPECT_EQ(read.columns.at("dlina").width, 120);
    EXPECT_TRUE(read.columns.at("name\tстранное").hidden);
    EXPECT_EQ(read.columns.at("name\tстранное").listSource, ValueListSource::LookupFile);
    EXPECT_EQ(read.fontPointSize, 11);
    EXPECT_EQ(read.printFooter, "стр. $p");
    EXPECT_EQ(read.columns.at("dlina").fontFamily, "Liberation Sans");
    EXPECT_TRUE(read.columns.at("dlina").bold);
    EXPECT_FALSE(read.columns.at("dlina").italic);
    EXPECT_EQ(read.columns.at("dlina").alignment, 0x82);
    // This column was given no font, weight or alignment, and must not gain any by being written
    // and read.
    EXPECT_FALSE(read.columns.at("name\tстранное").hasFormat());
    EXPECT_TRUE(read.page.landscape);
    EXPECT_EQ(read.page.pageSize, "A3");
    EXPECT_DOUBLE_EQ(read.page.left, 10.5);
    EXPECT_DOUBLE_EQ(read.page.bottom, 20.0);
}

// One layout object serves all the cases. Its font size of 9 stands for the state before the call:
// a reader that filled the layout before it had accepted the whole file would change it.
TEST(TableLayoutFile, ANewerSchemaOrADamagedFileLeavesTheLayoutAsItWas) {
    QTemporaryDir folder;
    const std::string base = folder.path().toStdString();
    TableLayout layout;
    layout.fontPointSize = 9;
    struct Case {
        std::string content;
        LayoutRead expected;
    };
    // The length given to each string matters: without it the text would end at the zero byte and
    // the schema word would lose its second half. The cases are schema 2 where the writer puts 1,
    // a width that is no number, a record without the closing "end" line, and one byte where the
    // schema word needs two.
    const Case cases[] = {
        {std::string("\x02\x00", 2) + "end\n", LayoutRead::NewerSchema},
        {std::string("\x01\x00", 2) + "column\tdlina\tabc\t0\t0\nend\n", LayoutRead::Damaged},
        {std::string("\x01\x00", 2) + "column\tdlina\t10\t0\t0\n", LayoutRead::Damaged}, // cut short
        {std::string("\x01", 1), LayoutRead::Damaged},
    };
    for (const Case& c : cases) {
        writeFile(base + "/f", c.content);
        EXPECT_EQ(readTableLayout(base + "/f", layout), c.expected);
        EXPECT_EQ(layout.fontPointSize, 9);
    }
    // A file that does not exist is told apart from a damaged one.
    EXPECT_EQ(readTableLayout(base + "/missing", layout), LayoutRead::Missing);
}

// The table name becomes a single file name: no separator of either kind is left in it, and no
// leading dot, so ".." cannot step out of the folder.
TEST(TableLayoutFile, ATableNameCannotLeaveTheLayoutFolder) {
    for (const char* name : {"a/../b", "..", "..\\x", "/etc/passwd", "c:x"}) {
        const std::string file = layoutFileName(name);
        EXPECT_EQ(file.find('/'), std::string::npos) << name;
        EXPECT_EQ(file.find('\\'), std::string::npos) << name;
        EXPECT_NE(file.substr(0, 1), ".") << name;
    }
    // Cyrillic letters and spaces need no escaping and stay readable.
    EXPECT_EQ(layoutFileName("Участок теплопровода"), "Участок теплопровода");
    // Two table names must not share a file. If "/" were written as "%2F" and "%" left as it is,
    // both of these would give "a%2Fb".
    EXPECT_NE(layoutFileName("a/b"), layoutFileName("a%2Fb"));
    QTemporaryDir data;
    // Set before the path is asked for, so that the layout folder lies under the temporary one and
    // not in the user's own data.
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    const std::filesystem::path file = layoutFileToWrite("a/../b");
    EXPECT_EQ(file.parent_path().filename(), "DocTemplate");
    EXPECT_EQ(file.filename().string().find('/'), std::string::npos);
}

TEST(LookupFileLists, SourcesResolveByKindAndPath) {
    LookupSources sources;
    sources.programFolder = "/prog";
    sources.mainDatabase = "/s/main.mdb";
    sources.psDatabase = "/prog/PS.mdb";
    // An empty string is this callback's answer for an unknown layer; the resolver then gives back
    // the word "MAP" itself.
    sources.mapLayerDatabase = [](const std::string& layer) {
        return layer == "Здания" ? std::string("/maps/buildings.mdb") : std::string();
    };
    EXPECT_EQ(resolveLookupSource(sources, "MAIN", ""), "/s/main.mdb");
    EXPECT_EQ(resolveLookupSource(sources, "PS", ""), "/prog/PS.mdb");
    EXPECT_EQ(resolveLookupSource(sources, "PS2", ""), "/prog/PS2.mdb");
    EXPECT_EQ(resolveLookupSource(sources, "ORTAN", ""), "ORTAN"); // no owner view
    // Set only now, so that the same call is seen both ways: without a scheme database the kind
    // comes back unresolved, with one its path does.
    sources.schemeDatabase = "/s/scheme.mdb";
    EXPECT_EQ(resolveLookupSource(sources, "ORTAN", ""), "/s/scheme.mdb");
    EXPECT_EQ(resolveLookupSource(sources, "MAP", "Здания"), "/maps/buildings.mdb");
    EXPECT_EQ(resolveLookupSource(sources, "MAP", "Нет"), "MAP");
    EXPECT_EQ(resolveLookupSource(sources, "/abs/x.mdb", ""), "/abs/x.mdb");
    // A relative path is taken from the program folder, while an absolute one, as above, stays as
    // it is.
    EXPECT_EQ(resolveLookupSource(sources, "sub/x.mdb", ""), "/prog/sub/x.mdb");
}

// The result carries the name as it is on the disk and not as it was asked for, since a file
// system that tells case apart would not open the other spelling.
TEST(LookupFileLists, ProgramFolderSourcesFoundWithoutRegardToCase) {
    QTemporaryDir folder;
    const std::filesystem::path program = folder.path().toStdString();
    for (const char* name : {"ps2.MDB", "mapsprav.mdb", "Extra.mdb"})
        std::ofstream(program / name) << "x";
    LookupSources sources;
    sources.programFolder = program;
    EXPECT_EQ(resolveLookupSource(sources, "PS2", ""), (program / "ps2.MDB").string());
    EXPECT_EQ(resolveLookupSource(sources, "MapSprav", ""), (program / "mapsprav.mdb").string());
    EXPECT_EQ(resolveLookupSource(sources, "extra.MDB", ""), (program / "Extra.mdb").string());
}

TEST(LookupFileLists, ListsOfAFileReplaceAndAQueryThatWritesIsRefused) {
    testing::TableFixture fixture;
    const std::string main = fixture.pipeDatabase("main.mdb", 5);
    // 300 pairs against the 256 rows a list keeps: the last 44 are dropped and a warning names the
    // list.
    std::string pairs;
    for (int i = 0; i < 300; ++i)
        pairs += "k" + std::to_string(i) + "\nv" + std::to_string(i) + "\n";
    const std::string file = fixture.path("Система теплоснабжения.tab");
    // An L2 record holds the field, the number of pairs and then a code and a text on lines of
    // their own; a Q record holds the field, the source and the query. The unknown Z9 is passed
    // over without losing the records behind it. The last record promises five pairs but has one
    // and a half.
    writeFile(file, "L2\nsezon\n2\nЗ\nЗимний период\nЛ\nЛетний период\n"
                    "Z9\nignored\n"
                    "L2\nbig\n300\n" +
                        pairs +
                        "Q1\nname\nMAIN\nSELECT [name] FROM [Участок теплопровода]\n"
                        "Q2\nkod1\nMAIN\nDELETE FROM [Участок теплопровода]\n"
                        "L2\ntail\n5\nA\nАльфа\nB\n");
    LookupSources sources;
    sources.programFolder = fixture.path("");
    sources.mainDatabase = main;
    const LookupFileLists lists = readLookupFileLists(file, sources);
    ASSERT_TRUE(lists.lists.count("sezon"));
    const ValueList& season = lists.lists.at("sezon");
    EXPECT_EQ(season.rows.size(), 2u);
    // The text of an L2 pair is its second value, so column 1 is shown.
    EXPECT_EQ(season.textColumn, 1);
    EXPECT_EQ(season.source, ValueListSource::LookupFile);
    EXPECT_EQ(lists.lists.at("big").rows.size(), 256u);
    // The one warning is for the list cut at 256. Neither the refused DELETE nor the short last
    // record adds another.
    ASSERT_EQ(lists.warnings.size(), 1u);
    EXPECT_NE(lists.warnings[0].find("big"), std::string::npos);
    const ValueList& names = lists.lists.at("name");
    EXPECT_EQ(names.rows.size(), 5u);
    EXPECT_EQ(names.textColumn, 0); // Q1 shows the code
    EXPECT_FALSE(lists.lists.count("kod1"));
    // The file ends inside the record: the pairs read are applied.
    ASSERT_TRUE(lists.lists.count("tail"));
    // "B" has no text line after it, so only the pair A is kept.
    EXPECT_EQ(lists.lists.at("tail").rows.size(), 1u);
    dao::Database db;
    db.open(main);
    dao::Recordset rs(db);
    rs.open("SELECT COUNT(*) FROM [Участок теплопровода]", dao::RecordsetType::Snapshot);
    // Counted in the database itself: all five rows are there, so the DELETE was not run.
    EXPECT_EQ(rs.value(0).toLong(), 5);
}

// A source that does not open throws, unlike a refused query, which only leaves its field without
// a list. A list file that is absent is no error and gives no lists.
TEST(LookupFileLists, AQuerySourceThatDoesNotOpenStopsTheBuild) {
    testing::TableFixture fixture;
    const std::string file = fixture.path("t.tab");
    writeFile(file, "Q1\nname\n/nowhere/none.mdb\nSELECT [a] FROM [b]\n");
    LookupSources sources;
    sources.programFolder = fixture.path("");
    EXPECT_THROW(readLookupFileLists(file, sources), LookupSourceError);
    EXPECT_TRUE(readLookupFileLists(fixture.path("absent.tab"), sources).lists.empty());
}

TEST(TableHelp, CaptionsTakeTheUnitByKindAndAFieldWithoutHelpKeepsItsName) {
    testing::TableFixture fixture;
    const std::string help = fixture.helpDatabase("help.mdb", "UT_OUT",
                                                  {{"dlina", "Длина", "", "", "м", "км"},
                                                   {"d", "Диаметр", "", "", "", "мм"},
                                                   {"name", "Наименование", "подсказка", "", "", ""}});
    const std::vector<std::string> fields{"dlina", "d", "name", "kod1"};
    // One table name for each field, in the same order.
    const std::vector<std::string> tables(4, "UT_OUT");
    std::vector<ColumnCaption> captions = columnCaptions(help, TableKind::Scheme, tables, fields);
    // dlina has both units, "м" and "км", and the scheme table takes Stand_Razmer. For d that one
    // is empty, so Razm gives "мм".
    EXPECT_EQ(captions[0].caption, "Длина, м");
    EXPECT_EQ(captions[1].caption, "Диаметр, мм");
    EXPECT_EQ(captions[2].caption, "Наименование");
    EXPECT_EQ(captions[2].hint, "подсказка");
    EXPECT_EQ(captions[3].caption, "kod1");
    captions = columnCaptions(help, TableKind::Reference, tables, fields);
    // For a reference table the Razm unit is not used, so d loses its "мм".
    EXPECT_EQ(captions[1].caption, "Диаметр");
    captions = columnCaptions(fixture.path("nohelp.mdb"), TableKind::Scheme, tables, fields);
    // Without a help database the captions fall back to the field names, with no error.
    EXPECT_EQ(captions[0].caption, "dlina");
}

// Pasted into a query between single quotes, the name "it's" would end the literal early.
TEST(TableHelp, FieldHelpIsFoundForANameWithAQuote) {
    testing::TableFixture fixture;
    const std::string help = fixture.helpDatabase(
        "help.mdb", "Участок теплопровода",
        {{"it's", "Поле", "", "первое;второе", "", ""}, {"empty", "Пусто", "", "", "", ""}});
    EXPECT_EQ(readFieldHelpText(help, "Участок теплопровода", "it's").text, "первое;второе");
    EXPECT_EQ(readFieldHelpText(help, "Участок теплопровода", "other").text, "other");
    // A missing help table gives the field name, just as a missing row does. Only a database that
    // does not open is reported apart, through databaseOpened.
    EXPECT_EQ(readFieldHelpText(help, "Нет такой", "x").text, "x");
    EXPECT_FALSE(readFieldHelpText(fixture.path("none.mdb"), "a", "b").databaseOpened);
}

TEST(BackupRestore, OnlyTheReferenceDatabaseRestoresAndAMissingBackupIsSaid) {
    EXPECT_TRUE(canRestoreBackup("/p/Справочная.mdb"));
    EXPECT_FALSE(canRestoreBackup("/p/scheme.mdb"));
    // The backup lies beside the database under the same name, with the extension cdb.
    EXPECT_EQ(backupPathOf("/mdb/Справочная.mdb"), "/mdb/Справочная.cdb");
    QTemporaryDir folder;
    const std::string database = folder.path().toStdString() + "/Справочная.mdb";
    writeFile(database, "current");
    std::string error;
    EXPECT_EQ(restoreBackup(database, error), RestoreResult::NoBackup);
    writeFile(folder.path().toStdString() + "/Справочная.cdb", "backup");
    EXPECT_EQ(restoreBackup(database, error), RestoreResult::Restored);
    std::ifstream in(database);
    std::string content;
    in >> content;
    EXPECT_EQ(content, "backup");
    // Just the database and its backup: the restore keeps the backup and leaves no temporary copy.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 2);
}

} // namespace
} // namespace pelta::results
