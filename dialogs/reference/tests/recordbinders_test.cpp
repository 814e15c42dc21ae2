/*
 * Checks how database values become typed record fields: first the conversion of single values,
 * then binders that copy the current row of an open recordset into a struct. The binder tests make
 * or copy a database, open it, and pass one ColumnBinder from table to table, so that column
 * positions carried over from the previous table would show as wrong values. The last test ties
 * the two together: it compares the column types in the schema catalogue with the types that the
 * number readers turn into 0.
 */
#include <gtest/gtest.h>

#include "data/columnbinder.h"
#include "data/schemacatalogue.h"
#include "dialogs/reference/recordbinders.h"
#include "dialogs/reference/tests/referencefixture.h"
#include "platform/dao/oledate.h"
#include "platform/dao/recordset.h"
#include "platform/dao/variant.h"

namespace pelta::dialogs {
namespace {

using dao::Variant;

// Each value goes through all three number readers. True is -1, a date gives its year, and a
// fraction is cut toward zero, so -3.9 becomes -3 and not -4; the real reader alone keeps it.
TEST(RecordReaders, ConvertEachValueKindAsTheTablesWereRead) {
    // The time of day is set on purpose: even the real reader must give exactly 2019, with no
    // fraction left from 10:30.
    const double date = dao::oleDateFromParts({2019, 5, 3, 10, 30, 0});
    struct Case {
        const char* what;
        Variant value;
        std::int32_t asInt;
        double asReal;
        std::int16_t asShort;
    };
    // 70000 does not fit in 16 bits: the short reader keeps the low 16, 70000 - 65536 = 4464. From
    // "byte" down the number readers give 0 whatever the value, even for the text "12", which
    // could be parsed.
    const Case cases[] = {
        {"true", Variant(true), -1, -1.0, -1},
        {"false", Variant(false), 0, 0.0, 0},
        {"date", Variant::date(date), 2019, 2019.0, 2019},
        {"3.9", Variant(3.9), 3, 3.9, 3},
        {"-3.9", Variant(-3.9), -3, -3.9, -3},
        {"short", Variant::shortValue(-7), -7, -7.0, -7},
        {"long", Variant(std::int32_t{70000}), 70000, 70000.0, static_cast<std::int16_t>(70000 - 65536)},
        {"byte", Variant::byteValue(200), 0, 0.0, 0},
        {"single", Variant::singleValue(2.5f), 0, 0.0, 0},
        {"currency", Variant::currencyFromDouble(12.5), 0, 0.0, 0},
        {"null", Variant::null(), 0, 0.0, 0},
        {"text", Variant("12"), 0, 0.0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(readFieldInt(c.value), c.asInt);
        EXPECT_DOUBLE_EQ(readFieldReal(c.value), c.asReal);
        EXPECT_EQ(readFieldShort(c.value), c.asShort);
    }
    EXPECT_EQ(readFieldText(Variant::null()), "");
    // The character reader returns a whole code point, so a Cyrillic letter arrives complete. A
    // value that is not text gives the null character.
    EXPECT_EQ(readFieldChar(Variant("Песок")), U'П');
    EXPECT_EQ(readFieldChar(Variant(std::int32_t{5})), U'\0');
}

TEST(RecordBinders, TwoHelpTablesWithOtherColumnOrdersAreEachReadAtTheirOwnPositions) {
    testing::Folder folder;
    const std::string path = folder.file("help.mdb");
    // The second table holds the columns of the first in exactly reverse order. Read at the
    // positions of the first, English would get the show flag and show would get the name.
    testing::makeDatabase(
        path, {"CREATE TABLE [Help_А] (English TEXT(50), Help TEXT(130), Velichina TEXT(50), "
               "Stand_Razmer TEXT(15), show BIT)",
               "CREATE TABLE [Help_Б] (show BIT, Stand_Razmer TEXT(15), Velichina TEXT(50), Help TEXT(130), "
               "English TEXT(50))",
               "INSERT INTO [Help_А] VALUES ('geodz', 'Отметка', 'Длина', 'м', True)",
               "INSERT INTO [Help_Б] VALUES (False, 'кПа', 'Давление', 'Напор', 'p1')"});
    dao::Database db;
    db.open(path);
    // The same binder serves both tables on purpose; a fresh one for each would not show whether
    // positions are kept apart by table.
    data::ColumnBinder binder(data::BindMode::Probe, &db);
    ElementHelpRow a;
    a.Razm = "kept"; // the tables lack Razm: the field stays as it was
    {
        // The block ends this recordset before the second table is opened, while the binder lives
        // on.
        dao::Recordset rs(db);
        rs.open("Help_А");
        bindElementHelpRow(binder, rs, "Help_А", a);
    }
    ElementHelpRow b;
    {
        dao::Recordset rs(db);
        rs.open("Help_Б");
        bindElementHelpRow(binder, rs, "Help_Б", b);
    }
    EXPECT_EQ(a.English, "geodz");
    EXPECT_EQ(a.Help, "Отметка");
    EXPECT_EQ(a.Stand_Razmer, "м");
    // A stored True arrives as -1, as in the reader test above, so code that tests the flag must
    // not compare it with 1.
    EXPECT_EQ(a.show, -1);
    EXPECT_EQ(a.Razm, "kept");
    EXPECT_EQ(b.English, "p1");
    EXPECT_EQ(b.Help, "Напор");
    EXPECT_EQ(b.Velichina, "Давление");
    EXPECT_EQ(b.Stand_Razmer, "кПа");
    // Zero here comes from the stored False.
    EXPECT_EQ(b.show, 0);
}

// The consumer rows of the scheme template: each field from its own column,
// across the changes of type in the middle of the record.
TEST(RecordBinders, ConsumerRowsOfTheTemplateTakeEachFieldFromItsOwnColumn) {
    testing::Folder folder;
    // A copy of the shipped template keeps its real column order and types, which a table written
    // out in the test would not prove anything about.
    const std::string scheme = folder.copyShipped("Основная.mdb");
    // No two values in this row are equal, so a field filled from a neighbouring column fails its
    // check. The columns left out stay without a value from the test.
    testing::execute(scheme,
                     "INSERT INTO [Потребитель реальный] (sost, kod, uzel, pr, cxema, nomer_building, h, "
                     "otoplz, gvpw, pr_avar_TP, a13, a14, a17, a18, a19_co, a12, a23, pr_avtomat, kod_owner, "
                     "otv) VALUES ('*', 'K1', 'У7', 'П', '2.1', 44, 12.5, 0.25, 0.125, 'А', 'Б', 3.75, 'В', "
                     "-2, 7, 9, 1.5, 'Г', 31, 'Иванов')");
    // Again all values differ, and text, whole and fractional numbers alternate, so a shift by one
    // column at a change of type is noticed.
    testing::execute(scheme,
                     "INSERT INTO [Потребитель обобщенный] (kod, uzel, otopl_zco, cx_zco, Tr_tv_cv, "
                     "otopl_pr, cx_co_pr, uf_zco_pr, otopl_pw, uf_zco_pw, gv_op, Tr_gvs_oo_op, pr_per_PD, "
                     "gszl, przno, G_gvpw, a12) VALUES ('K2', 'Г1', 1.5, 'схема', 65, 2.5, 'пр', 1.2, 3.5, "
                     "1.4, 0.75, 55, 'Д', 0.5, 'Е', 6.5, 4)");
    dao::Database db;
    db.open(scheme);
    // This test binds in Model mode and the one before it in Probe mode, so the two together cover
    // both.
    data::ColumnBinder binder(data::BindMode::Model, &db);
    RealConsumerRow real;
    {
        dao::Recordset rs(db);
        rs.open(kRealConsumerTable);
        // The binder reads the current row, so the test stops here if the insert left none.
        ASSERT_FALSE(rs.isEOF());
        bindRealConsumerRow(binder, rs, real);
    }
    // One-letter columns land in fields of a single code point, hence the U'' literals; kod and
    // uzel are strings.
    EXPECT_EQ(real.sost, U'*');
    EXPECT_EQ(real.kod, "K1");
    EXPECT_EQ(real.uzel, "У7");
    EXPECT_EQ(real.pr, U'П');
    EXPECT_EQ(real.cxema, "2.1");
    EXPECT_EQ(real.nomer_building, 44);
    EXPECT_EQ(real.h, 12.5);
    EXPECT_EQ(real.otoplz, 0.25);
    EXPECT_EQ(real.gvpw, 0.125);
    EXPECT_EQ(real.pr_avar_TP, U'А');
    EXPECT_EQ(real.a13, U'Б');
    EXPECT_EQ(real.a14, 3.75);
    EXPECT_EQ(real.a17, U'В');
    // The negative value shows that the sign survives the conversion.
    EXPECT_EQ(real.a18, -2);
    EXPECT_EQ(real.a19_co, 7);
    EXPECT_EQ(real.a12, 9);
    EXPECT_EQ(real.a23, 1.5);
    EXPECT_EQ(real.pr_avtomat, U'Г');
    EXPECT_EQ(real.kod_owner, 31);
    EXPECT_EQ(real.otv, "Иванов");
    // A second struct and table go through the same binder, now holding what it learned from the
    // first.
    GeneralizedConsumerRow general;
    {
        dao::Recordset rs(db);
        rs.open(kGeneralizedConsumerTable);
        ASSERT_FALSE(rs.isEOF());
        bindGeneralizedConsumerRow(binder, rs, general);
    }
    EXPECT_EQ(general.kod, "K2");
    EXPECT_EQ(general.otopl_zco, 1.5);
    EXPECT_EQ(general.cx_zco, "схема");
    EXPECT_EQ(general.Tr_tv_cv, 65);
    EXPECT_EQ(general.otopl_pr, 2.5);
    EXPECT_EQ(general.cx_co_pr, "пр");
    EXPECT_EQ(general.uf_zco_pr, 1.2);
    EXPECT_EQ(general.otopl_pw, 3.5);
    EXPECT_EQ(general.uf_zco_pw, 1.4);
    EXPECT_EQ(general.gv_op, 0.75);
    EXPECT_EQ(general.Tr_gvs_oo_op, 55);
    EXPECT_EQ(general.pr_per_PD, U'Д');
    EXPECT_EQ(general.gszl, 0.5);
    EXPECT_EQ(general.przno, U'Е');
    EXPECT_EQ(general.G_gvpw, 6.5);
    EXPECT_EQ(general.a12, 4);
}

// The number readers turn BYTE, SINGLE and CURRENCY into 0: no column bound
// to a number here may be declared so, or a stored value would read as 0.
TEST(RecordBinders, NoColumnReadAsANumberIsDeclaredWithATypeTheReadersTurnIntoZero) {
    const std::vector<NumericBinding> bindings = numericBindings();
    // Without a lower limit an empty list would skip the loop and the test would pass having
    // checked nothing.
    ASSERT_GT(bindings.size(), 100u);
    int found = 0;
    for (const NumericBinding& b : bindings) {
        // The test stops at a table the catalogue lacks, since the pointer is used on the next
        // line.
        const data::TableInfo* table = data::findTable(b.database, b.table);
        ASSERT_NE(table, nullptr) << b.table;
        const data::ColumnInfo* column = table->column(b.column);
        if (!column)
            continue; // "Код" and show of the help tables, columns of older layouts
        // Counts the columns really checked; those missing from the catalogue were skipped above.
        ++found;
        // With a Byte column, for example, a stored 200 would be read as 0 without an error.
        EXPECT_NE(column->type, dao::DataType::Byte) << b.table << "." << b.column;
        EXPECT_NE(column->type, dao::DataType::Single) << b.table << "." << b.column;
        EXPECT_NE(column->type, dao::DataType::Currency) << b.table << "." << b.column;
    }
    // Guards the skip in the loop: if most names no longer matched the catalogue, the type checks
    // would hardly run, and this count would fall.
    EXPECT_GT(found, 100);
}

} // namespace
} // namespace pelta::dialogs
