#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <type_traits>

#include "exchange/excelsink.h"
#include "exchange/xlsxtemplate.h"
#include "testsupport/processrun.h"

namespace pelta::exchange {
namespace {

namespace stdfs = std::filesystem;

QJsonObject probe(const std::string& path) {
    const testing::ProcessResult r =
        testing::runProcess("/usr/bin/python3", {PELTA_SOURCE_DIR "/exchange/tests/xlsxprobe.py", path});
    EXPECT_EQ(r.exitStatus, 0) << r.output;
    return QJsonDocument::fromJson(QByteArray::fromStdString(r.output)).object();
}

QJsonObject cellOf(const QJsonObject& book, const QString& sheet, const QString& cell) {
    return book["cells"].toObject()[sheet].toObject()[cell].toObject();
}

// A template made by another program (openpyxl): see xlsxmake.py.
std::string makeTemplate(const QTemporaryDir& dir, const char* name, bool calcChain = false) {
    const std::string path = dir.filePath(name).toStdString();
    std::vector<std::string> arguments{PELTA_SOURCE_DIR "/exchange/tests/xlsxmake.py", path};
    if (calcChain)
        arguments.push_back("--calc-chain");
    const testing::ProcessResult r = testing::runProcess("/usr/bin/python3", arguments);
    EXPECT_EQ(r.exitStatus, 0) << r.output;
    return path;
}

std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<unsigned char> pngOf(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return {bytes.begin(), bytes.end()};
}

TEST(WorkbookTemplate, SheetsAndTheActiveOne) {
    QTemporaryDir dir;
    std::string error;
    const auto sheets = readWorkbookSheets(makeTemplate(dir, "t.xlsx"), error);
    ASSERT_TRUE(sheets) << error;
    EXPECT_EQ(sheets->names, (std::vector<std::string>{"Данные", "Итоги"}));
    EXPECT_EQ(sheets->active, 2);
}

TEST(WorkbookTemplate, FilledCopyKeepsStylesMergedCellsFormulasAndOtherSheets) {
    QTemporaryDir dir;
    const std::string templatePath = makeTemplate(dir, "t.xlsx");
    const std::string before = bytesOf(templatePath);
    const std::string out = dir.filePath("out.xlsx").toStdString();
    CExcelAutomation link;
    link.Open(out, templatePath);
    ASSERT_TRUE(link.usable()) << link.lastError;

    // Sheet -1 is the template's active sheet "Итоги": B3 (bordered) gets a
    // new text, C6 ("0.00") a number, D6 a number-like text, row 8 (bold as a
    // row) a new cell, A10 a cell where the template has none; the ranges
    // leave C5's formula alone.
    const auto put = [&](int row, int column, auto value) {
        link.CreateValueArray(1, 1);
        if constexpr (std::is_same_v<decltype(value), double>)
            link.SetCellNumber(1, 1, value);
        else
            link.SetCell(1, 1, value);
        ASSERT_EQ(link.WriteArray(row - 1, column - 1, -1), 1);
    };
    put(3, 2, "Расход, т/ч");
    put(6, 3, 2.5);
    put(6, 4, "12.5");
    put(8, 2, "итог");
    put(10, 1, "новая <строка> & \"кавычки\"");
    // Sheet 1 "Данные" from row 4.
    link.CreateValueArray(1, 1);
    link.SetCellNumber(1, 1, 1e-7);
    ASSERT_EQ(link.WriteArray(3, 0, 1), 1);
    std::string shown;
    link.viewer = [&](const std::string& path) { shown = path; };
    ASSERT_TRUE(link.Release()) << link.lastError;
    EXPECT_EQ(shown, out);
    EXPECT_EQ(bytesOf(templatePath), before); // the template stays as it was

    const QJsonObject book = probe(out);
    EXPECT_EQ(book["sheets"].toArray().size(), 2);
    EXPECT_EQ(book["active"].toInt(), 1);
    struct Expected {
        const char* sheet;
        const char* cell;
        QJsonValue value;
        const char* type;
    };
    const Expected cells[] = {
        {"Итоги", "A1", "Заголовок", "s"},   // the template's title, kept
        {"Итоги", "B3", "Расход, т/ч", "s"}, // replaced
        {"Итоги", "C5", "=SUM(C6:C8)", "f"}, // the formula, kept
        {"Итоги", "C6", 2.5, "n"},           // a number replacing the template's 1
        {"Итоги", "D6", "12.5", "s"},        // a text that looks like a number stays text
        {"Итоги", "B8", "итог", "s"},        // a new cell in a styled row
        {"Итоги", "A10", "новая <строка> & \"кавычки\"", "s"},
        {"Данные", "A1", "не трогать", "s"}, // the other sheet's cells, kept
        {"Данные", "A2", 7, "n"},
        {"Данные", "A4", 1e-7, "n"},
    };
    for (const Expected& c : cells) {
        const QJsonObject cell = cellOf(book, c.sheet, c.cell);
        EXPECT_EQ(cell["value"], c.value) << c.sheet << " " << c.cell;
        EXPECT_EQ(cell["type"].toString(), c.type) << c.sheet << " " << c.cell;
    }
    // Styles: the bold title, the bordered header, C6's number format, row 8's bold.
    EXPECT_TRUE(cellOf(book, "Итоги", "A1")["bold"].toBool());
    EXPECT_TRUE(cellOf(book, "Итоги", "B3")["bordered"].toBool());
    EXPECT_EQ(cellOf(book, "Итоги", "C6")["format"].toString(), "0.00");
    EXPECT_TRUE(cellOf(book, "Итоги", "B8")["bold"].toBool());
    EXPECT_EQ(cellOf(book, "Итоги", "B8")["height"].toDouble(), 30.0);
    EXPECT_FALSE(cellOf(book, "Итоги", "A10")["bold"].toBool());
    EXPECT_EQ(book["merged"].toObject()["Итоги"].toArray(), QJsonArray{"A1:C1"});
    EXPECT_TRUE(book["fullCalcOnLoad"].toBool());
}

TEST(WorkbookTemplate, EmptyValuesClearTheTemplatesCellsAndKeepTheirStyle) {
    QTemporaryDir dir;
    const std::string out = dir.filePath("out.xlsx").toStdString();
    CExcelAutomation link;
    link.Open(out, makeTemplate(dir, "t.xlsx"));
    // A 1 × 3 array with only B put: A3 (none in the template) and C3 stay
    // absent, B3 is cleared of "Расход" but keeps its border.
    link.CreateValueArray(1, 3);
    link.SetCell(1, 1, "");
    ASSERT_EQ(link.WriteArray(2, 1, -1), 1);
    ASSERT_TRUE(link.Release()) << link.lastError;
    const QJsonObject b3 = cellOf(probe(out), "Итоги", "B3");
    EXPECT_TRUE(b3["value"].isNull());
    EXPECT_TRUE(b3["bordered"].toBool());
}

// A cell reference of more letters than any column has is no cell: reading
// it stops before its column number overflows (it used to wrap around).
TEST(WorkbookTemplate, ACellReferenceOfTooManyLettersIsNoCell) {
    QTemporaryDir dir;
    const std::string good = makeTemplate(dir, "good.xlsx");
    const std::string odd = dir.filePath("odd.xlsx").toStdString();
    const testing::ProcessResult made = testing::runProcess(
        "/usr/bin/python3",
        {"-c",
         "import sys,zipfile; a=zipfile.ZipFile(sys.argv[1]); b=zipfile.ZipFile(sys.argv[2],'w');\n"
         "for n in a.namelist(): b.writestr(n, a.read(n).replace(b'r=\"A2\"', b'r=\"BBBBBBBBBBBBBB2\"') "
         "if n.endswith('sheet1.xml') else a.read(n))\nb.close()",
         good, odd});
    ASSERT_EQ(made.exitStatus, 0) << made.output;
    ASSERT_NE(bytesOf(odd).size(), 0u);
    const std::string out = dir.filePath("out.xlsx").toStdString();
    CExcelAutomation link;
    link.Open(out, odd);
    link.CreateValueArray(1, 1);
    link.SetCell(1, 1, "x");
    ASSERT_EQ(link.WriteArray(2, 0, 1), 1);
    ASSERT_TRUE(link.Release()) << link.lastError;
    EXPECT_EQ(cellOf(probe(out), "Данные", "A3")["value"].toString(), "x");
}

TEST(WorkbookTemplate, TheCalculationChainGoesAndFormulasRecalculate) {
    QTemporaryDir dir;
    const std::string templatePath = makeTemplate(dir, "chain.xlsx", true);
    ASSERT_FALSE(probe(templatePath)["fullCalcOnLoad"].toBool());
    const std::string out = dir.filePath("out.xlsx").toStdString();
    CExcelAutomation link;
    link.Open(out, templatePath);
    // C5's formula becomes a value: a chain still naming C5 would be damage.
    link.CreateValueArray(1, 1);
    link.SetCellNumber(1, 1, 4);
    ASSERT_EQ(link.WriteArray(4, 2, 2), 1);
    ASSERT_TRUE(link.Release()) << link.lastError;
    const QJsonObject book = probe(out);
    EXPECT_FALSE(book["parts"].toArray().contains("xl/calcChain.xml"));
    EXPECT_TRUE(book["fullCalcOnLoad"].toBool());
    EXPECT_EQ(cellOf(book, "Итоги", "C5")["value"].toDouble(), 4.0);
    const testing::ProcessResult listed = testing::runProcess(
        "/usr/bin/python3", {"-c",
                             "import sys,zipfile; z=zipfile.ZipFile(sys.argv[1]); "
                             "print(sum(z.read(n).count(b'calcChain') for n in z.namelist()))",
                             out});
    EXPECT_EQ(listed.output, "0\n");
}

TEST(WorkbookTemplate, PictureOnASheetOfTheCopy) {
    QTemporaryDir dir;
    const std::string out = dir.filePath("out.xlsx").toStdString();
    CExcelAutomation link;
    link.Open(out, makeTemplate(dir, "t.xlsx"));
    ASSERT_EQ(link.PasteClipboard(5, 5, 1, pngOf(40, 30), {}), 1);
    ASSERT_TRUE(link.Release()) << link.lastError;
    const QJsonObject book = probe(out);
    EXPECT_EQ(book["images"].toObject()["Данные"].toInt(), 1);
    EXPECT_EQ(book["images"].toObject()["Итоги"].toInt(), 0);
    EXPECT_EQ(cellOf(book, "Данные", "A1")["value"].toString(), "не трогать");
}

// Parts written earlier in the same fill are read again: the content types
// for the second picture and the recalculation after them.
TEST(WorkbookTemplate, PicturesOnTwoSheetsOfATemplateWithAChain) {
    QTemporaryDir dir;
    const std::string out = dir.filePath("out.xlsx").toStdString();
    CExcelAutomation link;
    link.Open(out, makeTemplate(dir, "chain.xlsx", true));
    ASSERT_EQ(link.PasteClipboard(5, 5, 1, pngOf(40, 30), {}), 1) << link.lastError;
    ASSERT_EQ(link.PasteClipboard(2, 2, 2, pngOf(20, 10), {}), 1) << link.lastError;
    ASSERT_TRUE(link.Release()) << link.lastError;
    const QJsonObject book = probe(out);
    EXPECT_EQ(book["images"].toObject()["Данные"].toInt(), 1);
    EXPECT_EQ(book["images"].toObject()["Итоги"].toInt(), 1);
    EXPECT_FALSE(book["parts"].toArray().contains("xl/calcChain.xml"));
    EXPECT_TRUE(book["fullCalcOnLoad"].toBool());
}

TEST(WorkbookTemplate, DamagedTemplatesWriteNothing) {
    QTemporaryDir dir;
    const std::string good = makeTemplate(dir, "good.xlsx");
    const std::string bytes = bytesOf(good);
    const std::string text = dir.filePath("text.xlsx").toStdString();
    writeBytes(text, "Это не книга");
    const std::string legacy = dir.filePath("old.xls").toStdString();
    writeBytes(legacy, std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(504, '\0'));
    const std::string cut = dir.filePath("cut.xlsx").toStdString();
    writeBytes(cut, bytes.substr(0, bytes.size() / 2));
    const std::string foreign = dir.filePath("foreign.xlsx").toStdString();
    testing::runProcess(
        "/usr/bin/python3",
        {"-c", "import sys,zipfile; z=zipfile.ZipFile(sys.argv[1],'w'); z.writestr('a.txt','a'); z.close()",
         foreign});
    // A sheet whose XML is broken inside the archive.
    const std::string brokenSheet = dir.filePath("broken.xlsx").toStdString();
    testing::runProcess(
        "/usr/bin/python3",
        {"-c",
         "import sys,zipfile; a=zipfile.ZipFile(sys.argv[1]); b=zipfile.ZipFile(sys.argv[2],'w');\n"
         "for n in a.namelist(): b.writestr(n, b'<worksheet><sheetData><row>' if n.endswith('sheet2.xml') "
         "else a.read(n))\nb.close()",
         good, brokenSheet});

    struct Case {
        std::string templatePath;
        int sheet;
        const char* message;
    };
    const Case cases[] = {
        {text, 1, "не является книгой .xlsx"},
        {legacy, 1, "старого формата .xls"},
        {cut, 1, "не является книгой .xlsx"},
        {foreign, 1, "нет описания книги"},
        {dir.filePath("absent.xlsx").toStdString(), 1, "не открывается"},
        {good, 3, "нет листа 3"},
        {brokenSheet, 2, "Лист 2 шаблона"},
    };
    for (const Case& c : cases) {
        const std::string out = dir.filePath("out.xlsx").toStdString();
        CExcelAutomation link;
        link.Open(out, c.templatePath);
        link.CreateValueArray(1, 1);
        link.SetCell(1, 1, "x");
        const bool written = link.WriteArray(0, 0, c.sheet) == 1 && link.Release();
        EXPECT_FALSE(written) << c.templatePath;
        EXPECT_NE(link.lastError.find(c.message), std::string::npos)
            << c.templatePath << ": " << link.lastError;
        EXPECT_FALSE(stdfs::exists(out)) << c.templatePath;
    }
}

TEST(WorkbookTemplate, AnExistingFileIsReplacedWholeOrKept) {
    QTemporaryDir dir;
    const std::string out = dir.filePath("out.xlsx").toStdString();
    writeBytes(out, "earlier");
    std::map<int, WorkbookSheetFill> fills;
    fills[3].rows[1] = {ExcelCell{ExcelCell::Kind::Number, 0, 1.0, {}}};
    std::string error;
    EXPECT_FALSE(fillWorkbookTemplate(makeTemplate(dir, "t.xlsx"), out, fills, error));
    EXPECT_EQ(bytesOf(out), "earlier");
    fills.clear();
    fills[1].rows[1] = {ExcelCell{ExcelCell::Kind::Number, 0, 1.0, {}}};
    ASSERT_TRUE(fillWorkbookTemplate(dir.filePath("t.xlsx").toStdString(), out, fills, error)) << error;
    EXPECT_EQ(cellOf(probe(out), "Данные", "A1")["value"].toDouble(), 1.0);
}

} // namespace
} // namespace pelta::exchange
