/*
 * Builds the small databases that the tests read, as files in the fixture's temporary folder. Each
 * builder creates the file, opens it, defines one table, inserts the rows through bound parameters
 * and returns the full path, which the test then opens on its own. The files live as long as the
 * fixture, so it has to outlive the databases opened from it.
 */
#include "results/tests/tablefixture.h"

#include "platform/dao/database.h"
#include "platform/dao/tabledef.h"

namespace pelta::results::testing {

TableFixture::TableFixture() = default;

std::string TableFixture::path(const std::string& name) const {
    return folder_.path().toStdString() + "/" + name;
}

// nomer is not inserted but counted by the database. Row 5 gets dlina 7.5, kod1 5 and sost "*";
// even rows get a space there, and uzel_p stays Null.
std::string TableFixture::pipeDatabase(const std::string& name, int rows) const {
    const std::string file = path(name);
    dao::Database::createDatabase(file);
    dao::Database db;
    db.open(file);
    dao::TableDef table("Участок теплопровода");
    table.addField(dao::FieldDef::counter("nomer"));
    table.addField(dao::FieldDef::text("name", 50));
    table.addField("dlina", dao::DataType::Double);
    table.addField("kod1", dao::DataType::Long);
    table.addField(dao::FieldDef::text("uzel_p", 10));
    table.addField(dao::FieldDef::text("sost", 1));
    db.createTable(table);
    // One transaction around all the inserts, as tests ask for up to 5000 rows.
    db.beginTrans();
    for (int row = 1; row <= rows; ++row)
        db.execute("INSERT INTO [Участок теплопровода] ([name], [dlina], [kod1], [sost]) VALUES (?, ?, ?, ?)",
                   {dao::Variant(row == 3 ? std::string("12") : "Участок " + std::to_string(row)),
                    dao::Variant(row * 1.5), dao::Variant(static_cast<std::int32_t>(row)),
                    dao::Variant(std::string(row % 2 ? "*" : " "))});
    db.commitTrans();
    return file;
}

std::string TableFixture::helpDatabase(const std::string& name, const std::string& table,
                                       const std::vector<HelpRow>& rows) const {
    const std::string file = path(name);
    dao::Database::createDatabase(file);
    dao::Database db;
    db.open(file);
    dao::TableDef help("Help_" + table);
    help.addField(dao::FieldDef::counter("nomer"));
    // Velichina is created but gets no value from the inserts below, so it stays Null.
    for (const char* column : {"English", "Name", "Help", "Stand_Razmer", "Velichina", "Razm"})
        help.addField(dao::FieldDef::text(column, 255));
    help.addField(dao::FieldDef::memo("HelpShiftF1"));
    db.createTable(help);
    for (const HelpRow& row : rows)
        db.execute("INSERT INTO [Help_" + table +
                       "] ([English], [Name], [Help], [HelpShiftF1], [Stand_Razmer], [Razm]) VALUES (?, ?, "
                       "?, ?, ?, ?)",
                   {dao::Variant(row.english), dao::Variant(row.name), dao::Variant(row.help),
                    dao::Variant(row.shiftF1), dao::Variant(row.standRazmer), dao::Variant(row.razm)});
    return file;
}

} // namespace pelta::results::testing
