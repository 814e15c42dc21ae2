// The import of measured values into "TAG" on a copy of the shipped template,
// with a fake archive and an injected clock, and the engine reading the rows
// of one imported hour back.

#include "engine/load/tests/schemefixture.h"
#include "engine/measured/measuredcomparison.h"
#include "engine/run/runcontext.h"
#include "model/measuredimport.h"
#include "model/objectparams.h"
#include "model/structurecheck.h"
#include "platform/archive/processarchive.h"
#include "platform/dao/database.h"
#include "platform/dao/oledate.h"
#include "platform/dao/recordset.h"
#include "platform/dao/tabledef.h"
#include "platform/prompt/scriptedprompter.h"
#include "platform/text/localtime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <set>

namespace pelta::model {
namespace {

using engine::testing::SchemeFixture;

// Values by tag, or by tag and the end of the window ("tag@YYYY-MM-DD HH:MM:SS.000").
class FakeArchive : public archive::ArchiveSource {
public:
    std::map<std::string, std::string> values;
    // Counted per tag whether or not a value is found. A tag that was not asked about has no
    // entry, so an empty map shows that the archive was not read at all.
    std::map<std::string, int> reads;
    // Set it before Open is called, as connect looks at it there.
    bool failOpen = false;

protected:
    // The answer is an error text, so an empty optional means connected.
    std::optional<std::string> connect(const std::string&, const std::string&) override {
        if (failOpen)
            return std::string("Архив не найден: fake");
        return std::nullopt;
    }
    void disconnect() override {}
    // The start of the window is ignored, so a value stored under the plain tag answers for every
    // hour asked. Values go out as Text, which leaves telling "12.35" from "abc" to the import.
    std::optional<archive::ArchivedValue> lastValue(const std::string& tag, std::int64_t,
                                                    std::int64_t to) override {
        ++reads[tag];
        // The key with the window's end is tried first, so a value for one hour takes precedence
        // over the plain tag's value for the rest.
        auto found = values.find(tag + "@" + archive::formatArchiveTime(to));
        if (found == values.end())
            found = values.find(tag);
        if (found == values.end())
            return std::nullopt;
        return archive::ArchivedValue{found->second, archive::ValueType::Text};
    }
};

// One row of "TAG" copied out of the recordset, with the date as text. The optional keeps a null
// value apart from a stored 0.0.
struct TagRow {
    std::string tag;
    std::string date;
    int hour = 0;
    std::optional<double> value;
};

// The query has no ORDER BY, so the rows come as the database yields them. Tests that check
// positions rely on that being the order in which the import wrote them.
std::vector<TagRow> tagRows(dao::Database& db) {
    std::vector<TagRow> rows;
    dao::Recordset rs(db);
    // The numbers given to rs.value below are positions in this list: 0 tag, 1 date, 2 hour, 3
    // value.
    rs.open("SELECT [tag], [date], [hour], [value] FROM [TAG]", dao::RecordsetType::Snapshot);
    for (; !rs.isEOF(); rs.moveNext()) {
        TagRow row{rs.value(0).toText(), {}, static_cast<int>(rs.value(2).toLong()), std::nullopt};
        // The date comes as a day count with the time as its fraction. Turned into text it can be
        // compared exactly and read in a failure message.
        const dao::DateTimeParts p = dao::partsFromOleDate(rs.value(1).toDouble());
        row.date =
            text::formatMeasureTime(text::LocalParts{p.year, p.month, p.day, p.hour, p.minute, p.second});
        if (!rs.value(3).isNullish())
            row.value = rs.value(3).toDouble();
        rows.push_back(row);
    }
    return rows;
}

// Local time to seconds since the epoch, in the time zone in force at the call. The optional is
// dereferenced unchecked, so pass only times that localMoment can convert.
std::int64_t local(int year, int month, int day, int hour, int minute = 0) {
    return *text::localMoment({year, month, day, hour, minute, 0});
}

// Sets TZ for the test's life.
class TimeZone {
public:
    explicit TimeZone(const char* zone) {
        // The old text is copied, because setenv below may make the pointer from getenv invalid.
        if (const char* old = std::getenv("TZ"))
            saved_ = old;
        setenv("TZ", zone, 1);
        // The C library takes up the changed TZ at this call, so it must follow setenv. The
        // destructor does the same after putting the old value back.
        tzset();
    }
    ~TimeZone() {
        if (saved_)
            setenv("TZ", saved_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    // Empty when TZ was not set before. The destructor then removes the variable again, as an
    // unset TZ and an empty one are not the same to the C library.
    std::optional<std::string> saved_;
};

// Each test starts with objects O1 and O2 of three tag columns each, so one imported hour makes 2
// * 3 = 6 rows. The row counts in the tests rest on that number.
class MeasuredImport : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(archive.Open("", ""));
        // Two objects with three tag columns each.
        object("O1", {{"pP_fakt_tag", "A.P1"}, {"pO_fakt_tag", "A.P2"}, {"tP_fakt_tag", "A.T1"}});
        object("O2", {{"pP_fakt_tag", "B.P1"}, {"pO_fakt_tag", "B.P2"}, {"tP_fakt_tag", "B.T1"}});
    }
    // Adds an object whose kod is "1" and whose uzel equals its code. The list is taken by value
    // since the key cells are put in front of the tags; a tag column left out, as for O3 below, is
    // simply not given.
    void object(const char* code, std::vector<engine::testing::Cell> tags) {
        tags.insert(tags.begin(), {{"kod_stroki", code}, {"kod", "1"}, {"uzel", code}});
        scheme.row(kMeasuredObjectsTable, tags);
    }
    // Imports from the fixture's archive and also checks that the prompts the test expected have
    // been used up. Tests with another archive or database call importMeasuredValues themselves.
    MeasuredImportResult run(const MeasuredImportOptions& options) {
        auto result = importMeasuredValues(scheme.db(), archive, prompter, options);
        EXPECT_TRUE(prompter.finished()) << ::testing::PrintToString(prompter.problems());
        return result;
    }

    SchemeFixture scheme;
    FakeArchive archive;
    // A problem text handed to this function becomes a test failure at once, without ending the
    // test.
    prompt::ScriptedPrompter prompter{[](const std::string& p) { ADD_FAILURE() << p; }};
};

TEST_F(MeasuredImport, SingleMomentWritesOneRowPerObjectAndColumnInOrder) {
    // Three ways to a null value: A.P2 has an empty text, A.T1 a text that is no number, B.P2 no
    // entry. Only the second is expected in the protocol.
    archive.values = {{"A.P1", "12.35"}, {"A.P2", ""}, {"A.T1", "abc"}, {"B.P1", "4"}, {"B.T1", "-1.5"}};
    MeasuredImportOptions options;
    options.moment = local(2011, 3, 5, 14);
    // A single moment reads its own hour alone, so no clock is injected and 1 hour * 6 columns
    // gives 6 rows.
    options.single = true;
    const MeasuredImportResult result = run(options);
    ASSERT_TRUE(result.written) << result.error;
    const std::vector<TagRow> rows = tagRows(scheme.db());
    ASSERT_EQ(rows.size(), 6u);
    // The three columns of O1 come first, then those of O2. The tag without an entry, B.P2, still
    // keeps its place.
    const char* order[] = {"A.P1", "A.P2", "A.T1", "B.P1", "B.P2", "B.T1"};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].tag, order[i]);
        EXPECT_EQ(rows[i].date, "2011-03-05 14:00:00");
        EXPECT_EQ(rows[i].hour, 14);
    }
    EXPECT_EQ(rows[0].value, 12.35);
    EXPECT_EQ(rows[1].value, std::nullopt); // an empty text
    EXPECT_EQ(rows[2].value, std::nullopt); // not a number: one protocol line
    EXPECT_EQ(rows[3].value, 4.0);
    EXPECT_EQ(rows[4].value, std::nullopt); // no value in the window
    EXPECT_EQ(rows[5].value, -1.5);
    ASSERT_EQ(result.protocol.size(), 1u);
    EXPECT_NE(result.protocol[0].find("A.T1"), std::string::npos);

    // "TAG" made afresh as the template has it, so the scheme keeps the
    // template's structure.
    const dao::TableDef tag = scheme.db().tableDef(kTagTable);
    // Fatal, because the next line goes through a pointer from the same look-up.
    ASSERT_NE(tag.field("tag"), nullptr);
    EXPECT_EQ(tag.field("tag")->declaredType(), "TEXT(100)");
    EXPECT_EQ(tag.field("hour")->declaredType(), "SHORT");
    EXPECT_EQ(tag.field("date")->declaredType(), "DATETIME");
    EXPECT_EQ(tag.field("value")->declaredType(), "DOUBLE");
    // Filled by the comparison and printed when it fails, so the message tells what differs from
    // the template.
    std::string differing;
    std::vector<std::string> tables;
    EXPECT_TRUE(compareWithTemplate(scheme.db(), differing, tables)) << differing;
}

TEST_F(MeasuredImport, TheClockDecidesHowManyHours) {
    // The measured day of 14 January starts at 20:00, although the moment given is 10:00. At 23:30
    // the hours 20, 21, 22 and 23 have begun, which makes 4 * 6 = 24 rows; at 20:59 there is just
    // one hour and 6 rows.
    const struct {
        int nowHour, nowMinute;
        std::vector<int> hours;
    } cases[] = {
        {23, 30, {20, 21, 22, 23}},
        {15, 0, {20}}, // the first hour is always read, with empty values
        {20, 59, {20}},
    };
    archive.values = {{"A.P1", "1"}};
    for (const auto& c : cases) {
        MeasuredImportOptions options;
        options.moment = local(2026, 1, 14, 10);
        // Capturing c by reference is sound, as the import runs and ends within this turn of the
        // loop.
        options.now = [&] { return local(2026, 1, 14, c.nowHour, c.nowMinute); };
        const MeasuredImportResult result = run(options);
        ASSERT_TRUE(result.written);
        // Rows of the same hour that follow each other are folded into one entry. An hour that
        // came back later would be listed twice, so the comparison checks the order of the rows as
        // well.
        std::vector<int> hours;
        for (const TagRow& row : tagRows(scheme.db()))
            if (hours.empty() || hours.back() != row.hour)
                hours.push_back(row.hour);
        EXPECT_EQ(hours, c.hours) << c.nowHour << ":" << c.nowMinute;
        EXPECT_EQ(result.rows, static_cast<int>(6 * c.hours.size()));
    }
    // A day long past: 24 hours, 20:00 to 19:00 of the next day.
    MeasuredImportOptions options;
    options.moment = local(2026, 1, 10, 10);
    options.now = [] { return local(2026, 1, 14, 0); };
    run(options);
    const std::vector<TagRow> rows = tagRows(scheme.db());
    ASSERT_EQ(rows.size(), 24u * 6);
    // The first and last rows show that the hours run on in time order across midnight.
    EXPECT_EQ(rows.front().date, "2026-01-10 20:00:00");
    EXPECT_EQ(rows.back().date, "2026-01-11 19:00:00");
}

TEST_F(MeasuredImport, ATagInTwoObjectsIsReadAndWrittenTwice) {
    // O3 names the tag that O1 already has in the same column.
    object("O3", {{"pP_fakt_tag", "A.P1"}});
    archive.values = {{"A.P1", "2"}};
    MeasuredImportOptions options;
    options.moment = local(2026, 1, 14, 10);
    // At 21:05 the hours 20:00 and 21:00 have begun, so two hours are imported.
    options.now = [] { return local(2026, 1, 14, 21, 5); };
    run(options);
    EXPECT_EQ(archive.reads["A.P1"], 4); // two hours, two objects
    int rows = 0;
    for (const TagRow& row : tagRows(scheme.db()))
        rows += row.tag == "A.P1";
    EXPECT_EQ(rows, 4);
}

TEST_F(MeasuredImport, DaylightSavingDaysGiveOneRowPerLocalHour) {
    // Must stand before the calls of local below, which convert in the zone in force at that
    // moment.
    TimeZone berlin("Europe/Berlin");
    // The day starts at 20:00 on the date given, so the change in the following night falls into
    // it. From 24 October 25 hours pass, but 2:00 comes twice and is written once: 24. From 28
    // March 2:00 does not exist: 23.
    const struct {
        int month, day;
        std::size_t hours;
    } cases[] = {{10, 24, 24}, {3, 28, 23}}; // clocks back on 25 October, forward on 29 March 2026
    for (const auto& c : cases) {
        MeasuredImportOptions options;
        options.moment = local(2026, c.month, c.day, 12);
        options.now = [] { return local(2027, 1, 1, 0); };
        const MeasuredImportResult result = run(options);
        ASSERT_TRUE(result.written);
        EXPECT_EQ(static_cast<std::size_t>(result.hours), c.hours);
        // insert answers false for a pair already there, so an hour written twice for one tag is
        // reported with its date.
        std::set<std::pair<std::string, std::string>> seen;
        for (const TagRow& row : tagRows(scheme.db()))
            EXPECT_TRUE(seen.insert({row.tag, row.date}).second) << row.tag << " " << row.date;
        EXPECT_EQ(seen.size(), c.hours * 6);
        // Both days leave one protocol line that names 2:00, whether that hour was doubled or left
        // out.
        ASSERT_EQ(result.protocol.size(), 1u);
        EXPECT_NE(result.protocol[0].find(" 2:00"), std::string::npos) << result.protocol[0];
    }
}

TEST_F(MeasuredImport, AFailedConnectionAsksWhetherToGoOn) {
    FakeArchive failed;
    failed.failOpen = true;
    failed.values = {{"A.P1", "1"}};
    EXPECT_FALSE(failed.Open("", ""));
    MeasuredImportOptions options;
    options.moment = local(2026, 1, 14, 10);
    options.single = true;

    // One question is expected for the whole import. After Yes the other five tags are written
    // with null values and without asking again: 6 - 1 = 5 rows.
    prompter.expectMessageBox(prompt::Answer::Yes, "Не читается тег A.P1, читать дальше?");
    MeasuredImportResult result = importMeasuredValues(scheme.db(), failed, prompter, options);
    EXPECT_TRUE(result.written);
    std::vector<TagRow> rows = tagRows(scheme.db());
    ASSERT_EQ(rows.size(), 5u); // the tag asked about gets no row
    for (const TagRow& row : rows)
        EXPECT_EQ(row.value, std::nullopt);
    EXPECT_TRUE(failed.reads.empty()); // the archive was never asked

    // Opened again, so that the second import also starts from a connection that has just failed.
    EXPECT_FALSE(failed.Open("", ""));
    prompter.expectMessageBox(prompt::Answer::No, "A.P1");
    result = importMeasuredValues(scheme.db(), failed, prompter, options);
    EXPECT_TRUE(result.written);
    // written is true after No as well, since "TAG" has been made, though without rows. stopped is
    // what tells this outcome from a finished import.
    EXPECT_TRUE(result.stopped);
    EXPECT_TRUE(tagRows(scheme.db()).empty());
    EXPECT_TRUE(prompter.finished()) << ::testing::PrintToString(prompter.problems());
}

TEST_F(MeasuredImport, WithoutMeasuredObjectsTagIsMadeEmpty) {
    scheme.db().execute("DELETE FROM [Объекты с измеряемыми параметрами]");
    MeasuredImportOptions options;
    options.moment = local(2026, 1, 14, 10);
    EXPECT_TRUE(run(options).written);
    EXPECT_TRUE(scheme.db().tableExists("TAG"));
    EXPECT_TRUE(tagRows(scheme.db()).empty());

    // A scheme that lacks the objects table altogether must end with the same empty "TAG" as one
    // whose table has no rows.
    scheme.db().deleteTable(kMeasuredObjectsTable);
    EXPECT_TRUE(run(options).written);
    EXPECT_TRUE(tagRows(scheme.db()).empty());
}

TEST_F(MeasuredImport, AReadOnlySchemeIsLeftByteForByte) {
    // Closed before the bytes are taken and the file is opened a second time, so that the
    // comparison starts from a file the fixture no longer holds open.
    scheme.db().close();
    const std::string before = scheme.bytes();
    dao::Database readOnly;
    dao::OpenOptions open;
    open.readOnly = true;
    readOnly.open(scheme.path(), open);
    prompter.expectMessageBox(prompt::Answer::Ok, "TAG не записана");
    MeasuredImportOptions options;
    options.moment = local(2026, 1, 14, 10);
    options.single = true;
    const MeasuredImportResult result = importMeasuredValues(readOnly, archive, prompter, options);
    EXPECT_FALSE(result.written);
    EXPECT_FALSE(result.error.empty());
    // Closed before the comparison, so that anything written on closing would be noticed too.
    readOnly.close();
    EXPECT_EQ(scheme.bytes(), before);
    scheme.db().open(scheme.path());
}

// The import from an archive file, then the engine's reader for one imported
// hour: the values archived in that hour's window.
TEST_F(MeasuredImport, TheEngineReadsTheImportedHour) {
    const std::int64_t three = local(2011, 1, 5, 3);
    {
        // The writer lives in a block of its own, so it is gone before the archive is opened for
        // reading below.
        archive::ArchiveWriter writer(scheme.file("archive.db"));
        writer.add("A.P1", three - 200, "9.0"); // before the window of 3:00
        writer.add("A.P1", three - 60, "5.25"); // in it
        writer.add("A.P2", three - 10, "3");    // in it, the last
        // Added after the later value, so the right answer of 3 has to come from the times and not
        // from the order of adding.
        writer.add("A.P2", three - 90, "2");
        writer.add("B.T1", three + 3600 - 5, "71.5"); // the 4:00 window only
        // Archived exactly at 3:00 and expected in the 3:00 row, so the end of the window belongs
        // to it.
        writer.add("B.P1", three, "1.5", archive::ValueType::Real);
        writer.commit();
    }
    archive::ProcessArchive file;
    ASSERT_TRUE(file.Open(std::filesystem::path(scheme.file("")).string(), "archive.db")) << file.openError();
    MeasuredImportOptions options;
    // The measured day of 4 January runs from 20:00 to 19:00 on the 5th, so it holds both hours
    // checked below, 3:00 and 4:00.
    options.moment = local(2011, 1, 4, 12);
    options.now = [] { return local(2012, 1, 1, 0); };
    const MeasuredImportResult result = importMeasuredValues(scheme.db(), file, prompter, options);
    ASSERT_TRUE(result.written) << result.error;

    engine::CapturedRun run;
    // The fixture lets go of the file before the engine's run opens it by path, and takes it back
    // at the end.
    scheme.db().close();
    run.schemeDatabase().open(scheme.path());
    const std::map<std::string, double> at3 = engine::readTagValues(run, three);
    // Tags without a value in the window are null in "TAG" but reach the engine as 0.0. A.P1 gives
    // 5.25 and not 9.0, which lies 200 seconds before the hour.
    const std::map<std::string, double> expected3 = {{"A.P1", 5.25}, {"A.P2", 3.0}, {"A.T1", 0.0},
                                                     {"B.P1", 1.5},  {"B.P2", 0.0}, {"B.T1", 0.0}};
    EXPECT_EQ(at3, expected3);
    EXPECT_EQ(engine::readTagValues(run, three + 3600).at("B.T1"), 71.5);
    run.schemeDatabase().close();
    scheme.db().open(scheme.path());
}

// The object-parameters rows of object O1 at 2011-03-05 14:00 local: the
// archive file holds A.P1 (a real) and A.T1 (an integer) in the window, A.P2
// only before it.
class ObjectParams : public MeasuredImport {
protected:
    // The base SetUp comes first, as it makes the objects whose tags are archived here.
    void SetUp() override {
        MeasuredImport::SetUp();
        moment = local(2011, 3, 5, 14);
        archive::ArchiveWriter writer(scheme.file("archive.db"));
        writer.add("A.P1", moment - 30, "12.5");
        writer.add("A.P2", moment - 300, "1.0");
        writer.add("A.T1", moment, "7", archive::ValueType::Integer);
        writer.commit();
        ASSERT_TRUE(file.Open(std::filesystem::path(scheme.file("")).string(), "archive.db"));
        // The user's unit of "Напор" (the quantity of pP_fakt) changed to kPa.
        std::filesystem::copy_file(std::string(PELTA_PROGRAM_DIR) + "/Единицы.mdb", scheme.file("units.mdb"));
        dao::Database units;
        units.open(scheme.file("units.mdb"));
        units.execute("UPDATE [ЕдиницыПользователя] SET [Stand_Razmer] = 'кПа' WHERE [Velichina] = 'Напор'");
        // The change went to the copy in the test's own folder. It is closed before the code under
        // test opens that file by its path.
        units.close();
    }
    // Dereferences the key unchecked, so it is meant for objects the fixture has made, with kod
    // "1" and a blank pipe.
    long keyOf(const char* uzel) { return *measuredObjectKey(scheme.db(), makeNodeKey("1", uzel, " ")); }
    // The position of the column in SELECT * of the objects table, which is the number a parameter
    // row carries in its column field.
    int columnOf(const char* name) {
        dao::Recordset rs(scheme.db());
        rs.open(std::string("SELECT * FROM [") + kMeasuredObjectsTable + "]", dao::RecordsetType::Snapshot);
        return rs.fieldIndex(name);
    }

    std::int64_t moment = 0;
    archive::ProcessArchive file;
    const std::string help = std::string(PELTA_PROGRAM_DIR) + "/Help_Основная.mdb";
};

TEST_F(ObjectParams, OneRowPerArchivedTagWithHelpNameAndUserUnit) {
    const std::vector<ObjectParamRow> rows = objectParamRows(scheme.db(), kMeasuredObjectsTable, keyOf("O1"),
                                                             file, moment, help, scheme.file("units.mdb"));
    ASSERT_EQ(rows.size(), 2u); // A.P2 has no value in the window
    EXPECT_EQ(rows[0].column, columnOf("pP_fakt_tag"));
    EXPECT_EQ(rows[0].field, "pP_fakt_tag");
    EXPECT_EQ(rows[0].name, "Измеренное давление в подающем трубопроводе");
    // The real value "12.5" is shown with two decimals, while the integer "7" below stays without
    // any.
    EXPECT_EQ(rows[0].value, "12.50");
    EXPECT_EQ(rows[0].unit, "кПа");
    EXPECT_EQ(rows[1].column, columnOf("tP_fakt_tag"));
    EXPECT_EQ(rows[1].value, "7");

    // Without the help and units databases: the column names, no units.
    const std::vector<ObjectParamRow> bare = objectParamRows(scheme.db(), kMeasuredObjectsTable, keyOf("O1"),
                                                             file, moment, scheme.file("none.mdb"), {});
    ASSERT_EQ(bare.size(), 2u);
    EXPECT_EQ(bare[0].name, "pP_fakt_tag");
    EXPECT_EQ(bare[0].unit, "");
    // A key that finds no row, or none given: no rows.
    EXPECT_TRUE(objectParamRows(scheme.db(), kMeasuredObjectsTable, 99999, file, moment, help, {}).empty());
    EXPECT_TRUE(objectParamRows(scheme.db(), kMeasuredObjectsTable, 0, file, moment, help, {}).empty());
}

TEST_F(ObjectParams, NodesFindTheirObjectByKey) {
    EXPECT_TRUE(measuredObjectKey(scheme.db(), makeNodeKey("1", "O2", " ")).has_value());
    EXPECT_NE(keyOf("O1"), keyOf("O2"));
    // The whole key has to match: another pipe, or another kod in the next line, finds no object.
    EXPECT_FALSE(measuredObjectKey(scheme.db(), makeNodeKey("1", "O2", "П")).has_value());
    EXPECT_FALSE(measuredObjectKey(scheme.db(), makeNodeKey("2", "O1", " ")).has_value());
    // In these examples "pP_fakt_tag" just loses "_tag", while "G_pod_tag" has no "_fakt" of its
    // own and gets it in place of "_tag".
    EXPECT_EQ(helpKeyOfTagColumn("pP_fakt_tag"), "pP_fakt");
    EXPECT_EQ(helpKeyOfTagColumn("G_pod_tag"), "G_pod_fakt");
}

TEST(TabSeparatedText, RowsOfCellsWithCrLf) {
    // The last row also ends with CR LF, and four empty cells still give their three tabs.
    EXPECT_EQ(tabSeparatedText({{"5", "Имя", "12.50", "м"}, {"", "", "", ""}}),
              "5\tИмя\t12.50\tм\r\n\t\t\t\r\n");
}

} // namespace
} // namespace pelta::model
