/*
 * Checks the workbook export from the cell writer up to the lists that ship with the program. The
 * sink tests drive CExcelAutomation directly: Open names the file, an array is created and filled,
 * WriteArray or FormatRange puts it on a sheet, and Release saves the book. The list tests cover
 * the text side, where a list names a template and pairs of query file and target position. The
 * fixture tests then run whole lists over a small network and read the saved book back through a
 * Python script, so the checks see what another reader sees. The last test compares the shipped
 * templates with the columns of their queries.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "dbaccess/dbfile.h"
#include "exchange/excelexport.h"
#include "exchange/excelsink.h"
#include "exchange/gui/workbookviewer.h"
#include "model/elementrecord.h"
#include "model/networkgraph.h"
#include "model/schememodel.h"
#include "model/sectionlink.h"
#include "model/tests/schemefixture.h"
#include "platform/dao/connection.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/databaseinternals.h"
#include "platform/dao/oledate.h"
#include "platform/dao/recordset.h"
#include "platform/dao/variant.h"
#include "testsupport/processrun.h"

namespace pelta::exchange {
namespace {

namespace stdfs = std::filesystem;
using model::testing::RecordingPrompter;
using model::testing::SchemeFixture;

// The workbook as openpyxl reads it.
QJsonObject probe(const std::string& path) {
    // A script that fails is reported here and the output is still parsed. Text that is not JSON
    // gives an empty object, so later lookups find empty cells and do not crash.
    const testing::ProcessResult r =
        testing::runProcess("/usr/bin/python3", {PELTA_SOURCE_DIR "/exchange/tests/xlsxprobe.py", path});
    EXPECT_EQ(r.exitStatus, 0) << r.output;
    return QJsonDocument::fromJson(QByteArray::fromStdString(r.output)).object();
}

// A missing sheet or cell gives an empty object at each step, so isEmpty() on the result means
// that the cell does not exist.
QJsonObject cellOf(const QJsonObject& book, const QString& sheet, const QString& cell) {
    return book["cells"].toObject()[sheet].toObject()[cell].toObject();
}

// The values of a sheet's cells as "A1=value" texts (numbers with %g), sorted.
QStringList valuesOf(const QJsonObject& book, const QString& sheet) {
    QStringList out;
    const QJsonObject cells = book["cells"].toObject()[sheet].toObject();
    for (auto it = cells.begin(); it != cells.end(); ++it) {
        const QJsonValue v = it.value().toObject()["value"];
        // Cells that carry only a format, such as a border, have a null value and are left out.
        if (v.isNull())
            continue;
        out << it.key() + "=" + (v.isDouble() ? QString::number(v.toDouble(), 'g', 10) : v.toString());
    }
    // The object's key order is not enough: the key A1 comes before A10, but the text "A1=" sorts
    // after "A10=" because '=' follows the digits. Expected lists go through the same sort.
    out.sort();
    return out;
}

QStringList sorted(QStringList list) {
    list.sort();
    return list;
}

// Creates the missing folders first, which files such as sub/middle.que rely on. The temporary
// stream is closed when the statement ends, so the file can be read at once.
void writeFile(const stdfs::path& path, const std::string& text) {
    stdfs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

TEST(ExcelSink, ColumnLetters) {
    // The letters count in base 26 without a zero digit: 26 is Z, 27 is AA, and 702 = 26 * 26 + 26
    // is ZZ, so 703 needs a third letter. Columns below 1 or beyond XFD give an empty name.
    const std::pair<int, const char*> cases[] = {{1, "A"},       {26, "Z"},   {27, "AA"},   {52, "AZ"},
                                                 {53, "BA"},     {702, "ZZ"}, {703, "AAA"}, {728, "AAZ"},
                                                 {16384, "XFD"}, {16385, ""}, {0, ""},      {-1, ""}};
    for (const auto& [column, name] : cases)
        EXPECT_EQ(excelColumnName(column), name) << column;
    // The arguments go row, column, row, column: row 18 and column 12 give L18. One row beyond the
    // sheet's limit of 1048576 gives an empty name in the next check.
    EXPECT_EQ(excelRangeName(1, 1, 18, 12), "A1:L18");
    EXPECT_EQ(excelRangeName(1, 1, 1048577, 1), "");
    EXPECT_EQ(excelDateText(dao::oleDateFromParts({2011, 3, 5})), "05.03.11");
}

TEST(ExcelSink, ValuesSheetsAndLastRowAsWritten) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("book.xlsx").toStdString();
    CExcelAutomation link;
    ASSERT_FALSE(link.usable());
    // The arguments are the rows and columns to skip and the sheet, counted from 1, with a
    // negative number for the active one. The result is 1 on success and 0 on refusal.
    EXPECT_EQ(link.WriteArray(0, 0, -1), 0); // unusable: nothing
    link.Open(path);
    ASSERT_TRUE(link.usable());

    // Nothing put since the start: an empty range, nothing written.
    link.CreateValueArray(3, 3);
    EXPECT_EQ(link.WriteArray(0, 0, -1), 1);
    // Writing an array without values succeeds but does not touch the sheet, so the sheet has no
    // cells yet.
    EXPECT_EQ(link.sheetCells(-1), nullptr);

    // Texts arrive as the same texts, numbers as numbers, a date as text.
    link.CreateValueArray(4, 3);
    const char* texts[] = {"12.5", "01-02", "125", "abc", ""};
    // Fills row by row, three to a row: indexes 0 to 2 go to A1, B1 and C1, then 3 to A2 and 4 to
    // B2. The last text is empty and leaves no value in the book.
    for (int i = 0; i < 5; ++i)
        link.SetCell(1 + i / 3, 1 + i % 3, texts[i]);
    link.SetCellNumber(2, 3, 7.25);
    link.SetCellVariant(3, 1, dao::Variant::date(dao::oleDateFromParts({2011, 3, 5})));
    link.SetCellVariant(3, 2, dao::Variant(std::int32_t{42}));
    link.SetCellVariant(3, 3, dao::Variant::null());
    EXPECT_EQ(link.lastRow(), 3);
    EXPECT_EQ(link.WriteArray(0, 0, -1), 1); // rows 1..3 of the active sheet
    EXPECT_EQ(link.WriteArray(4, 1, 2), 1);  // rows 5..7 from column B of the second sheet

    // A later array without values spans the earlier lastRow: its rows come out empty.
    link.CreateValueArray(1, 3);
    // The new array has only one row, yet lastRow still holds 3 from the array before. That is why
    // the next write clears three rows of the second sheet and not just one.
    EXPECT_EQ(link.lastRow(), 3);
    EXPECT_EQ(link.WriteArray(4, 1, 2), 1);
    // Sheet 0 does not exist; a range past column XFD is refused.
    EXPECT_EQ(link.WriteArray(0, 0, 0), 0);
    // The array is three columns wide, so skipping all but two columns of the sheet makes it end
    // one column too far.
    EXPECT_EQ(link.WriteArray(0, kExcelMaxColumns - 2, 1), 0);
    EXPECT_NE(link.lastError.find("XFD"), std::string::npos) << link.lastError;

    std::string opened;
    // Release hands the finished path to this callback; the lambda only notes it, so no program is
    // started.
    link.viewer = [&](const std::string& p) { opened = p; };
    ASSERT_TRUE(link.Release()) << link.lastError;
    EXPECT_EQ(opened, path);
    // After Release the link is spent, just as it was before Open.
    EXPECT_FALSE(link.usable());

    const QJsonObject book = probe(path);
    EXPECT_EQ(book["sheets"].toArray().size(), 2);
    EXPECT_EQ(book["active"].toInt(), 0);
    EXPECT_EQ(valuesOf(book, "Лист1"),
              sorted({"A1=12.5", "A2=abc", "A3=05.03.11", "B1=01-02", "B3=42", "C1=125", "C2=7.25"}));
    // Texts that look like numbers or dates must keep the string type, or a code such as 01-02
    // would be read as a date. The date itself is written as text too.
    for (const char* text : {"A1", "B1", "C1", "A2", "A3"})
        EXPECT_EQ(cellOf(book, "Лист1", text)["type"].toString(), "s") << text;
    EXPECT_EQ(cellOf(book, "Лист1", "C2")["type"].toString(), "n");
    EXPECT_EQ(cellOf(book, "Лист1", "B3")["type"].toString(), "n");
    EXPECT_EQ(valuesOf(book, "Лист2"), QStringList{}); // written, then emptied by the empty array
}

TEST(ExcelSink, FormatRangeHeadingAndBorders) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("table.xlsx").toStdString();
    CExcelAutomation link;
    link.Open(path);
    link.CreateValueArray(3, 2);
    link.SetCell(1, 1, "Узел");
    link.SetCell(1, 2, "Напор, м");
    link.SetCell(2, 1, "A");
    link.SetCellNumber(2, 2, 41.5);
    link.SetCell(3, 1, "B");
    // There is no WriteArray here: FormatRange puts the values on the sheet itself and then
    // formats the first row as a heading and the whole range with borders.
    ASSERT_EQ(link.FormatRange(), 1);
    ASSERT_TRUE(link.Release()) << link.lastError;
    const QJsonObject book = probe(path);
    const QJsonObject heading = cellOf(book, "Лист1", "B1");
    EXPECT_EQ(heading["value"].toString(), "Напор, м");
    EXPECT_TRUE(heading["centred"].toBool());
    EXPECT_TRUE(heading["wrapped"].toBool());
    EXPECT_TRUE(heading["bordered"].toBool());
    EXPECT_EQ(heading["height"].toDouble(), 80.0);
    EXPECT_TRUE(cellOf(book, "Лист1", "B3")["bordered"].toBool()); // empty, still bordered
    EXPECT_FALSE(cellOf(book, "Лист1", "A2")["centred"].toBool());
    EXPECT_EQ(cellOf(book, "Лист1", "B2")["value"].toDouble(), 41.5);
}

TEST(ExcelSink, ClipboardLandsAtA1WhateverRowAndColumn) {
    // QGuiApplication keeps a reference to argc and uses argv, so both are declared before it and
    // live longer.
    int argc = 1;
    char name[] = "excelclipboard";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    const std::string path = dir.filePath("pasted.xlsx").toStdString();
    QGuiApplication::clipboard()->setText("Скопировано");
    CExcelAutomation link;
    link.Open(path);
    // Row 7 and column 5 are passed only to show that they are ignored: the text is expected in A1
    // of the second sheet.
    ASSERT_EQ(pasteClipboard(link, 7, 5, 2), 1);
    QImage image(8, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    QGuiApplication::clipboard()->setImage(image);
    // A negative sheet means the active one, so the picture belongs on Лист1 and the text on
    // Лист2.
    ASSERT_EQ(pasteClipboard(link, 3, 3, -1), 1);
    ASSERT_TRUE(link.Release()) << link.lastError;
    const QJsonObject book = probe(path);
    EXPECT_EQ(valuesOf(book, "Лист2"), QStringList{"A1=Скопировано"});
    EXPECT_EQ(book["images"].toObject()["Лист1"].toInt(), 1);
    EXPECT_EQ(book["images"].toObject()["Лист2"].toInt(), 0);
}

TEST(ExcelSink, NothingWrittenWritesNoFile) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("none.xlsx").toStdString();
    CExcelAutomation link;
    link.Open(path);
    link.CreateValueArray(2, 2);
    link.WriteArray(0, 0, -1);
    // With no value on any sheet there is nothing to save: Release answers false and the path
    // stays free.
    EXPECT_FALSE(link.Release());
    EXPECT_FALSE(stdfs::exists(path));
}

// A file system of 96 KB of its own, where the test may mount one (as root).
class SmallDisk {
public:
    // Root is checked first, so the mount is not even tried for other users. A refused mount is no
    // error here; the test asks mounted() and skips itself.
    explicit SmallDisk(const stdfs::path& at) : at_(at) {
        stdfs::create_directories(at);
        mounted_ = ::geteuid() == 0 && ::mount("tmpfs", at.c_str(), "tmpfs", 0, "size=96k") == 0;
    }
    ~SmallDisk() {
        // Only a mount made by this object is taken down again.
        if (mounted_)
            ::umount(at_.c_str());
    }
    bool mounted() const { return mounted_; }

private:
    stdfs::path at_;
    bool mounted_ = false;
};

// A workbook that does not fit on its disk is not written, says that the
// disk is full (it used to say "Unknown error"), and leaves no file behind,
// with and without a template.
TEST(ExcelSink, AFullDiskSaysSoAndLeavesNoFile) {
    QTemporaryDir dir;
    const stdfs::path disk = stdfs::path(dir.path().toStdString()) / "disk";
    // Declared after the temporary folder and so destroyed before it: the disk is unmounted before
    // the folder that holds it is removed.
    const SmallDisk small(disk);
    if (!small.mounted())
        GTEST_SKIP() << "no file system of its own can be mounted here";
    const std::string templatePath = dir.filePath("t.xlsx").toStdString();
    {
        // Any workbook serves as a template: one written beside, off the small disk.
        CExcelAutomation link;
        link.Open(templatePath);
        link.CreateValueArray(1, 1);
        link.SetCell(1, 1, "x");
        ASSERT_EQ(link.WriteArray(0, 0, 1), 1);
        ASSERT_TRUE(link.Release()) << link.lastError;
    }
    for (const bool fromTemplate : {false, true}) {
        SCOPED_TRACE(fromTemplate ? "from a template" : "a new workbook");
        const std::string out = (disk / "big.xlsx").string();
        CExcelAutomation link;
        // An empty template path means a new workbook; both ways of saving have to fail cleanly.
        link.Open(out, fromTemplate ? templatePath : std::string());
        // Texts that do not compress: far more than the disk holds.
        constexpr int kRows = 3000, kColumns = 10;
        link.CreateValueArray(kRows, kColumns);
        std::uint64_t seed = 12345;
        for (int r = 1; r <= kRows; ++r)
            for (int c = 1; c <= kColumns; ++c) {
                std::string text;
                for (int k = 0; k < 12; ++k) {
                    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
                    // The top five bits give 0 to 31, folded onto 26 letters. 3000 * 10 * 12 =
                    // 360000 letters carry more than four bits each, so even perfect packing needs
                    // over 180000 bytes against the 96 KB of the disk.
                    text.push_back(static_cast<char>('a' + (seed >> 59) % 26));
                }
                link.SetCell(r, c, text);
            }
        // The disk may fill up while the rows are written or only when the book is saved, so a
        // failure at either step counts, and lastError has to explain it in both cases.
        const bool written = link.WriteArray(0, 0, 1) == 1 && link.Release();
        EXPECT_FALSE(written);
        EXPECT_NE(link.lastError.find("Нет места на диске"), std::string::npos) << link.lastError;
        EXPECT_EQ(link.lastError.find("Unknown error"), std::string::npos) << link.lastError;
        // The whole folder is checked and not just the target name, so a temporary file left
        // behind would fail the test as well.
        EXPECT_TRUE(stdfs::is_empty(disk)) << "a file was left on the full disk";
    }
}

// ------------------------------------------------------------------ lists and queries

TEST(ExcelList, PairsAndNumberLines) {
    // A list is the template's name on the first line, then pairs of lines: a query file and the
    // row offset with an optional sheet. A pair without a sheet gets -1, the active one.
    struct Case {
        const char* what;
        const char* text;
        std::vector<ExcelListEntry> entries;
    };
    const Case cases[] = {
        {"active sheet and second sheet",
         "T.xlsx\nq1.que\n3\nq2.que\n3 2\n",
         {{"q1.que", 3, -1}, {"q2.que", 3, 2}}},
        {"last number line without a line feed counts", "T.xlsx\r\nq1.que\r\n5 1", {{"q1.que", 5, 1}}},
        {"a query line without its number line is dropped",
         "T.xlsx\nq1.que\n3\nq2.que\n",
         {{"q1.que", 3, -1}}},
        {"an unreadable number gives row 0", "T.xlsx\nq1.que\nx\n", {{"q1.que", 0, -1}}},
        {"template only", "T.xlsx\n", {}},
    };
    for (const Case& c : cases) {
        // The parser works on text alone; the template and the query files named here need not
        // exist.
        const ExcelList list = parseExcelList(c.text);
        EXPECT_EQ(list.templateName, "T.xlsx") << c.what;
        EXPECT_EQ(list.entries, c.entries) << c.what;
    }
}

TEST(ExcelList, QueryFilesIncludesAndTheirLimits) {
    QTemporaryDir dir;
    const stdfs::path folder = dir.path().toStdString();
    const std::string longLine = "SELECT " + std::string(290, 'x') + "1";
    // A comment after // is cut from the first line only. Later lines lose their leading blanks
    // and keep the rest, and each line ends in a blank instead of a line feed.
    writeFile(folder / "cut.que", "SELECT a // the rest: comment\n   FROM t // kept after the first line\n");
    // A line that starts with # and is not an include ends the query, unless it is the first line;
    // FROM t is therefore never read.
    writeFile(folder / "hash.que", "#first line kept\n#x ends\nFROM t\n");
    writeFile(folder / "outer.que", "SELECT a,\n #include sub/middle.que\nFROM t");
    // The path of an include counts from the file that holds it: inner.que is looked for in sub,
    // beside middle.que, and not in the folder of outer.que.
    writeFile(folder / "sub/middle.que", "b,\n#include inner.que\n");
    writeFile(folder / "sub/inner.que", "c");
    // A file that includes itself, directly or through another, must be refused with the chain of
    // names; otherwise reading would not end.
    writeFile(folder / "self.que", "SELECT 1\n#include self.que\n");
    writeFile(folder / "ring1.que", "SELECT 1\n#include ring2.que\n");
    writeFile(folder / "ring2.que", "x\n#include ring1.que\n");
    writeFile(folder / "long.que", longLine + "\n");
    // Files 0 to kMaxIncludeDepth + 1 each include the next one, which makes a chain two includes
    // longer than the limit.
    for (int i = 0; i <= kMaxIncludeDepth + 1; ++i)
        writeFile(folder / ("deep" + std::to_string(i) + ".que"),
                  "d\n#include deep" + std::to_string(i + 1) + ".que\n");
    // The chain ends in a real file, so the error of deep0.que can come only from the depth and
    // not from a missing include.
    writeFile(folder / ("deep" + std::to_string(kMaxIncludeDepth + 2) + ".que"), "end");

    struct Case {
        const char* file;
        const char* text;
        const char* error; // part of the message; empty: none
    };
    const Case cases[] = {
        {"cut.que", "SELECT a  FROM t // kept after the first line ", ""},
        {"hash.que", "#first line kept ", ""},
        {"outer.que", "SELECT a, b, c FROM t ", ""},
        {"self.que", "", "включает сам себя: self.que → self.que"},
        {"ring1.que", "", "ring1.que → ring2.que → ring1.que"},
        {"deep0.que", "", "вложение"},
        {"missing.que", "", "не открывается"},
    };
    for (const Case& c : cases) {
        std::string error;
        // On an error the text is empty, so a caller cannot run half a query by mistake.
        EXPECT_EQ(readExportList(folder, c.file, &error), c.text) << c.file;
        if (*c.error)
            EXPECT_NE(error.find(c.error), std::string::npos) << c.file << ": " << error;
        else
            EXPECT_EQ(error, "") << c.file;
    }
    // 298 characters come back uncut, followed by the blank that ends each line.
    EXPECT_EQ(readExportList(folder, "long.que"), longLine + " ");
}

// ------------------------------------------------------------------ exports on a network

// A network A–B–C–D with a consumer E whose inner scheme holds node E1, a
// list of three blocks and a folder for the workbooks.
class ExcelExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        f.exec("UPDATE [Система теплоснабжения] SET name_sys = 'Северная'");
        for (const char* uzel : {"A", "B", "C", "D"})
            f.addNode("Узел", "1", uzel, " ", 1000, 1000);
        // The last two arguments put E1 inside consumer E. Such a row passes only while that
        // consumer's inner scheme is open.
        f.addNode("Узел", "1", "E1", " ", 1000, 1000, "1", "E");
        f.addElement("Участок теплопровода", "1", "A", " ", "B", " ", {}, 10.0, 100.0);
        f.addElement("Участок теплопровода", "1", "B", " ", "C", " ", {}, 20.0, 80.0);
        f.addElement("Участок теплопровода", "1", "C", " ", "D", " ", {}, 30.0, 50.0);
        model.schemeDb = &f.cursor();
        model.prompter = &prompter;
        // The export filters rows against this loaded graph, so the rows must be in the database
        // before this call and a failed load stops the test.
        ASSERT_TRUE(model.LoadNetwork(nullptr));
        folder = stdfs::path(dir.path().toStdString()) / "Excel";
        out = stdfs::path(dir.path().toStdString()) / "out";
        writeFile(folder / "nodes.que",
                  "SELECT kod, uzel, pr, x, kod_p, uzel_p, pr_p FROM [Узел] ORDER BY uzel");
        writeFile(
            folder / "pipes.que",
            "SELECT kod1, uzel1, pr1, kod2, uzel2, pr2, dlina FROM [Участок теплопровода] ORDER BY uzel1");
        writeFile(folder / "plain.que", "SELECT name_sys AS [Имя] FROM [Система теплоснабжения]");
        // The empty first line means no template. Each following pair is a query file and its
        // position: "3" puts the column names in row 3 of the active sheet and the values below
        // them, and "3 2" does the same on sheet 2.
        writeFile(folder / "list.lst", "\nnodes.que\n3\npipes.que\n3 2\nplain.que\n10 2\n");
        options.outputFolder = out;
        // A fixed stamp makes the output's file name predictable.
        options.stamp = "stamp";
    }
    // Writes the selection into the database first, because queries may join it as the table VYD,
    // and does so on each run, since tests change the selection between runs.
    ExcelExportResult run(const std::string& list = "list.lst") {
        std::string error;
        EXPECT_TRUE(writeSelectedNodesTable(*f.cursor().GetDatabase(), *model.graph, error)) << error;
        return runExcelExport(model, folder, list, options);
    }
    // The node must exist, as the result of the search is used without a check.
    void select(const char* uzel) { model.graph->FindNode(model::makeNodeKey("1", uzel, " "))->selected = 1; }

    // Declared before the model, which holds pointers to the fixture's cursor and to the prompter,
    // so both outlive it.
    SchemeFixture f;
    RecordingPrompter prompter;
    model::CSchemeModel model;
    QTemporaryDir dir;
    stdfs::path folder, out;
    ExcelExportOptions options;
};

TEST_F(ExcelExportTest, WholeNetworkBlocksHeadingsAndSheets) {
    const ExcelExportResult result = run();
    ASSERT_TRUE(result.written) << result.message;
    EXPECT_EQ(stdfs::path(result.outputPath).filename(), "Экспорт stamp.xlsx");
    const QJsonObject book = probe(result.outputPath);
    // "3": the active sheet from row 4 (names in row 3); kod_p, uzel_p, pr_p
    // at the end are not exported; E1 inside the consumer is left out.
    QStringList expected{"A1=Система теплоснабжения : Северная", "A3=kod", "B3=uzel", "C3=pr", "D3=x"};
    // Row 4 holds node A, row 5 node B and so on up to D in row 7: the letter is 'A' + row - 4.
    // The single blank in column C is the value of pr, a real text and not an empty cell.
    for (int row = 4; row <= 7; ++row)
        expected << QString("A%1=1").arg(row) << QString("B%1=%2").arg(row).arg(QChar('A' + row - 4))
                 << QString("C%1= ").arg(row) << QString("D%1=1000").arg(row);
    expected.sort();
    EXPECT_EQ(valuesOf(book, "Лист1"), expected);
    EXPECT_EQ(cellOf(book, "Лист1", "D4")["type"].toString(), "n");
    // The node code looks like a number but comes from a text column and must stay text.
    EXPECT_EQ(cellOf(book, "Лист1", "A4")["type"].toString(), "s");
    // "3 2" and "10 2": the second sheet.
    const QStringList second = valuesOf(book, "Лист2");
    EXPECT_TRUE(second.contains("A1=Система теплоснабжения : Северная"));
    EXPECT_TRUE(second.contains("B4=A"));
    // Offset 3 puts the first pipe in row 4, so row 6 holds the third, C–D, with its length of 30.
    EXPECT_TRUE(second.contains("G6=30"));
    EXPECT_TRUE(second.contains("A11=Северная"));
    // Four nodes, three pipes and one system name; headings and column names are not counted.
    EXPECT_EQ(result.rowsWritten, 4 + 3 + 1);
}

TEST_F(ExcelExportTest, SelectedNodesWithoutLinksAndTheInnerScheme) {
    // With any selection the export narrows to it: nodes and links are filtered each by their own
    // flag, so two selected end nodes do not bring the pipe between them.
    select("B");
    select("C");
    ExcelExportResult result = run();
    ASSERT_TRUE(result.written) << result.message;
    QJsonObject book = probe(result.outputPath);
    const QStringList first = valuesOf(book, "Лист1");
    EXPECT_TRUE(first.contains("B4=B"));
    EXPECT_TRUE(first.contains("B5=C"));
    EXPECT_FALSE(first.contains("B6=D"));
    // No link selected: no pipe rows; the row without node reference stays.
    EXPECT_EQ(valuesOf(book, "Лист2"),
              sorted({"A1=Система теплоснабжения : Северная", "A10=Имя", "A11=Северная"}));

    // A selected link brings its pipe row.
    model::CNetworkGraph::findLink(model.graph->FindNode(model::makeNodeKey("1", "B", " ")),
                                   model.graph->FindNode(model::makeNodeKey("1", "C", " ")))
        .link->selected = 1;
    result = run();
    ASSERT_TRUE(result.written) << result.message;
    EXPECT_TRUE(valuesOf(probe(result.outputPath), "Лист2").contains("B4=B"));

    // With the consumer's inner scheme open only its rows pass.
    for (auto& [key, node] : model.graph->nodes())
        node.selected = 0;
    // A local record with the right key is enough to stand for the open consumer, as rows are
    // matched by the key.
    model::ElementRecord consumer(model::makeNodeKey("1", "E", " "));
    model.currentSubnet = &consumer;
    result = run();
    // The model outlives the local consumer, so the pointer is cleared before the record goes
    // away.
    model.currentSubnet = nullptr;
    ASSERT_TRUE(result.written) << result.message;
    book = probe(result.outputPath);
    EXPECT_TRUE(valuesOf(book, "Лист1").contains("B4=E1"));
    EXPECT_FALSE(valuesOf(book, "Лист1").contains("B5=A"));
}

TEST_F(ExcelExportTest, VydHoldsTheSelectionAndAReadOnlySchemeExports) {
    select("D");
    writeFile(folder / "vyd.que",
              "SELECT T.uzel FROM [Узел] T, VYD WHERE T.kod = VYD.kod AND T.uzel = VYD.uzel");
    writeFile(folder / "vyd.lst", "\nvyd.que\n1\n");
    const std::string before = f.dump();
    // The fixture lets go of the file, so that the read-only connection below is the only one
    // open.
    f.close();
    dao::Database readOnly;
    readOnly.open(f.path(), dao::OpenOptions{false, true, {}});
    dbaccess::CDbFile cursor(readOnly);
    model.schemeDb = &cursor;
    std::string error;
    // Called directly and not through run(), which would use the fixture's database, closed at
    // this point.
    ASSERT_TRUE(writeSelectedNodesTable(readOnly, *model.graph, error)) << error;
    const ExcelExportResult result = runExcelExport(model, folder, "vyd.lst", options);
    ASSERT_TRUE(result.written) << result.message;
    // Offset 1 puts the column name in row 1 and the only joined row, the selected D, in row 2.
    EXPECT_TRUE(valuesOf(probe(result.outputPath), "Лист1").contains("A2=D"));
    readOnly.close();
    f.reopen();
    // Neither the selection table nor the export may leave a trace in the scheme file.
    EXPECT_EQ(f.dump(), before);
}

TEST_F(ExcelExportTest, BadListsExportNothingAndSayWhyOnce) {
    writeFile(folder / "missing.lst", "\nnone1.que\n1\nnone2.que\n1\n");
    writeFile(folder / "writes.que", "DELETE FROM [Узел]");
    // The first query of this list is good. The list must still be refused as a whole, so no book
    // with half of its blocks appears.
    writeFile(folder / "writes.lst", "\nnodes.que\n3\nwrites.que\n1\n");
    writeFile(folder / "two.que", "SELECT 1; DELETE FROM [Узел]");
    writeFile(folder / "two.lst", "\ntwo.que\n1\n");
    writeFile(folder / "into.que", "SELECT * INTO [Копия] FROM [Узел]");
    writeFile(folder / "into.lst", "\ninto.que\n1\n");
    writeFile(folder / "fails.que", "SELECT * FROM [Нет такой]");
    writeFile(folder / "fails.lst", "\nfails.que\n1\n");
    writeFile(folder / "loop.que", "SELECT 1\n#include loop.que\n");
    writeFile(folder / "loop.lst", "\nloop.que\n1\n");
    writeFile(folder / "notemplate.lst", "T.xlsx\nnodes.que\n3\n");
    const std::string before = f.dump();
    // Each pair is a list and a part of the message it has to give, enough to tell the reasons
    // apart without fixing the full wording.
    const std::pair<const char*, const char*> cases[] = {
        {"missing.lst", "none2.que"},
        {"writes.lst", "SELECT"},
        {"two.lst", "после конца инструкции"},
        {"into.lst", "изменяет"},
        {"fails.lst", "Нет такой"},
        {"loop.lst", "сам себя"},
        {"absent.lst", "не открывается"},
        {"notemplate.lst", "Файл шаблона T.xlsx не найден"},
    };
    for (const auto& [list, why] : cases) {
        const ExcelExportResult result = run(list);
        EXPECT_FALSE(result.written) << list;
        EXPECT_NE(result.message.find(why), std::string::npos) << list << ": " << result.message;
    }
    const ExcelExportResult missing = run("missing.lst");
    // Both missing files are named in the one message; the table above checks only the second.
    EXPECT_NE(missing.message.find("none1.que"), std::string::npos) << missing.message;
    // The output folder may be absent or present but empty, since a refused list need not create
    // it.
    EXPECT_FALSE(stdfs::exists(out) && !stdfs::is_empty(out));
    // The DELETE and SELECT INTO texts have to be turned down before they run, and the unchanged
    // dump proves that they were.
    EXPECT_EQ(f.dump(), before);
}

TEST_F(ExcelExportTest, AQueryFileMayNameATableWhoseNameHoldsBlanks) {
    f.exec("CREATE TABLE [POT_ЧАСОВЫЕ ТЕПЛОВЫЕ ПОТЕРИ] (month LONG, q DOUBLE)");
    f.exec("INSERT INTO [POT_ЧАСОВЫЕ ТЕПЛОВЫЕ ПОТЕРИ] VALUES (1, 2.5)");
    // The file holds a bare table name and no SELECT. If a table of that name exists it is
    // exported whole, blanks in the name included; if not, the text is judged as a query and
    // refused.
    writeFile(folder / "named.que", "POT_ЧАСОВЫЕ ТЕПЛОВЫЕ ПОТЕРИ");
    writeFile(folder / "named.lst", "\nnamed.que\n3\n");
    writeFile(folder / "notable.que", "POT_НЕТ ТАКОЙ ТАБЛИЦЫ");
    writeFile(folder / "notable.lst", "\nnotable.que\n3\n");
    const ExcelExportResult result = run("named.lst");
    ASSERT_TRUE(result.written) << result.message;
    const QStringList values = valuesOf(probe(result.outputPath), "Лист1");
    EXPECT_TRUE(values.contains("A3=month") && values.contains("B4=2.5")) << values.join("|").toStdString();
    const ExcelExportResult refused = run("notable.lst");
    EXPECT_FALSE(refused.written);
    EXPECT_NE(refused.message.find("должен начинаться с SELECT"), std::string::npos) << refused.message;
}

TEST_F(ExcelExportTest, ATemplateInTheFolderIsFilledAndKeepsItsHeadings) {
    // The template (made by openpyxl): "Данные" with A1 and A2 = 7, the
    // active sheet "Итоги" with a bordered header "Расход" in B3.
    const testing::ProcessResult made =
        testing::runProcess("/usr/bin/python3", {PELTA_SOURCE_DIR "/exchange/tests/xlsxmake.py",
                                                 (folder / "Шаблон.xlsx").string()});
    ASSERT_EQ(made.exitStatus, 0) << made.output;
    // The list spells the template in lower case while the file begins with a capital, so the
    // search ignores case for Cyrillic letters too. The output takes the list's spelling.
    writeFile(folder / "tpl.lst", "шаблон.xlsx\nnodes.que\n3\nplain.que\n10 1\n");
    const ExcelExportResult result = run("tpl.lst");
    ASSERT_TRUE(result.written) << result.message;
    EXPECT_EQ(stdfs::path(result.outputPath).filename(), "шаблон stamp.xlsx");
    const QJsonObject book = probe(result.outputPath);
    // "3": the template's active sheet from row 4; no column names over the
    // block, the template's header stays.
    const QJsonObject b3 = cellOf(book, "Итоги", "B3");
    // Without a template this cell would receive the column name uzel; here the template's own
    // caption has to survive.
    EXPECT_EQ(b3["value"].toString(), "Расход");
    EXPECT_TRUE(b3["bordered"].toBool());
    EXPECT_EQ(cellOf(book, "Итоги", "A1")["value"].toString(), "Система теплоснабжения : Северная");
    for (int row = 4; row <= 7; ++row) {
        EXPECT_EQ(cellOf(book, "Итоги", QString("B%1").arg(row))["value"].toString(), QChar('A' + row - 4));
        EXPECT_EQ(cellOf(book, "Итоги", QString("D%1").arg(row))["value"].toDouble(), 1000.0);
        EXPECT_EQ(cellOf(book, "Итоги", QString("D%1").arg(row))["type"].toString(), "n");
    }
    // Nothing may be written below the last of the four rows.
    EXPECT_TRUE(cellOf(book, "Итоги", "B8").isEmpty());
    // "10 1": the first sheet, its other cells kept.
    EXPECT_EQ(valuesOf(book, "Данные"),
              sorted({"A1=Система теплоснабжения : Северная", "A11=Северная", "A2=7"}));

    // A list naming a sheet the template lacks writes nothing.
    writeFile(folder / "bad.lst", "Шаблон.xlsx\nnodes.que\n3\nplain.que\n3 5\n");
    // A new stamp, so that the checks for a missing file cannot stumble over the book written
    // above.
    options.stamp = "bad";
    // The first block would fit the active sheet; only the second names a sheet that is not there,
    // and still no file may appear.
    const ExcelExportResult bad = run("bad.lst");
    EXPECT_FALSE(bad.written);
    EXPECT_NE(bad.message.find("нет листа 5"), std::string::npos) << bad.message;
    EXPECT_FALSE(stdfs::exists(out / "Шаблон bad.xlsx"));
    // A template that is no workbook: one message, nothing written.
    writeFile(folder / "Шаблон.xlsx", "не книга");
    const ExcelExportResult damaged = run("tpl.lst");
    EXPECT_FALSE(damaged.written);
    EXPECT_NE(damaged.message.find("не является книгой .xlsx"), std::string::npos) << damaged.message;
    EXPECT_FALSE(stdfs::exists(out / "шаблон bad.xlsx"));
}

TEST_F(ExcelExportTest, ListsThatYieldData) {
    // The query is valid and merely finds no row, so the outcome is no file and a plain message
    // instead of an error.
    writeFile(folder / "empty.que", "SELECT uzel FROM [Узел] WHERE uzel = 'нет'");
    writeFile(folder / "empty.lst", "\nempty.que\n1\n");
    // The answer is true only for a list that yields data: one without rows and one that cannot be
    // opened both give false.
    EXPECT_TRUE(runExcelExportFile(model, folder, "list.lst"));
    EXPECT_FALSE(runExcelExportFile(model, folder, "empty.lst"));
    EXPECT_FALSE(runExcelExportFile(model, folder, "absent.lst"));
    const ExcelExportResult result = run("empty.lst");
    EXPECT_FALSE(result.written);
    EXPECT_EQ(result.message, "Нет данных");
}

TEST_F(ExcelExportTest, ALongBlockAloneOnItsSheetGoesOutInBlocksWithTheSameCells) {
    // 9000 rows: more than two blocks of 4096, sent into the file while the query runs.
    dao::Connection& connection = dao::DatabaseInternals::connection(*f.cursor().GetDatabase());
    connection.exec("CREATE TABLE Big (n INTEGER, t TEXT)");
    connection.exec("WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s WHERE n < 9000) "
                    "INSERT INTO Big SELECT n, 'т' || n FROM s");
    // The table was made directly on the connection, past the layer above it, which is told here
    // that the tables have changed.
    connection.schemaChanged();
    writeFile(folder / "big.que", "SELECT n, t FROM Big ORDER BY n");
    // The long block is the only one on the active sheet, which lets it be sent off in pieces; the
    // nodes go to the second sheet.
    writeFile(folder / "big.lst", "\nbig.que\n2\nnodes.que\n3 2\n");

    // Streamed: the output folder is there. Held whole: it is not (yet).
    stdfs::create_directories(out);
    const ExcelExportResult streamed = run("big.lst");
    ASSERT_TRUE(streamed.written) << streamed.message;
    // This folder does not exist yet, so the same list takes the other way, with the rows held in
    // memory, and the two books can be compared.
    options.outputFolder = stdfs::path(dir.path().toStdString()) / "held";
    const ExcelExportResult held = run("big.lst");
    ASSERT_TRUE(held.written) << held.message;
    EXPECT_EQ(streamed.rowsWritten, 9000 + 4);
    EXPECT_EQ(held.rowsWritten, 9000 + 4);
    const QJsonObject a = probe(streamed.outputPath);
    const QJsonObject b = probe(held.outputPath);
    const QStringList first = valuesOf(a, "Лист1");
    EXPECT_EQ(first, valuesOf(b, "Лист1"));
    EXPECT_EQ(valuesOf(a, "Лист2"), valuesOf(b, "Лист2"));
    // Heading, names in row 2, rows 3 … 9002 (n and its text).
    EXPECT_EQ(first.size(), 1 + 2 + 2 * 9000);
    // With names in row 2, number n stands in row n + 2. So 4096, the last of the first block, is
    // in A4098 and 4097 opens the next block in A4099: the cells on both sides of the seam are
    // checked.
    for (const char* cell : {"A1=Система теплоснабжения : Северная", "A2=n", "B2=t", "A3=1", "B3=т1",
                             "A4098=4096", "A4099=4097", "B9002=т9000"})
        EXPECT_TRUE(first.contains(QString::fromUtf8(cell))) << cell;

    // The block itself says it went out, with the heading written once.
    CExcelAutomation link;
    link.Open((out / "direct.xlsx").string());
    int headings = 0;
    const std::function<void()> heading = [&] { ++headings; };
    bool wentOut = false;
    std::string error;
    // Returns the number of rows. The heading callback runs when the block is written, and the
    // flag tells whether the rows went straight into the file.
    EXPECT_EQ(exportListToExcel(model, link, "SELECT n, t FROM Big", 2, 1, error, &heading, &wentOut), 9000)
        << error;
    EXPECT_TRUE(wentOut);
    // Three blocks are sent, but the heading belongs above the first one only.
    EXPECT_EQ(headings, 1);
    EXPECT_TRUE(link.Release()) << link.lastError;
}

// Every shipped list names a template the build made, and each block's
// heading row there names as many columns as its query exports (kod_p,
// uzel_p, pr_p at the end are not exported). Blocks over tables that only a
// run makes (UT_OUT, UT_TEPLO_OUT, the POT_ tables) are left to the runs' tests.
TEST(ShippedExcelTemplates, HeadingRowsNameEveryExportedColumn) {
    // Only the fixture's tables and their columns matter here; the queries are opened to count
    // fields, so no rows are needed.
    SchemeFixture f;
    dao::Database& db = *f.cursor().GetDatabase();
    const stdfs::path folder = stdfs::path(PELTA_PROGRAM_DIR) / "excel";
    // Counted so that the test cannot pass by finding no lists or by skipping each query.
    int lists = 0, checked = 0;
    for (const auto& file : stdfs::directory_iterator(folder)) {
        const std::string extension = file.path().extension().string();
        if (extension != ".lst" && extension != ".lst2")
            continue;
        ++lists;
        const std::string listName = file.path().filename().string();
        const auto list = readExcelList(file.path());
        ASSERT_TRUE(list) << listName;
        const stdfs::path templatePath = folder / list->templateName;
        ASSERT_TRUE(stdfs::is_regular_file(templatePath)) << listName << ": " << templatePath;
        const QJsonObject book = probe(templatePath.string());
        const QJsonArray sheetNames = book["sheets"].toArray();
        for (const ExcelListEntry& entry : list->entries) {
            std::string error;
            std::string query = readExportList(folder, entry.queryFile, &error);
            ASSERT_EQ(error, "") << listName;
            // The reader ends each line with a blank. A bare table name has to lose it before it
            // is used as a name below.
            while (!query.empty() && query.back() == ' ')
                query.pop_back();
            dao::Recordset rows(db);
            try {
                rows.open(query.starts_with("SELECT") ? dao::SqlText(query) : dao::SqlText().table(query),
                          dao::RecordsetType::Snapshot);
            } catch (const dao::DaoException&) {
                continue; // a table of a run
            }
            int columns = rows.fieldCount();
            // The three columns of the enclosing consumer serve to filter rows and are not
            // exported, so a query with six fields that ends in them needs three captions.
            if (columns >= 3 && rows.field(columns - 3).name == "kod_p" &&
                rows.field(columns - 1).name == "pr_p")
                columns -= 3;
            // The probe counts the active sheet from 0 and the lists count from 1, hence the added
            // one.
            const int sheet = entry.sheet < 0 ? book["active"].toInt() + 1 : entry.sheet;
            ASSERT_LE(sheet, sheetNames.size()) << listName;
            int captions = 0;
            // Looks five columns past the expected end, so a template with captions left over is
            // noticed as well; captions ends up as the column of the rightmost one.
            for (int column = 1; column <= columns + 5; ++column)
                if (!cellOf(book, sheetNames[sheet - 1].toString(),
                            QString::fromStdString(excelColumnName(column)) +
                                QString::number(entry.rowOffset))
                         .isEmpty())
                    captions = column;
            EXPECT_EQ(captions, columns) << listName << ": " << entry.queryFile;
            ++checked;
        }
    }
    // Adding or removing a shipped list means changing this number.
    EXPECT_EQ(lists, 5);
    // Queries over tables that are not there are skipped above, so this lower bound makes sure
    // that some were really compared.
    EXPECT_GE(checked, 3); // the sections, their lengths by diameter, the nodes
}

} // namespace
} // namespace pelta::exchange
