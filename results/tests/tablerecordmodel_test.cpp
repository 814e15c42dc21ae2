// The record model: lazy reading with bounded memory, the row of a key,
// sorting in the query, edits written whole or not at all, and the count of
// a long query in the background.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <random>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "results/tablerecordmodel.h"
#include "results/tests/tablefixture.h"

namespace pelta::results {
namespace {

// A failure, the first few only, where a double's cell text is not glibc's "%.15g".
void expectPrintfText(double number, int& differ) {
    char expected[64];
    std::snprintf(expected, sizeof expected, "%.15g", number);
    if (TableRecordModel::cellText(dao::Variant(number)) != QString::fromLatin1(expected) && ++differ < 5)
        ADD_FAILURE() << expected << " shown as "
                      << TableRecordModel::cellText(dao::Variant(number)).toStdString();
}

std::string valueAt(const std::string& file, const char* sql) {
    dao::Database db;
    db.open(file);
    dao::Recordset rs(db);
    rs.open(sql, dao::RecordsetType::Snapshot);
    return rs.isEOF() ? "<none>" : rs.value(0).toText();
}

TEST(TableRecordModel, ReadsOnlyTheBlocksAskedForAndKeepsABoundedNumber) {
    testing::TableFixture fixture;
    const std::string file = fixture.pipeDatabase("many.mdb", 5000);
    dao::Database db;
    db.open(file);
    TableRecordModel rows;
    rows.open(db, "SELECT * FROM [Участок теплопровода]", "");
    EXPECT_EQ(rows.rowCount(), 5000);
    EXPECT_EQ(rows.columnCount(), 6);
    EXPECT_EQ(rows.cachedRows(), 0);
    EXPECT_EQ(rows.data(rows.index(4999, 1)).toString(), "Участок 5000");
    EXPECT_EQ(rows.cachedRows(), 5000 % TableRecordModel::kBlockRows);
    for (int row = 0; row < 5000; row += 7)
        EXPECT_EQ(rows.data(rows.index(row, 3)).toInt(), row + 1);
    EXPECT_LE(rows.cachedRows(), TableRecordModel::kMaxBlocks * TableRecordModel::kBlockRows);
}

TEST(TableRecordModel, TheRowOfAKeyIsFoundByTheKeyNotByItsDigitsElsewhere) {
    testing::TableFixture fixture;
    const std::string file = fixture.pipeDatabase("keys.mdb", 40);
    dao::Database db;
    db.open(file);
    TableRecordModel rows;
    rows.open(db, "SELECT * FROM [Участок теплопровода]", "");
    // Row 3 holds the text "12" in its name; the key 12 is row 12.
    EXPECT_EQ(rows.data(rows.index(2, 1)).toString(), "12");
    const int row = rows.rowOfKey(12);
    ASSERT_EQ(row, 11);
    EXPECT_EQ(rows.data(rows.index(row, 0)).toInt(), 12);
    EXPECT_EQ(rows.rowOfKey(999), -1);
}

TEST(TableRecordModel, SortingStaysInTheQuery) {
    testing::TableFixture fixture;
    const std::string file = fixture.pipeDatabase("sort.mdb", 30);
    dao::Database db;
    db.open(file);
    TableRecordModel rows;
    rows.open(db, "SELECT * FROM [Участок теплопровода]", "[dlina] DESC");
    EXPECT_EQ(rows.data(rows.index(0, 2)).toDouble(), 45.0);
    rows.sort(2, Qt::AscendingOrder);
    EXPECT_EQ(rows.sortText(), "[dlina]");
    EXPECT_EQ(rows.data(rows.index(0, 2)).toDouble(), 1.5);
    EXPECT_EQ(rows.rowCount(), 30);
}

TEST(TableRecordModel, AnEditWritesOneFieldAndARefusedValueLeavesTheRowAsItWas) {
    testing::TableFixture fixture;
    const std::string file = fixture.pipeDatabase("edit.mdb", 10);
    {
        dao::Database db;
        db.open(file);
        TableRecordModel rows;
        rows.open(db, "SELECT * FROM [Участок теплопровода]", "");
        EXPECT_TRUE(rows.setData(rows.index(4, 2), "77.25"));
        EXPECT_EQ(rows.data(rows.index(4, 2)).toString(), "77.25");
        // Text longer than the field: refused, the old text stays.
        QString refusedReason;
        QObject::connect(&rows, &TableRecordModel::writeRefused,
                         [&refusedReason](const QString& reason) { refusedReason = reason; });
        EXPECT_FALSE(rows.setData(rows.index(4, 1), QString(60, QLatin1Char('x'))));
        EXPECT_FALSE(refusedReason.isEmpty());
        EXPECT_EQ(rows.data(rows.index(4, 1)).toString(), "Участок 5");
        // A read-only column takes no edit.
        rows.setColumnReadOnly(3, true);
        EXPECT_FALSE(rows.flags(rows.index(4, 3)) & Qt::ItemIsEditable);
        EXPECT_FALSE(rows.setData(rows.index(4, 3), "5"));
        // A write guard that refuses keeps every byte.
        rows.setWriteGuard([](std::string& reason) -> TableRecordModel::WriteLock {
            reason = "Схема занята";
            return {};
        });
        EXPECT_FALSE(rows.setData(rows.index(5, 2), "1"));
        EXPECT_EQ(rows.lastError(), "Схема занята");
    }
    EXPECT_EQ(valueAt(file, "SELECT [dlina] FROM [Участок теплопровода] WHERE [nomer] = 5"), "77.25");
    EXPECT_EQ(valueAt(file, "SELECT [name] FROM [Участок теплопровода] WHERE [nomer] = 5"), "Участок 5");
    EXPECT_EQ(valueAt(file, "SELECT [dlina] FROM [Участок теплопровода] WHERE [nomer] = 6"), "9");
}

TEST(TableRecordModel, AReadOnlyDatabaseTakesNoEdits) {
    testing::TableFixture fixture;
    const std::string file = fixture.pipeDatabase("ro.mdb", 3);
    dao::Database db;
    dao::OpenOptions options;
    options.readOnly = true;
    db.open(file, options);
    TableRecordModel rows;
    rows.open(db, "SELECT * FROM [Участок теплопровода]", "");
    EXPECT_TRUE(rows.isReadOnly());
    EXPECT_FALSE(rows.setData(rows.index(0, 2), "3"));
}

TEST(TableRecordModel, ValueListsShowTheirTextAndEditTheCode) {
    testing::TableFixture fixture;
    const std::string file = fixture.pipeDatabase("list.mdb", 3);
    dao::Database db;
    db.open(file);
    TableRecordModel rows;
    rows.open(db, "SELECT * FROM [Участок теплопровода]", "");
    rows.setValueList(5, parseValueList("*\tзакрыт\n \tоткрыт\n", 1, ValueListSource::State));
    EXPECT_EQ(rows.data(rows.index(0, 5)).toString(), "закрыт");
    EXPECT_EQ(rows.data(rows.index(0, 5), Qt::EditRole).toString(), "*");
}

TEST(TableRecordModel, CountsTheRowsOfTheQueryWithGapsInTheKeys) {
    testing::TableFixture fixture;
    const std::string file = fixture.pipeDatabase("gaps.mdb", 5000);
    dao::Database db;
    db.open(file);
    db.execute("DELETE FROM [Участок теплопровода] WHERE [nomer] Mod 3 = 0");
    struct Case {
        dao::SqlText query;
        std::string sort;
        int rows;
        int lastKey;
    };
    // Keys 1..5000 without the 1666 multiples of 3: 3334 rows, the last 5000.
    // Above 1000: 4000 keys less 1666 - 333 multiples of 3 = 2667 rows.
    // Sorted down: the last row holds key 1.
    const std::vector<Case> cases = {
        {dao::SqlText("SELECT * FROM [Участок теплопровода]"), "", 3334, 5000},
        {dao::SqlText("SELECT * FROM [Участок теплопровода] WHERE [nomer] > ").value(dao::Variant(1000)), "",
         2667, 5000},
        {dao::SqlText("SELECT * FROM [Участок теплопровода]"), "[nomer] DESC", 3334, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query.text() + " " + c.sort);
        TableRecordModel rows;
        rows.open(db, c.query, c.sort);
        ASSERT_EQ(rows.rowCount(), c.rows);
        EXPECT_EQ(rows.data(rows.index(c.rows - 1, 0)).toInt(), c.lastKey);
        // Every row counted is read, none left empty, in one walk.
        int empty = 0;
        for (int row = 0; row < rows.rowCount(); ++row)
            empty += rows.data(rows.index(row, 0)).toString().isEmpty() ? 1 : 0;
        EXPECT_EQ(empty, 0);
    }
}

// Runs the event loop until `done` or five seconds have passed.
template <typename Done> bool eventsUntil(Done done) {
    static int argc = 1;
    static char name[] = "results_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv); // kept to the end of the process
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

TEST(TableRecordModel, ALongQueryShowsItsFirstRowsAtOnceAndAllOfThemWhenCounted) {
    eventsUntil([] { return true; }); // the application the count reports to
    testing::TableFixture fixture;
    const std::string file = fixture.pipeDatabase("counted.mdb", 5000);
    dao::Database db;
    db.open(file);
    constexpr int kFirst = TableRecordModel::kFirstRows;
    struct Case {
        const char* what;
        const char* sql;
        const char* sort;
        int total;
        bool later; // counted in the background
    };
    const Case cases[] = {
        {"a filter of most rows", "SELECT * FROM [Участок теплопровода] WHERE [kod1] <> 17 OR [kod1] IS NULL", "",
         4999, true},
        {"the whole table", "SELECT * FROM [Участок теплопровода]", "", 5000, true},
        {"fewer rows than the first ones", "SELECT * FROM [Участок теплопровода] WHERE [kod1] <= 100", "", 100,
         false},
        {"one more than the first ones", "SELECT * FROM [Участок теплопровода] WHERE [kod1] <= 257", "", 257,
         true},
        {"sorted: counted at open", "SELECT * FROM [Участок теплопровода]", "[dlina] DESC", 5000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TableRecordModel rows;
        rows.setCountInBackground(dao::OpenOptions{false, true, ""});
        int insertedFirst = -1, insertedLast = -1, inserts = 0;
        QObject::connect(&rows, &QAbstractItemModel::rowsInserted, [&](const QModelIndex&, int first, int last) {
            insertedFirst = first;
            insertedLast = last;
            ++inserts;
        });
        rows.open(db, c.sql, c.sort);
        const bool sorted = *c.sort != 0;
        if (c.later) {
            EXPECT_TRUE(rows.isCounting());
            ASSERT_EQ(rows.rowCount(), kFirst);
            // The last of the first rows, read before the count comes.
            EXPECT_EQ(rows.data(rows.index(kFirst - 1, 3)).toInt(), kFirst + (c.total == 4999 ? 1 : 0));
            ASSERT_TRUE(eventsUntil([&] { return !rows.isCounting(); }));
            EXPECT_EQ(inserts, 1);
            EXPECT_EQ(insertedFirst, kFirst);
            EXPECT_EQ(insertedLast, c.total - 1);
        } else {
            EXPECT_FALSE(rows.isCounting());
        }
        ASSERT_EQ(rows.rowCount(), c.total);
        // The rows on both sides of the first ones' end, and the last one.
        for (int row : {kFirst - 1, kFirst, c.total - 1}) {
            if (row >= c.total)
                continue;
            const int kod1 = sorted ? 5000 - row : (c.total == 4999 && row >= 16 ? row + 2 : row + 1);
            EXPECT_EQ(rows.data(rows.index(row, 3)).toInt(), kod1) << row;
        }
    }

    // A count that comes after the model has opened another query is dropped.
    TableRecordModel rows;
    rows.setCountInBackground(dao::OpenOptions{false, true, ""});
    rows.open(db, "SELECT * FROM [Участок теплопровода]", "");
    ASSERT_TRUE(rows.isCounting());
    rows.open(db, "SELECT * FROM [Участок теплопровода] WHERE [kod1] <= 100", "");
    EXPECT_FALSE(rows.isCounting());
    QElapsedTimer settle;
    settle.start();
    eventsUntil([&] { return settle.elapsed() > 500; });
    EXPECT_EQ(rows.rowCount(), 100);
}

TEST(TableRecordModel, CellTextsAreQtsDecodingAndStayWholeWhenTheirBlockGoes) {
    testing::TableFixture fixture;
    const std::string file = fixture.path("texts.mdb");
    dao::Database::createDatabase(file);
    dao::Database db;
    db.open(file);
    db.execute("CREATE TABLE [t] ([nomer] COUNTER, [x] TEXT(40), [d] DOUBLE)");
    // ASCII, two-, three- and four-byte sequences, bytes that are no UTF-8
    // (a lone lead at the end, an overlong form, a stray continuation, 0xff),
    // an empty text and Null (nullptr).
    const std::vector<const char*> texts = {
        "abc",  "Узел 1", "€ 5",   "a😀b",       "Ж\xd0", "\xc0\x80x", "\x80Я",
        "\xff", "",       nullptr, "Теплосеть", " ",     "ΣΩ",        "ä",
    };
    constexpr int kRows = 200; // a few blocks
    db.beginTrans();
    for (int row = 0; row < kRows; ++row) {
        const char* text = texts[static_cast<std::size_t>(row) % texts.size()];
        db.execute("INSERT INTO [t] ([x], [d]) VALUES (?, ?)",
                   {text ? dao::Variant(std::string(text)) : dao::Variant::null(), dao::Variant(row / 7.0)});
    }
    db.commitTrans();
    // What each cell shows, from Qt's decoding and the C library's "%.15g".
    const QString empty = QString::fromStdString(std::string());
    auto expectedText = [&](int row) {
        const char* text = texts[static_cast<std::size_t>(row) % texts.size()];
        return text ? QString::fromUtf8(text) : empty;
    };
    auto expectedNumber = [](int row) {
        char printed[64];
        std::snprintf(printed, sizeof printed, "%.15g", row / 7.0);
        return QString::fromLatin1(printed);
    };
    auto rows = std::make_unique<TableRecordModel>();
    rows->open(db, "SELECT * FROM [t]", "");
    ASSERT_EQ(rows->rowCount(), kRows);
    for (int row = 0; row < kRows; ++row) {
        SCOPED_TRACE(row);
        const QString shown = rows->data(rows->index(row, 1)).toString();
        EXPECT_EQ(shown, expectedText(row));
        EXPECT_EQ(shown.isNull(), expectedText(row).isNull());
        EXPECT_EQ(rows->data(rows->index(row, 1), Qt::EditRole).toString(), expectedText(row));
        EXPECT_EQ(rows->data(rows->index(row, 2)).toString(), expectedNumber(row));
    }
    // Texts taken from the model: each ends with a 0 as Qt's own do; one
    // changed leaves its neighbours as they were.
    const QString first = rows->data(rows->index(1, 1)).toString();
    EXPECT_EQ(first.utf16()[first.size()], u'\0');
    QString changed = rows->data(rows->index(0, 1)).toString();
    changed.append(QStringLiteral("++"));
    EXPECT_EQ(changed, "abc++");
    EXPECT_EQ(rows->data(rows->index(1, 1)).toString(), expectedText(1));
    // They outlive the model's blocks: kept, the model gone and others
    // built after it, they still read the same and take a change.
    std::vector<QString> kept;
    for (int row = 0; row < kRows; ++row)
        kept.push_back(rows->data(rows->index(row, 1)).toString());
    rows.reset();
    TableRecordModel other;
    other.open(db, "SELECT * FROM [t]", "[d] DESC");
    for (int row = 0; row < kRows; ++row)
        other.data(other.index(row, 1)).toString();
    for (int row = 0; row < kRows; ++row)
        EXPECT_EQ(kept[static_cast<std::size_t>(row)], expectedText(row)) << row;
    kept[11].append(QStringLiteral("!"));
    EXPECT_EQ(kept[11], " !");
    EXPECT_EQ(kept[12], "ΣΩ");
}

TEST(TableRecordModel, CellsShowNumbersAsTheirStoredTextDoes) {
    struct Case {
        dao::Variant value;
        const char* text;
    };
    // "%.15g" for a Double, "%.7g" for a Single, worked out by hand.
    const std::vector<Case> cases = {
        {dao::Variant(0.1 + 0.2), "0.3"},
        {dao::Variant(2.0 / 3.0), "0.666666666666667"},
        {dao::Variant(1e-5), "1e-05"},
        {dao::Variant(0.0001), "0.0001"},
        {dao::Variant(0.00001234), "1.234e-05"},
        {dao::Variant(1234567.0), "1234567"},
        {dao::Variant(999999999999999.0), "999999999999999"},
        {dao::Variant(1e15), "1e+15"},
        {dao::Variant(123456789012345678.0), "1.23456789012346e+17"},
        {dao::Variant(-2.5), "-2.5"},
        {dao::Variant(-0.0), "-0"},
        {dao::Variant(0.0), "0"},
        {dao::Variant(-123.0), "-123"},
        // A tie at the sixteenth digit goes to the even digit, as printf rounds.
        {dao::Variant(123456789012344.5), "123456789012344"},
        {dao::Variant(123456789012345.5), "123456789012346"},
        // 9.99999999999999822... rounds up into the next power of ten.
        {dao::Variant(std::nextafter(10.0, 0.0)), "10"},
        // 99999999999999.984375 (the double nearest 99999999999999.99).
        {dao::Variant(99999999999999.99), "100000000000000"},
        {dao::Variant(-0.1 - 0.7), "-0.8"},
        {dao::Variant(1234.5678), "1234.5678"},
        {dao::Variant(0.000123456789012345678), "0.000123456789012346"},
        // 9.99999999999999912e-06 rounds up to the first power written with an exponent.
        {dao::Variant(std::nextafter(1e-5, 0.0)), "1e-05"},
        {dao::Variant(999999999999999.9), "1e+15"},
        {dao::Variant(9999999.0f), "9999999"},
        {dao::Variant(1e7f), "1e+07"},
        {dao::Variant(16777216.0f), "1.677722e+07"},
        {dao::Variant(std::numeric_limits<double>::infinity()), "inf"},
        {dao::Variant(std::numeric_limits<double>::quiet_NaN()), "nan"},
        {dao::Variant(0.1f), "0.1"},
        {dao::Variant(3.14159265f), "3.141593"},
        {dao::Variant(static_cast<std::int32_t>(-42)), "-42"},
        {dao::Variant(true), "-1"},
        {dao::Variant::shortValue(7), "7"},
        {dao::Variant::currency(125000), "12.5"},
        {dao::Variant("Участок 5"), "Участок 5"},
        {dao::Variant::null(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TableRecordModel::cellText(c.value), QString::fromUtf8(c.text));
        EXPECT_EQ(TableRecordModel::cellText(c.value).toStdString(), c.value.toText());
    }
    // Doubles of every kind against the C library's "%.15g": any bit
    // pattern, and short decimals over a wide span of magnitudes.
    std::mt19937_64 random(11);
    int differ = 0;
    for (int i = 0; i < 40000; ++i) {
        double number = 0;
        if (i % 2) {
            const std::uint64_t bits = random();
            std::memcpy(&number, &bits, sizeof number);
            if (!std::isfinite(number))
                continue;
        } else {
            const double digits = static_cast<double>(random() % 100000000);
            number = digits / std::pow(10.0, static_cast<int>(random() % 24)) *
                     std::pow(10.0, static_cast<int>(random() % 12)) * (i % 4 ? 1 : -1);
        }
        expectPrintfText(number, differ);
    }
    EXPECT_EQ(differ, 0);
    // Every bit of the mantissa in use, over the magnitudes written without
    // an exponent, and halves of 16-digit whole numbers (ties at the last digit).
    for (int i = 0; i < 40000; ++i) {
        const std::uint64_t mantissa = (random() >> 11) | (1ULL << 52);
        double number = std::ldexp(static_cast<double>(mantissa), static_cast<int>(random() % 104) - 69);
        if (i % 8 == 0)
            number = static_cast<double>(100000000000000LL +
                                         static_cast<long long>(random() % 800000000000000LL)) +
                     0.5;
        if (i % 2)
            number = -number;
        expectPrintfText(number, differ);
    }
    EXPECT_EQ(differ, 0);
}

TEST(TableRecordModel, CellsOfEveryTypeShowTheTextOfTheirValue) {
    testing::TableFixture fixture;
    const std::string file = fixture.path("types.mdb");
    dao::Database::createDatabase(file);
    dao::Database db;
    db.open(file);
    db.execute("CREATE TABLE [t] ([nomer] COUNTER, [d] DOUBLE, [s] SINGLE, [l] LONG, [b] BIT, [c] CURRENCY, "
               "[dt] DATETIME, [x] TEXT(20))");
    db.execute("INSERT INTO [t] ([d], [s], [l], [b], [c], [dt], [x]) VALUES (?, ?, ?, ?, ?, ?, ?)",
               {dao::Variant(2.0 / 3.0), dao::Variant(0.1f), dao::Variant(static_cast<std::int32_t>(-7)),
                dao::Variant(true), dao::Variant::currency(125000), dao::Variant::date(45000.5),
                dao::Variant("Узел 1")});
    db.execute("INSERT INTO [t] ([d]) VALUES (?)", {dao::Variant(1e20)});
    TableRecordModel rows;
    rows.open(db, "SELECT * FROM [t]", "");
    ASSERT_EQ(rows.rowCount(), 2);
    // Worked out by hand: "%.15g" of 2/3, "%.7g" of the single 0.1, Bool as
    // -1, 12.5 currency, day 45000.5 = 2023-03-15 noon; Null as empty text.
    const std::vector<std::vector<QString>> expected = {
        {"1", "0.666666666666667", "0.1", "-7", "-1", "12.5", "2023-03-15 12:00:00", "Узел 1"},
        {"2", "1e+20", "", "", "", "", "", ""},
    };
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 8; ++column) {
            SCOPED_TRACE(std::to_string(row) + ":" + std::to_string(column));
            EXPECT_EQ(rows.data(rows.index(row, column)).toString(), expected[row][column]);
            EXPECT_EQ(rows.data(rows.index(row, column), Qt::EditRole).toString(), expected[row][column]);
            EXPECT_EQ(rows.data(rows.index(row, column)).toString(),
                      TableRecordModel::cellText(rows.rowValue(row, column)));
        }
}

} // namespace
} // namespace pelta::results
