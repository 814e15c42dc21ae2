/*
 * Builds the data the record dialogs' tests work on and reads it back for them. The database goes
 * through the platform's DAO classes, and the two query helpers open it anew on each call, so they
 * report what is stored in the file and not what a dialog holds in memory. The shapefile comes
 * from shapelib and iconv. Tests rely on the exact values and on the order of the records, so a
 * changed row or field here changes what they must expect.
 */
#include "results/records/tests/recordsfixture.h"

#include <iconv.h>
#include <shapefil.h>

#include <fstream>
#include <stdexcept>

#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/dao/tabledef.h"

namespace pelta::results::testing {

QApplication& application() {
    // QApplication keeps references to argc and argv, so both must live as long as it does. The
    // object is made on the first call, returned by later ones and never deleted, which keeps its
    // destructor out of static destruction.
    static int argc = 1;
    static char name[] = "results_records_gui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

std::string writeSchemeDatabase(const std::string& path) {
    dao::Database::createDatabase(path);
    dao::Database db;
    db.open(path);
    dao::TableDef consumer("Потребитель реальный");
    consumer.addField(dao::FieldDef::counter("nomer"));
    consumer.addField(dao::FieldDef::text("kod", 10));
    consumer.addField(dao::FieldDef::text("uzel", 10));
    consumer.addField(dao::FieldDef::text("name", 8));
    consumer.addField("X1", dao::DataType::Double);
    consumer.addField("y1", dao::DataType::Double);
    consumer.addField(dao::FieldDef::text("Coord", 50));
    consumer.addField("q", dao::DataType::Double);
    db.createTable(consumer);
    dao::TableDef elevator("Элеватор");
    elevator.addField(dao::FieldDef::counter("nomer"));
    elevator.addField(dao::FieldDef::text("kod", 10));
    elevator.addField(dao::FieldDef::text("uzel", 10));
    elevator.addField("dc", dao::DataType::Double);
    elevator.addField(dao::FieldDef::text("regime", 1));
    db.createTable(elevator);
    dao::TableDef node("Узел");
    node.addField(dao::FieldDef::counter("nomer"));
    node.addField("X1", dao::DataType::Double);
    node.addField(dao::FieldDef::text("name", 20));
    node.addField("h", dao::DataType::Double);
    node.addField("dlina", dao::DataType::Long);
    db.createTable(node);
    // nomer is left out so that the counter gives it: 1 for this row, 2 for the next. Tests look
    // consumers up by that key, so the order of the two inserts matters.
    db.execute("INSERT INTO [Потребитель реальный] ([kod], [uzel], [name], [X1], [y1], [Coord], [q]) VALUES "
               "('К1', 'У1', 'Дом 1', 10, 20, '1 2', 0.5)");
    db.execute("INSERT INTO [Потребитель реальный] ([kod], [uzel], [name], [X1], [y1], [Coord], [q]) VALUES "
               "('К2', 'У2', 'Дом 2', 11, 21, '3 4', 0.7)");
    // The row carries the second consumer's kod and uzel. Its own nomer is 1, so nomer does not
    // tell whose elevator it is.
    db.execute("INSERT INTO [Элеватор] ([kod], [uzel], [dc], [regime]) VALUES ('К2', 'У2', 12.5, 'Р')");
    db.execute("INSERT INTO [Узел] ([X1], [name], [h], [dlina]) VALUES (5, 'Узел 1', 3.25, 40)");
    return path;
}

std::vector<std::string> rowTexts(const std::string& database, const std::string& sql) {
    dao::Database db;
    db.open(database);
    dao::Recordset rows(db);
    rows.open(sql, dao::Params{}, dao::RecordsetType::Snapshot, dao::ReadOnly);
    std::vector<std::string> texts;
    // Only the first row is read, its texts in the order of the query's fields. A query without
    // rows gives an empty vector.
    if (rows.isEOF())
        return texts;
    for (int i = 0; i < rows.fieldCount(); ++i)
        texts.push_back(rows.value(i).toText());
    return texts;
}

int countRows(const std::string& database, const std::string& sql) {
    dao::Database db;
    db.open(database);
    dao::Recordset rows(db);
    rows.open(sql, dao::Params{}, dao::RecordsetType::Snapshot, dao::ReadOnly);
    int count = 0;
    // Counts the rows the query delivers by walking to the end. A SELECT COUNT(*) would therefore
    // give 1, its single row, whatever number it holds.
    while (!rows.isEOF()) {
        ++count;
        rows.moveNext();
    }
    return count;
}

namespace {

// UTF-8 to code page 1251 by the C library, apart from the reader under test.
std::string cp1251(const std::string& utf8) {
    // iconv_open takes the target encoding first and reports failure as -1 cast to iconv_t, not as
    // null.
    iconv_t convert = iconv_open("CP1251", "UTF-8");
    if (convert == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error("no CP1251 converter");
    std::string in = utf8;
    // A CP1251 character takes one byte and at least one in UTF-8, so the result always fits.
    std::string out(utf8.size() * 2 + 1, '\0');
    char* inPointer = in.data();
    char* outPointer = out.data();
    std::size_t inLeft = in.size();
    std::size_t outLeft = out.size();
    iconv(convert, &inPointer, &inLeft, &outPointer, &outLeft);
    iconv_close(convert);
    // iconv lowers outLeft by the bytes it writes. "Дом" is 6 bytes in UTF-8: the buffer has 13,
    // 10 stay unused and the result is 3 bytes long.
    out.resize(out.size() - outLeft);
    return out;
}

} // namespace

void writeShapefile(const std::string& base) {
    SHPHandle shp = SHPCreate(base.c_str(), SHPT_POINT);
    DBFHandle dbf = DBFCreateEx(base.c_str(), "LDID/201");
    // The order of these calls fixes the field indexes 0 to 4 used in the loop below, so a field
    // added in the middle shifts the later ones.
    DBFAddField(dbf, "ID", FTInteger, 9, 0);
    DBFAddField(dbf, "NAME", FTString, 30, 0);
    DBFAddField(dbf, "STREET", FTString, 30, 0);
    DBFAddField(dbf, "AREA", FTDouble, 12, 2);
    DBFAddNativeFieldType(dbf, "BUILT", 'D', 8, 0);
    const char* names[] = {"Котельная", "Школа №5", "Дом"};
    const char* streets[] = {"Ленина", "Мира", "Садовая"};
    for (int i = 0; i < 3; ++i) {
        double x = 100.0 + i;
        double y = 200.0 + i;
        SHPObject* point = SHPCreateSimpleObject(SHPT_POINT, 1, &x, &y, nullptr);
        // -1 appends the shape. Shape i and attribute row i belong together only by their number,
        // so both are written in the same pass. shapelib does not take the object over, hence the
        // destroy call.
        SHPWriteObject(shp, -1, point);
        SHPDestroyObject(point);
        DBFWriteIntegerAttribute(dbf, i, 0, 10 + i);
        DBFWriteStringAttribute(dbf, i, 1, cp1251(names[i]).c_str());
        DBFWriteStringAttribute(dbf, i, 2, cp1251(streets[i]).c_str());
        DBFWriteDoubleAttribute(dbf, i, 3, 12.5 * (i + 1));
        // A D field holds eight digits, year, month, day: record 1 gets 20150306, which the card
        // shows as 06.03.2015.
        std::string built = "2015030" + std::to_string(5 + i);
        DBFWriteAttributeDirectly(dbf, i, 4, built.data());
    }
    // Closing writes out what shapelib still buffers, so it must come before a test opens the
    // files.
    DBFClose(dbf);
    SHPClose(shp);
    std::ofstream(base + ".cpg") << "1251";
}

} // namespace pelta::results::testing
