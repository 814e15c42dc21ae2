// "Экспорт в MS Excel" of a table window asks where the workbook goes, writes
// it there, and tells where it is when the desktop has no program to show it.

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <filesystem>
#include <string>

#include "app/gui/journeys/journey.h"

namespace pelta::journey {
namespace {

// The worksheet of a written workbook, unpacked apart from the program.
std::string firstSheet(const std::filesystem::path& book) {
    QProcess unzip;
    unzip.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import sys, zipfile; "
                        "sys.stdout.write(zipfile.ZipFile(sys.argv[1]).read('xl/worksheets/sheet1.xml')"
                        ".decode())"),
         QString::fromStdString(book.string())});
    unzip.waitForFinished(60000);
    return unzip.readAllStandardOutput().toStdString();
}

TEST(TableExportJourney, TheWorkbookGoesWhereTheUserSays) {
    run([](User& user) {
        const SchemeCheck scheme(user.scheme());
        const std::size_t sections = scheme.rows("SELECT nomer FROM [Участок теплопровода]").size();
        ASSERT_GT(sections, 1u);
        const std::filesystem::path book = user.scheme().parent_path() / "Участки демо.xlsx";
        user.startPelta();
        user.menu({"Запросы", "Таблицы"});
        user.waitForWindow("Выберите таблицу объекта с исходной информацией");
        user.type("Участок теплопровода");
        user.press("OK");
        user.waitForWindow("Участок теплопровода - исходная информация");
        user.menu({"Запросы", "Экспорт в MS Excel"});
        user.waitForWindow("Экспорт в MS Excel");
        user.grab("table-export-save-dialog");
        // The name without its extension, as users type it.
        std::filesystem::path typed = book;
        typed.replace_extension();
        user.fill("Имя файла:", QString::fromStdString(typed.string()));
        user.press("Сохранить");
        const QString told = user.answer("Книга записана в", "OK");
        EXPECT_TRUE(told.contains(QString::fromStdString(book.string()))) << told.toStdString();
        ASSERT_TRUE(std::filesystem::exists(book));
        const std::string sheet = firstSheet(book);
        // The heading row and one row per section.
        EXPECT_NE(sheet.find("<row r=\"" + std::to_string(sections + 1) + "\""), std::string::npos);
        EXPECT_EQ(sheet.find("<row r=\"" + std::to_string(sections + 2) + "\""), std::string::npos);
    });
}

} // namespace
} // namespace pelta::journey
