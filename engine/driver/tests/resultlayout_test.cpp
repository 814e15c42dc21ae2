// Layouts of the result tables against the published table formats.

#include "engine/driver/resulttables.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace pelta::engine;
using pelta::dao::DataType;

namespace {

// The counter flag is tested before the type, so nomer reads as COUNTER whatever its data type is.
// Only texts show their size. A type outside the switch gives "?", which stands in no expected
// string, so a column of such a type fails the comparison.
std::string typeText(const ResultColumn& c) {
    if (c.autoIncrement)
        return "COUNTER";
    switch (c.type) {
    case DataType::Text:
        return "TEXT(" + std::to_string(c.size) + ")";
    case DataType::Memo:
        return "MEMO";
    case DataType::Long:
        return "LONG";
    case DataType::Integer:
        return "SHORT";
    case DataType::Double:
        return "DOUBLE";
    case DataType::Date:
        return "DATETIME";
    case DataType::Boolean:
        return "BIT";
    default:
        return "?";
    }
}

// "name TYPE, name TYPE, ..." with '=' after a column whose default is "".
std::string describe(ResultTable table) {
    std::ostringstream out;
    bool first = true;
    for (const ResultColumn& c : resultTableLayout(table).columns) {
        // The separator goes before each column but the first, so an expected string must not end
        // in ", ". The mark follows the type directly: kod with size 6 and an empty default gives
        // "kod TEXT(6)=".
        out << (first ? "" : ", ") << c.name << ' ' << typeText(c) << (c.emptyDefault ? "=" : "");
        first = false;
    }
    return out.str();
}

// Has no separator at either end, so the strings that append it must end in ", " themselves. The
// three text keys carry the "=" mark; nomer_m and pr_videlen have no such default.
const std::string kStandardKeys =
    "kod_p TEXT(6)=, uzel_p TEXT(26)=, pr_p TEXT(1)=, nomer_m LONG, pr_videlen BIT";
// Same widths as the text keys above but without "=": these node columns must not have the empty
// default.
const std::string kTwoNodes =
    "kod1 TEXT(6), uzel1 TEXT(26), pr1 TEXT(1), kod2 TEXT(6), uzel2 TEXT(26), pr2 TEXT(1)";

} // namespace

// The order is part of the contract: a new table needs its name here at the same place as in the
// layout list, and its enumerator must have the matching value.
TEST(ResultLayout, TablesInRecreationOrder) {
    const char* expected[] = {"UT_OUT",    "PT_OUT",      "US_OUT",       "NS_OUT",    "RS_OUT",
                              "BP_OUT",    "ZD_OUT",      "ZD2_OUT",      "OK_OUT",    "DR_OUT",
                              "DRO_OUT",   "ANY_OUT",     "NST_OUT",      "ITOG_OUT",  "ITOG2_OUT",
                              "MAIN_OUT",  "RASPAR_OUT",  "TEKPAR_OUT",   "IST_OUT",   "RPP_OUT",
                              "TEPLO_OUT", "TEPLO_T_OUT", "UT_TEPLO_OUT", "UT_KTP_OUT"};
    const auto& layouts = resultTableLayouts();
    // Fatal on purpose: the loop indexes expected by the number of layouts, so a longer layout
    // list would read past the end of the array.
    ASSERT_EQ(layouts.size(), std::size(expected));
    for (std::size_t i = 0; i < layouts.size(); ++i) {
        EXPECT_STREQ(layouts[i].name, expected[i]);
        // Each enumerator's value is its place in the list, from 0 for UT_OUT to 23 for
        // UT_KTP_OUT, so reordering the enum or the list alone fails here.
        EXPECT_EQ(static_cast<std::size_t>(layouts[i].id), i);
    }
}

TEST(ResultLayout, NomerAndPrimaryKeyExceptFourTables) {
    for (const ResultTableLayout& layout : resultTableLayouts()) {
        const std::string name = layout.name;
        // These four have neither a counter nor an index. For the others the two go together: a
        // nomer column always comes with a primary key on it.
        const bool without =
            name == "MAIN_OUT" || name == "TEPLO_OUT" || name == "TEPLO_T_OUT" || name == "UT_KTP_OUT";
        EXPECT_EQ(layout.hasNomer(), !without) << name;
        // The checks below read the database definition built from the layout, so they cover the
        // conversion as well as the layout itself.
        const pelta::dao::TableDef def = layout.tableDef();
        EXPECT_EQ(def.name, name);
        // Must hold before indexes[0] is read below. Being fatal, it ends the whole test at the
        // first table with a wrong count.
        ASSERT_EQ(def.indexes.size(), without ? 0u : 1u) << name;
        if (!without) {
            EXPECT_EQ(def.indexes[0].name, "PrimaryKey");
            EXPECT_TRUE(def.indexes[0].primary);
            EXPECT_TRUE(def.indexes[0].unique);
            ASSERT_EQ(def.indexes[0].fields.size(), 1u);
            EXPECT_EQ(def.indexes[0].fields[0].name, "nomer");
            EXPECT_FALSE(def.indexes[0].fields[0].descending);
            // The counter has to be the first column, not merely present; the field loop below
            // relies on the same position.
            EXPECT_TRUE(def.fields[0].isAutoIncrement());
        }
        // Only nomer counts up; texts and memos allow "", nothing is required.
        for (std::size_t i = 0; i < def.fields.size(); ++i) {
            const auto& f = def.fields[i];
            EXPECT_EQ(f.isAutoIncrement(), i == 0 && !without) << name << "." << f.name;
            EXPECT_FALSE(f.required) << name << "." << f.name;
            // Compared as an equality, so it works both ways: a text or memo that refuses ""
            // fails, and so does a number, date or flag that has the setting on.
            EXPECT_EQ(f.allowZeroLength, f.type == DataType::Text || f.type == DataType::Memo)
                << name << "." << f.name;
            // The default is held as expression text: an empty-string default is the two
            // characters "", while no default is a text of length zero. Fields and layout columns
            // are paired by index, so the conversion must keep the column order.
            EXPECT_EQ(f.defaultValue.empty() ? "" : f.defaultValue,
                      resultTableLayout(layout.id).columns[i].emptyDefault ? "\"\"" : "")
                << name << "." << f.name;
        }
    }
}

// Each table is compared as one string, so a change in the order, name, type, width or empty
// default of any column in it shows up as a mismatch.
TEST(ResultLayout, NodeAndElementTables) {
    struct Case {
        ResultTable table;
        std::string columns;
    };
    // The a-columns are not always in numeric order and must not be sorted: BP_OUT runs a16, a18,
    // a11, a12, a17, a14. OK_OUT likewise has its sost after the two nodes, where other element
    // tables have sos before them.
    const Case cases[] = {
        {ResultTable::UsOut,
         "nomer COUNTER, kod TEXT(6)=, uzel TEXT(26)=, pr TEXT(1)=, pih DOUBLE, t DOUBLE, " + kStandardKeys},
        {ResultTable::UtOut,
         "nomer COUNTER, sos TEXT(7), " + kTwoNodes +
             ", a7 DOUBLE, a8 DOUBLE, a9 DOUBLE, a10 DOUBLE, a11 DOUBLE, a12 DOUBLE, a13 DOUBLE, a14 DOUBLE, "
             "a15 DOUBLE, a16 DOUBLE, a17 DOUBLE, a18 DOUBLE, a19 DOUBLE, a20 DOUBLE, a21 DOUBLE, tpot "
             "DOUBLE, "
             "t1 DOUBLE, t2 DOUBLE, qq DOUBLE, tzam DOUBLE, n_pot LONG, " +
             kStandardKeys},
        {ResultTable::NsOut,
         "nomer COUNTER, sos TEXT(7), kod1 TEXT(6), uzel1 TEXT(26), pr1 TEXT(1), a4 DOUBLE, kod2 TEXT(6), "
         "uzel2 TEXT(26), pr2 TEXT(1), a8 DOUBLE, a9 DOUBLE, a10 DOUBLE, a11 DOUBLE, a12 DOUBLE, a13 DOUBLE, "
         "a14 DOUBLE, a15 DOUBLE, a16 DOUBLE, a17 TEXT(10), a18 SHORT, a19 TEXT(24), " +
             kStandardKeys},
        {ResultTable::RsOut,
         "nomer COUNTER, sos TEXT(7), kod1 TEXT(6), uzel1 TEXT(26), pr1 TEXT(1), a4 DOUBLE, kod2 TEXT(6), "
         "uzel2 TEXT(26), pr2 TEXT(1), a8 DOUBLE, kod3 TEXT(6), uzel3 TEXT(26), pr3 TEXT(1), a11 DOUBLE, "
         "a12 DOUBLE, a13 DOUBLE, a14 DOUBLE, a15 TEXT(8), a16 DOUBLE, a17 DOUBLE, a18 DOUBLE, dx DOUBLE, "
         "a19 TEXT(8), " +
             kStandardKeys},
        {ResultTable::BpOut,
         "nomer COUNTER, sos TEXT(10), kod1 TEXT(6), uzel1 TEXT(26), pr1 TEXT(1), a4 DOUBLE, a5 DOUBLE, "
         "kod2 TEXT(6), uzel2 TEXT(26), pr2 TEXT(1), a9 DOUBLE, a10 DOUBLE, a13 DOUBLE, a15 DOUBLE, "
         "a16 DOUBLE, a18 DOUBLE, a11 DOUBLE, a12 DOUBLE, a17 DOUBLE, a14 TEXT(17), sopr DOUBLE, " +
             kStandardKeys},
        {ResultTable::ZdOut, "nomer COUNTER, sos TEXT(7), " + kTwoNodes +
                                 ", a7 TEXT(5), a8 TEXT(26), a9 DOUBLE, a10 DOUBLE, a11 DOUBLE, a12 DOUBLE, "
                                 "a13 DOUBLE, a14 DOUBLE, "
                                 "a15 DOUBLE, " +
                                 kStandardKeys},
        {ResultTable::DroOut, "nomer COUNTER, sos TEXT(7), " + kTwoNodes +
                                  ", a8 TEXT(51), ras DOUBLE, a10 DOUBLE, a11 DOUBLE, a12 DOUBLE, a13 "
                                  "DOUBLE, a14 DOUBLE, a15 DOUBLE, " +
                                  kStandardKeys},
        {ResultTable::AnyOut, "nomer COUNTER, sos TEXT(7), " + kTwoNodes + ", ras DOUBLE, " + kStandardKeys},
        {ResultTable::OkOut, "nomer COUNTER, " + kTwoNodes + ", sost TEXT(7), ras DOUBLE, " + kStandardKeys},
        {ResultTable::NstOut,
         "nomer COUNTER, kod TEXT(6)=, uzel TEXT(26)=, pr TEXT(1)=, pih1 DOUBLE, pih2 DOUBLE, ras DOUBLE, "
         "dP DOUBLE, " +
             kStandardKeys},
        {ResultTable::RppOut,
         "nomer COUNTER, kod TEXT(6), uzel TEXT(26), sopr DOUBLE, polozhenie TEXT(8), " + kStandardKeys},
    };
    // The check is not fatal, so one wrong table does not hide the others; the appended name tells
    // which one differs.
    for (const Case& c : cases)
        EXPECT_EQ(describe(c.table), c.columns) << resultTableLayout(c.table).name;
    // ZD2_OUT has no string of its own. It is tied to ZD_OUT, so a column changed in one must be
    // changed in the other.
    EXPECT_EQ(describe(ResultTable::Zd2Out), describe(ResultTable::ZdOut));
}

TEST(ResultLayout, ConsumerSourceAndTotalsTables) {
    const auto& pt = resultTableLayout(ResultTable::PtOut).columns;
    // Guards the indexing below, whose highest position, 74, reads element 73.
    ASSERT_EQ(pt.size(), 74u);
    // Positions (1-based) of the published list.
    struct At {
        std::size_t position;
        const char* name;
        const char* type;
    };
    // Picked columns stand for the whole list, and their spacing guards the runs between them.
    // From a4 at 6 to a20 at 22 is 16 places for 16 names, so a column added or dropped in between
    // shifts a20 and those after it.
    const At positions[] = {{1, "nomer", "COUNTER"},
                            {2, "kod", "TEXT(6)"},
                            {4, "pr", "TEXT(1)"},
                            {5, "a3", "TEXT(50)"},
                            {6, "a4", "DOUBLE"},
                            {22, "a20", "DOUBLE"},
                            {23, "a21", "DOUBLE"},
                            {26, "Gsm", "DOUBLE"},
                            {29, "Ggws", "DOUBLE"},
                            {30, "t1", "DOUBLE"},
                            {36, "t2gws", "DOUBLE"},
                            {37, "tv", "DOUBLE"},
                            {40, "dop9", "DOUBLE"},
                            {41, "Qotz", "DOUBLE"},
                            {44, "dop13", "DOUBLE"},
                            {48, "dop17", "DOUBLE"},
                            {52, "Qsum_z", "DOUBLE"},
                            {55, "Gneob", "DOUBLE"},
                            {56, "Qras_gv_z", "DOUBLE"},
                            {57, "Qotz_treb", "DOUBLE"},
                            {63, "Qrez_treb", "DOUBLE"},
                            {64, "Qtreb", "DOUBLE"},
                            {65, "Qfact", "DOUBLE"},
                            {66, "Q_obesp_min", "DOUBLE"},
                            {68, "Q_obesp_gvs_min", "DOUBLE"},
                            {69, "tzam", "DOUBLE"},
                            {70, "kod_p", "TEXT(6)"},
                            {74, "pr_videlen", "BIT"}};
    for (const At& a : positions) {
        EXPECT_STREQ(pt[a.position - 1].name, a.name) << a.position;
        // typeText returns a std::string, so EXPECT_EQ compares the characters. The names above
        // are plain C strings on both sides and need EXPECT_STREQ, since EXPECT_EQ would compare
        // pointers.
        EXPECT_EQ(typeText(pt[a.position - 1]), a.type) << a.name;
    }
    EXPECT_EQ(describe(ResultTable::MainOut), "Tn DOUBLE, raschet TEXT(20), GWS TEXT(20)");
    // Widths differ within one row here: kod and uzel are 5 and 25, while kod_p and uzel_p from
    // the standard keys are 6 and 26.
    EXPECT_EQ(
        describe(ResultTable::IstOut),
        "nomer COUNTER, kod TEXT(5), uzel TEXT(25), pr TEXT(1), kod_ist TEXT(25), t1 DOUBLE, t2 DOUBLE, " +
            kStandardKeys);
    // The n_ and q_ halves repeat the same eleven endings in the same order, so a new total needs
    // a column in both. The table closes without the standard keys.
    EXPECT_EQ(
        describe(ResultTable::ItogOut),
        "nomer COUNTER, kodrs TEXT(8), n_otz DOUBLE, n_otn DOUBLE, n_vn DOUBLE, n_kn DOUBLE, n_txz DOUBLE, "
        "n_txop DOUBLE, n_txoo DOUBLE, n_gvop DOUBLE, n_gvoo DOUBLE, n_rez DOUBLE, n_gvz DOUBLE, q_otz "
        "DOUBLE, "
        "q_otn DOUBLE, q_vn DOUBLE, q_kn DOUBLE, q_txz DOUBLE, q_txop DOUBLE, q_txoo DOUBLE, q_gvop DOUBLE, "
        "q_gvoo DOUBLE, q_rez DOUBLE, q_gvz DOUBLE");
    // Carries its own kod, uzel and pr, but like ITOG_OUT it ends without the standard keys.
    EXPECT_EQ(
        describe(ResultTable::Itog2Out),
        "nomer COUNTER, kod TEXT(5), uzel TEXT(25), pr TEXT(1), kn DOUBLE, txz DOUBLE, txop DOUBLE, "
        "txoo DOUBLE, ventil_cv DOUBLE, otopl_zco DOUBLE, otopl_nco DOUBLE, otopl_pr DOUBLE, otopl_sm "
        "DOUBLE, "
        "otopl_ps DOUBLE, otopl_pw DOUBLE, gv_op DOUBLE, gv_oo DOUBLE, gv_sm DOUBLE, gv_pr DOUBLE, "
        "gv_ps DOUBLE, gv_pw DOUBLE, h DOUBLE, rez_op DOUBLE, rez_sm DOUBLE, rez_pr DOUBLE, rez_ps DOUBLE, "
        "rez_pw DOUBLE");
}

TEST(ResultLayout, ThrottlingMeasuredAndHeatLossTables) {
    std::string b;
    // Gives b4 to b43, forty DOUBLE columns; b3 is a text and stands apart in the expected string.
    // The last piece also ends in ", ", so diam_P follows it directly.
    for (int i = 4; i <= 43; ++i)
        b += "b" + std::to_string(i) + " DOUBLE, ";
    // Of the standard keys only pr_videlen closes this table, so kStandardKeys cannot be appended
    // here.
    EXPECT_EQ(
        describe(ResultTable::DrOut),
        "nomer COUNTER, kod TEXT(6), uzel TEXT(26), b3 TEXT(50), cxema TEXT(16), otoplz DOUBLE, "
        "otopln DOUBLE, ventil DOUBLE, kondiz DOUBLE, gvop DOUBLE, gvoo DOUBLE, gvpr DOUBLE, gvsm DOUBLE, "
        "gvps DOUBLE, gvpw DOUBLE, " +
            b +
            "diam_P DOUBLE, diam_O DOUBLE, balans TEXT(50), comment MEMO, "
            "pr_videlen BIT");
    // Closes both heat-loss tables below, hence no separator at its end.
    const std::string qs =
        "q_N_P DOUBLE, q_N_O DOUBLE, q_K_P DOUBLE, q_K_O DOUBLE, q_B_P DOUBLE, q_B_O DOUBLE";
    EXPECT_EQ(describe(ResultTable::TeploOut),
              "kod TEXT(5), diametr DOUBLE, diametr_usl DOUBLE, y SHORT, kolwork SHORT, " + qs);
    // Same columns as TEPLO_OUT with t1, t2, tn and tgr put in after kod; a change to the shared
    // columns has to be made in both strings.
    EXPECT_EQ(describe(ResultTable::TeploTOut),
              "kod TEXT(5), t1 DOUBLE, t2 DOUBLE, tn DOUBLE, tgr DOUBLE, "
              "diametr DOUBLE, diametr_usl DOUBLE, y SHORT, kolwork SHORT, " +
                  qs);
    std::string months;
    // Month numbers have two digits: 9 gives q09 and 10 gives q10.
    for (int i = 1; i <= 12; ++i)
        months += (i < 10 ? "q0" : "q") + std::to_string(i) + " DOUBLE, ";
    EXPECT_EQ(
        describe(ResultTable::UtTeploOut),
        "nomer COUNTER, sos TEXT(7), " + kTwoNodes +
            ", truba SHORT, diametr DOUBLE, tol DOUBLE, diametr_usl DOUBLE, dlina DOUBLE, "
            "name_calctpr TEXT(8), name_typ TEXT(8), kti DOUBLE, kolwork SHORT, kod_owner SHORT, year SHORT, "
            "q DOUBLE, " +
            months + "kod_ist TEXT(25), " + kStandardKeys);
    EXPECT_EQ(describe(ResultTable::UtKtpOut), "diam DOUBLE, name_typ TEXT(1), beta DOUBLE");

    const auto& rp = resultTableLayout(ResultTable::RasparOut).columns;
    // The last column is read below as rp[60], so the size has to be right first.
    ASSERT_EQ(rp.size(), 61u);
    const std::string rasparStart =
        "nomer COUNTER, date DATETIME, kod_p TEXT(5), uzel_p TEXT(25), pr_p TEXT(1), kod TEXT(5), "
        "uzel TEXT(25), pr TEXT(1), kod_ist TEXT(6), name_object TEXT(50), kod_stroki TEXT(50), "
        "typ TEXT(50), name_typ TEXT(50), name_ist TEXT(50), G DOUBLE, ";
    // Only the first fifteen columns are compared as text. If the description is shorter, substr
    // returns what there is and the comparison fails without throwing.
    EXPECT_EQ(describe(ResultTable::RasparOut).substr(0, rasparStart.size()), rasparStart);
    // Indexes count from 0 here, unlike the 1-based positions used for PT_OUT: rp[29] is the 30th
    // column.
    EXPECT_STREQ(rp[29].name, "t2ras");
    EXPECT_STREQ(rp[30].name, "ispoln");
    EXPECT_EQ(typeText(rp[30]), "TEXT(50)");
    EXPECT_STREQ(rp[31].name, "data");
    EXPECT_EQ(typeText(rp[31]), "DATETIME");
    EXPECT_STREQ(rp[60].name, "Q_fakt");

    const auto& tk = resultTableLayout(ResultTable::TekparOut).columns;
    // Fatal because tk[46], the last column, is read below.
    ASSERT_EQ(tk.size(), 47u);
    EXPECT_STREQ(tk[1].name, "kod_ist");
    EXPECT_EQ(typeText(tk[1]), "TEXT(6)");
    EXPECT_STREQ(tk[6].name, "kod_p");
    EXPECT_EQ(typeText(tk[7]), "TEXT(25)");
    EXPECT_STREQ(tk[15].name, "G_pod");
    EXPECT_STREQ(tk[45].name, "Q_otkl");
    EXPECT_EQ(typeText(tk[46]), "TEXT(50)"); // name_tg
}
