/*
 * Fills typed records from the current row of a recordset and lists the columns that are read as
 * numbers. Each visit overload spells out the columns of one record type. bind runs it with a
 * RowReader tied to a recordset, and list runs the same overload with a RowReader that only notes
 * names, so the listing cannot drift from what is really read. Values pass through the readField
 * functions, which settle what a stored kind gives in a field of another type. A column that is
 * not found leaves its member as it was, while a null sets 0 or an empty text.
 */
#include "dialogs/reference/recordbinders.h"

#include <cmath>
#include <limits>

#include "data/columnbinder.h"
#include "dbaccess/valuetext.h"
#include "platform/dao/oledate.h"
#include "platform/dao/recordset.h"
#include "platform/text/utf8.h"

namespace pelta::dialogs {

namespace {

using Kind = dao::Variant::Kind;

// A real truncated toward zero into the 32-bit range (NaN gives 0).
std::int32_t truncated(double v) {
    // Has to come first: a NaN fails both range tests below and would reach the cast, whose result
    // is then undefined.
    if (std::isnan(v))
        return 0;
    // Limits the value before the cast, which is undefined outside the 32-bit range. So 3e9 gives
    // 2147483647, -3e9 gives -2147483648, and -2.7 gives -2.
    if (v >= 2147483647.0)
        return std::numeric_limits<std::int32_t>::max();
    if (v <= -2147483648.0)
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

// A date put into a numeric field yields its year, not its day count: the OLE date 36526 (1
// January 2000) gives 2000.
int yearOf(const dao::Variant& value) {
    return dao::partsFromOleDate(value.rawReal()).year;
}

// Reads the fields of a record from the current row, or, in a listing, notes
// which columns are read as numbers.
class RowReader {
public:
    // Reading mode. The reader keeps pointers and views only, so the binder, the recordset and the
    // table name must outlive it.
    RowReader(data::ColumnBinder& binder, const dao::Recordset& rs, std::string_view table)
        : binder_(&binder), rs_(&rs), table_(table) {}
    // Listing mode: rs_ and binder_ stay null, and the numeric methods append to `listing`, which
    // the caller owns.
    RowReader(std::string_view database, std::string_view table, std::vector<NumericBinding>& listing)
        : table_(table), database_(database), listing_(&listing) {}

    // A null pointer from number() means either listing mode or a missing column. In both cases
    // `out` keeps its value, so a default set in the record survives; real and shortInt work the
    // same way.
    void integer(std::string_view column, std::int32_t& out) {
        if (const dao::Variant* v = number(column))
            out = readFieldInt(*v);
    }
    void real(std::string_view column, double& out) {
        if (const dao::Variant* v = number(column))
            out = readFieldReal(*v);
    }
    void shortInt(std::string_view column, std::int16_t& out) {
        if (const dao::Variant* v = number(column))
            out = readFieldShort(*v);
    }
    // Goes through at() and not number(), so text columns leave no entry in a listing. The same
    // holds for character and date.
    void text(std::string_view column, std::string& out) {
        if (const dao::Variant* v = at(column))
            out = readFieldText(*v);
    }
    void character(std::string_view column, char32_t& out) {
        if (const dao::Variant* v = at(column))
            out = readFieldChar(*v);
    }
    // Keeps the full OLE date as a real, unlike the numeric methods, which reduce a date to its
    // year. Although the target is a double, the column is not listed as numeric. A null gives
    // 0.0.
    void date(std::string_view column, double& out) {
        if (const dao::Variant* v = at(column))
            out = v->isNullish() ? 0.0 : v->toDate();
    }

private:
    const dao::Variant* at(std::string_view column) {
        // In listing mode there is no recordset; returning null here lets the text, character and
        // date calls of a visit pass without effect.
        if (!rs_)
            return nullptr;
        // A negative number means that the table has no such column, and it must not be used as an
        // index.
        const int n = binder_->fieldNumber(*rs_, table_, column);
        return n < 0 ? nullptr : &rs_->value(n);
    }
    const dao::Variant* number(std::string_view column) {
        // The listing branch must come before any access to the binder, which is null in this
        // mode. The column name is copied into a string because some callers pass a temporary,
        // such as "t1_" with a number appended.
        if (listing_) {
            listing_->push_back({database_, table_, std::string(column)});
            return nullptr;
        }
        return at(column);
    }

    // Which of these pointers are set decides the mode: binder_ and rs_ together for reading,
    // listing_ alone for noting columns.
    data::ColumnBinder* binder_ = nullptr;
    const dao::Recordset* rs_ = nullptr;
    std::string_view table_;
    std::string_view database_;
    std::vector<NumericBinding>* listing_ = nullptr;
};

// The year is taken as text here, so whatever the column holds is kept as written and does not
// show up among the numeric columns.
void visit(RowReader& in, SystemRecord& r) {
    in.text("year", r.year);
    in.real("t_or", r.t_or);
    in.real("t_vr", r.t_vr);
    in.real("t_vnew", r.t_vnew);
    in.real("tx", r.tx);
    in.text("tip_Qgvs", r.tip_Qgvs);
    in.real("tn_god", r.tn_god);
    in.real("tg_god", r.tg_god);
}

void visit(RowReader& in, MonthlyClimateRecord& r) {
    in.integer("nomer", r.nomer);
    // Runs on across the four groups, so a month lands at 12 * group + month - 1: tn_long_1 goes
    // to index 0, tgr_long_1 to 12, and tn_fakt_3 to 2 * 12 + 2 = 26. Changing the order of the
    // groups would shift every value for readers of the array.
    int i = 0;
    for (const char* group : {"tn_long_", "tgr_long_", "tn_fakt_", "tgr_fakt_"})
        for (int month = 1; month <= 12; ++month)
            in.real(std::string(group) + std::to_string(month), r.months[i++]);
}

// The columns that both kinds of help row share. Tables made by helpTableCreateSql have nomer and
// no "Код", so for them kod keeps the value it had before the bind.
template <typename Row> void visitHelpHead(RowReader& in, Row& r) {
    in.integer("Код", r.kod);
    in.text("stroka", r.stroka);
    in.text("English", r.English);
    in.text("Russu", r.Russu);
    in.text("Name", r.Name);
    in.text("Help", r.Help);
    in.text("HelpShiftF1", r.HelpShiftF1);
}

void visit(RowReader& in, ElementHelpRow& r) {
    visitHelpHead(in, r);
    in.text("Razm", r.Razm);
    in.text("Velichina", r.Velichina);
    in.text("Stand_Razmer", r.Stand_Razmer);
    // A null becomes 0 here and a missing column leaves the member alone; readHelpRows corrects
    // both cases to 1 afterwards.
    in.integer("show", r.show);
}

// Differs from ElementHelpRow in that no Razm column is read.
void visit(RowReader& in, GraphHelpRow& r) {
    visitHelpHead(in, r);
    in.text("Velichina", r.Velichina);
    in.text("Stand_Razmer", r.Stand_Razmer);
    in.integer("show", r.show);
}

// The integer columns of a layout row around h, k_akkuml and a22.
constexpr std::string_view kLayoutBeforeReals[] = {
    "sost",   "kod_po",     "kod_p",    "uzel_p",  "pr_p",           "kod",          "uzel",
    "pr",     "kod_cekz_p", "kod_co",   "uzel_co", "pr_co",          "kod1_gv",      "uzel1_gv",
    "pr1_gv", "kod2_gv",    "uzel2_gv", "pr2_gv",  "nomer_building", "name_building"};
// These 65 names follow the 20 of kLayoutBeforeReals, so they take the indices 20 to 84 of
// RealConsumerLayoutRow::values; geodz, for example, is number 24. Inserting a name shifts all
// later indices, which is harmless as long as values are looked up by name.
constexpr std::string_view kLayoutAfterReals[] = {
    "kodur",    "kodtr",      "kod_gvs",  "kodkv",  "geodz",  "otoplz",  "otopln",  "otn_fs",
    "otopl_tp", "ventil",     "kondiz",   "txz",    "txop",   "txoo",    "gvop",    "gvoo",
    "gvpr",     "gvsm",       "gvps",     "gvpw",   "uf",     "gvs_max", "rez",     "T_pot_rez",
    "utechp",   "utecho",     "prznz",    "prznp",  "przno",  "pP",      "pO",      "G_otoplz",
    "G_otopln", "G_ventil",   "G_kondiz", "G_gvop", "G_gvoo", "G_rez",   "G_gvpr",  "G_gvsm",
    "G_gvps",   "G_gvpw",     "gsz",      "gszl",   "gszpr",  "gsop",    "gsoppr",  "gsoo",
    "gsoopr",   "pr_avar_TP", "a13",      "a15",    "a14",    "a17",     "pr_sopr", "pr_teplo",
    "a7",       "a8",         "a9",       "a10",    "a11",    "a12",     "a18",     "a19",
    "a19_co"};
// The last 43 names, with the indices 85 to 127. Together with the two lists before, a layout row
// holds 128 integers, besides nomer, cxema, h, k_akkuml and a22.
constexpr std::string_view kLayoutAfterShort[] = {
    "a23",      "pr_shaibi",    "pr_per_PD", "p_per_PD",      "Tr_tv_co",    "Tr_tv_cv", "Tr_gvs",
    "pr_uchet", "a24",          "a25",       "pr_avtomat",    "pP_fact",     "pO_fact",  "kod_owner",
    "otv",      "nomer_regist", "contract",  "datenew",       "motiv1_date", "motiv1",   "motiv2_date",
    "motiv2",   "kol_remount",  "vers",      "date_archives", "apxiv",       "operator", "memo",
    "f_otoplz", "f_otopln",     "f_otn_fs",  "f_otopl_tp",    "f_ventil",    "f_kondiz", "f_txz",
    "f_txop",   "f_txoo",       "f_gvop",    "f_gvoo",        "f_gvpr",      "f_gvsm",   "f_gvps",
    "f_gvpw"};

// Reads the integers in three runs, with the two reals and the short between them. One index `i`
// goes through all three runs, so values[i] belongs to columns[i]; h, k_akkuml and a22 do not
// advance it.
void visit(RowReader& in, RealConsumerLayoutRow& r) {
    in.integer("nomer", r.nomer);
    in.text("cxema", r.cxema);
    const std::vector<std::string>& columns = RealConsumerLayoutRow::realConsumerLayoutColumns();
    // Must happen before the loops, which take references to r.values[i]. That applies to a
    // listing as well, where the record is fresh and nothing gets written. A row that already has
    // the right size keeps its values for columns the table lacks.
    if (r.values.size() != columns.size())
        r.values.resize(columns.size());
    std::size_t i = 0;
    for (std::size_t k = 0; k < std::size(kLayoutBeforeReals); ++k, ++i)
        in.integer(columns[i], r.values[i]);
    in.real("h", r.h);
    in.real("k_akkuml", r.k_akkuml);
    for (std::size_t k = 0; k < std::size(kLayoutAfterReals); ++k, ++i)
        in.integer(columns[i], r.values[i]);
    in.shortInt("a22", r.a22);
    // Takes whatever is left of the column list, so a name added at the end of kLayoutAfterShort
    // is read without a change here.
    for (; i < columns.size(); ++i)
        in.integer(columns[i], r.values[i]);
}

// The codes and nodes are read as text and the pr fields as single characters, so a number stored
// in pr_p or pr would give 0, as readFieldChar accepts text only.
void visit(RowReader& in, HeatSourceRow& r) {
    in.integer("nomer", r.nomer);
    in.text("kod_ist", r.kod_ist);
    in.text("kod_p", r.kod_p);
    in.text("uzel_p", r.uzel_p);
    in.character("pr_p", r.pr_p);
    in.text("kod", r.kod);
    in.text("uzel", r.uzel);
    in.character("pr", r.pr);
    in.real("geodz", r.geodz);
    in.real("t1_leto", r.t1_leto);
    in.real("t2_leto", r.t2_leto);
    in.real("a24", r.a24);
    in.real("a25", r.a25);
}

void visit(RowReader& in, LocalLossCoefRecord& r) {
    in.text("pr", r.pr);
    in.real("diametr", r.diametr);
    in.real("beta_mag", r.beta_mag);
    in.real("beta_rasp", r.beta_rasp);
}

void visit(RowReader& in, HeatLossNormRecord& r) {
    in.real("d", r.d);
    in.real("dy", r.dy);
    // Read as an integer: a plain number is taken as it is, and a value stored as a date gives its
    // year.
    in.integer("date", r.date);
    in.text("proklad", r.proklad);
    in.real("tg", r.tg);
    in.integer("tn", r.tn);
    in.real("t2", r.t2);
    for (int k = 0; k < 4; ++k)
        in.real("t1_" + std::to_string(k + 1), r.t1[k]);
    // The two columns of each number are stored side by side, qp_ at the even index and qo_ at the
    // odd one: for k = 2, qp_3 goes to q[4] and qo_3 to q[5]. Code that reads the array has to use
    // the same layout.
    for (int k = 0; k < 4; ++k) {
        in.real("qp_" + std::to_string(k + 1), r.q[2 * k]);
        in.real("qo_" + std::to_string(k + 1), r.q[2 * k + 1]);
    }
    for (int k = 0; k < 4; ++k) {
        // The ">5000" is part of the column name, not a condition. These columns fill a second
        // array with the same order as q.
        in.real("qp_" + std::to_string(k + 1) + ">5000", r.q5000[2 * k]);
        in.real("qo_" + std::to_string(k + 1) + ">5000", r.q5000[2 * k + 1]);
    }
}

void visit(RowReader& in, ExpandedGraphRecord& r) {
    in.integer("kod_tg", r.kod_tg);
    in.real("tn", r.tn);
    in.real("Q_otn", r.Q_otn);
    in.real("t1", r.t1);
    in.real("t2", r.t2);
    in.real("t3", r.t3);
    in.real("tv", r.tv);
    in.real("t_bn", r.t_bn);
    in.real("tg", r.tg);
}

void visit(RowReader& in, NormGraphRecord& r) {
    in.text("year", r.year);
    in.text("kod_ist", r.kod_ist);
    in.text("name", r.name);
    in.text("tip", r.tip);
    // Pairs each column with the member it fills, and the loop below reads them all as reals. A
    // new real column needs one more pair; a pair with the wrong member would compile and silently
    // fill the wrong field.
    const std::pair<const char*, double NormGraphRecord::*> reals[] = {
        {"tn_1", &NormGraphRecord::tn_1},   {"tn_5", &NormGraphRecord::tn_5},
        {"tvn_r", &NormGraphRecord::tvn_r}, {"t1_r", &NormGraphRecord::t1_r},
        {"t2_r", &NormGraphRecord::t2_r},   {"t3_r", &NormGraphRecord::t3_r},
        {"q_r", &NormGraphRecord::q_r},     {"t1_2r", &NormGraphRecord::t1_2r},
        {"t1_4r", &NormGraphRecord::t1_4r}, {"tvb_tr", &NormGraphRecord::tvb_tr},
        {"uf", &NormGraphRecord::uf},       {"t2_2r", &NormGraphRecord::t2_2r},
        {"q_gv", &NormGraphRecord::q_gv},   {"tg_r", &NormGraphRecord::tg_r},
        {"tx_r", &NormGraphRecord::tx_r},   {"t2_gv", &NormGraphRecord::t2_gv},
        {"pr", &NormGraphRecord::pr},       {"g1", &NormGraphRecord::g1},
        {"g2", &NormGraphRecord::g2},       {"t_gv1", &NormGraphRecord::t_gv1}};
    for (const auto& [column, member] : reals)
        in.real(column, r.*member);
    in.integer("kod_tg", r.kod_tg);
    in.real("v", r.v);
    // Read with date(), so the day and the time of day are kept. With real() only the year would
    // remain.
    in.date("date_on", r.date_on);
    in.text("name_exe", r.name_exe);
    in.text("name_manager", r.name_manager);
    // A second list, because these columns come after the texts; the split keeps the order of the
    // reads and makes no difference to the values.
    const std::pair<const char*, double NormGraphRecord::*> tail[] = {
        {"dt2_co", &NormGraphRecord::dt2_co},
        {"t2pod_parl", &NormGraphRecord::t2pod_parl},
        {"dt2v_sm_noavm", &NormGraphRecord::dt2v_sm_noavm},
        {"dt2v_sm_avm", &NormGraphRecord::dt2v_sm_avm},
        {"t1pod_sm", &NormGraphRecord::t1pod_sm},
        {"t1pod_posll", &NormGraphRecord::t1pod_posll},
        {"dt2v_posl", &NormGraphRecord::dt2v_posl}};
    for (const auto& [column, member] : tail)
        in.real(column, r.*member);
}

// Many of these columns also appear in the layout row, but with other types: there otoplz is an
// integer and a22 a short, here both are reals. The type chosen here decides the conversion, so a
// line must not be copied from one visit to the other unchecked.
void visit(RowReader& in, RealConsumerRow& r) {
    in.integer("nomer", r.nomer);
    in.character("sost", r.sost);
    in.text("kod_p", r.kod_p);
    in.text("uzel_p", r.uzel_p);
    in.character("pr_p", r.pr_p);
    in.text("kod", r.kod);
    in.text("uzel", r.uzel);
    in.character("pr", r.pr);
    in.text("cxema", r.cxema);
    in.integer("nomer_building", r.nomer_building);
    in.text("name_building", r.name_building);
    in.real("h", r.h);
    in.real("k_akkuml", r.k_akkuml);
    in.real("geodz", r.geodz);
    in.text("kodur", r.kodur);
    in.text("kodtr", r.kodtr);
    in.text("kodkv", r.kodkv);
    in.real("otoplz", r.otoplz);
    in.real("otopln", r.otopln);
    in.real("otn_fs", r.otn_fs);
    in.real("otopl_tp", r.otopl_tp);
    in.real("f_otoplz", r.f_otoplz);
    in.real("f_otopln", r.f_otopln);
    in.real("f_otn_fs", r.f_otn_fs);
    in.real("f_otopl_tp", r.f_otopl_tp);
    in.real("ventil", r.ventil);
    in.real("dolja_vent", r.dolja_vent);
    in.real("f_ventil", r.f_ventil);
    in.real("kondiz", r.kondiz);
    in.real("f_kondiz", r.f_kondiz);
    in.real("txz", r.txz);
    in.real("txop", r.txop);
    in.real("txoo", r.txoo);
    in.real("f_txz", r.f_txz);
    in.real("f_txop", r.f_txop);
    in.real("f_txoo", r.f_txoo);
    in.real("gvop", r.gvop);
    in.real("gvoo", r.gvoo);
    in.real("gvpr", r.gvpr);
    in.real("gvsm", r.gvsm);
    in.real("gvps", r.gvps);
    in.real("gvpw", r.gvpw);
    in.real("f_gvop", r.f_gvop);
    in.real("f_gvoo", r.f_gvoo);
    in.real("f_gvpr", r.f_gvpr);
    in.real("f_gvsm", r.f_gvsm);
    in.real("f_gvps", r.f_gvps);
    in.real("f_gvpw", r.f_gvpw);
    in.character("pr_avar_TP", r.pr_avar_TP);
    in.real("uf", r.uf);
    in.real("gvs_max", r.gvs_max);
    in.real("rez", r.rez);
    in.real("T_pot_rez", r.T_pot_rez);
    in.real("utechp", r.utechp);
    in.real("utecho", r.utecho);
    in.real("a24", r.a24);
    in.real("a25", r.a25);
    in.real("gsz", r.gsz);
    in.real("gszl", r.gszl);
    in.character("gszpr", r.gszpr);
    in.real("gsop", r.gsop);
    in.character("gsoppr", r.gsoppr);
    in.real("gsoo", r.gsoo);
    in.character("gsoopr", r.gsoopr);
    in.character("prznz", r.prznz);
    in.real("pP", r.pP);
    in.real("pO", r.pO);
    in.real("G_otoplz", r.G_otoplz);
    in.real("G_otopln", r.G_otopln);
    in.real("G_ventil", r.G_ventil);
    in.real("G_kondiz", r.G_kondiz);
    in.real("G_gvop", r.G_gvop);
    in.real("G_gvoo", r.G_gvoo);
    in.real("G_rez", r.G_rez);
    in.real("G_gvpr", r.G_gvpr);
    in.real("G_gvsm", r.G_gvsm);
    in.real("G_gvps", r.G_gvps);
    in.real("G_gvpw", r.G_gvpw);
    in.character("a13", r.a13);
    in.real("a15", r.a15);
    in.real("a14", r.a14);
    in.character("a17", r.a17);
    // Read as 16-bit values, as are a19, a19_co and a12: a larger number is not limited but keeps
    // its low 16 bits, see readFieldShort.
    in.shortInt("a18", r.a18);
    in.shortInt("a19", r.a19);
    in.shortInt("a19_co", r.a19_co);
    in.real("a7", r.a7);
    in.real("a8", r.a8);
    in.real("a9", r.a9);
    in.real("a10", r.a10);
    in.real("a11", r.a11);
    in.shortInt("a12", r.a12);
    in.real("a22", r.a22);
    in.real("a23", r.a23);
    in.character("pr_per_PD", r.pr_per_PD);
    in.real("p_per_PD", r.p_per_PD);
    in.character("pr_shaibi", r.pr_shaibi);
    in.real("Tr_tv_co", r.Tr_tv_co);
    in.real("Tr_tv_cv", r.Tr_tv_cv);
    in.real("Tr_gvs", r.Tr_gvs);
    in.character("pr_avtomat", r.pr_avtomat);
    in.integer("kod_owner", r.kod_owner);
    in.text("otv", r.otv);
}

// The column names have to match the table exactly as spelled here, including the double
// underscore in tpotepi__pod and tpotepi__obr. A misspelled name raises no error in this code: the
// member just keeps its earlier value.
void visit(RowReader& in, GeneralizedConsumerRow& r) {
    in.integer("nomer", r.nomer);
    in.character("sost", r.sost);
    in.text("kod_p", r.kod_p);
    in.text("uzel_p", r.uzel_p);
    in.character("pr_p", r.pr_p);
    in.text("kod", r.kod);
    in.text("uzel", r.uzel);
    in.character("pr", r.pr);
    in.text("name_building", r.name_building);
    in.real("h", r.h);
    in.real("k_akkuml", r.k_akkuml);
    in.real("geodz", r.geodz);
    in.character("pr_avar_TP", r.pr_avar_TP);
    in.text("kodur", r.kodur);
    in.text("kodtr", r.kodtr);
    in.text("kodkv", r.kodkv);
    in.real("tpotepi__pod", r.tpotepi__pod);
    in.real("tpotepi__obr", r.tpotepi__obr);
    in.real("otopl_zco", r.otopl_zco);
    in.real("otopl_tp_zco", r.otopl_tp_zco);
    in.real("f_otopl_zco", r.f_otopl_zco);
    in.real("f_otopl_tp_zco", r.f_otopl_tp_zco);
    in.real("Tr_tv_co_zco", r.Tr_tv_co_zco);
    in.text("cx_zco", r.cx_zco);
    in.real("uf_zco", r.uf_zco);
    in.real("otopl_nco", r.otopl_nco);
    in.real("otopl_tp_nco", r.otopl_tp_nco);
    in.real("f_otopl_nco", r.f_otopl_nco);
    in.real("f_otopl_tp_nco", r.f_otopl_tp_nco);
    in.real("Tr_tv_co_nco", r.Tr_tv_co_nco);
    in.real("uf_nco", r.uf_nco);
    in.real("ventil_cv", r.ventil_cv);
    in.real("f_ventil_cv", r.f_ventil_cv);
    in.real("kondiz", r.kondiz);
    in.real("f_kondiz", r.f_kondiz);
    in.real("txz", r.txz);
    in.real("txop", r.txop);
    in.real("txoo", r.txoo);
    in.real("f_txz", r.f_txz);
    in.real("f_txop", r.f_txop);
    in.real("f_txoo", r.f_txoo);
    in.real("dolja_vent_cv", r.dolja_vent_cv);
    in.real("Tr_tv_cv", r.Tr_tv_cv);
    // From here the same twelve columns come four times, with the endings _pr, _sm, _ps and _pw. A
    // column added to one group usually has to be added to the other three, each with its own
    // member.
    in.real("otopl_pr", r.otopl_pr);
    in.real("otopl_tp_pr", r.otopl_tp_pr);
    in.real("f_otopl_pr", r.f_otopl_pr);
    in.real("f_otopl_tp_pr", r.f_otopl_tp_pr);
    in.text("cx_co_pr", r.cx_co_pr);
    in.real("gv_pr", r.gv_pr);
    in.real("f_gv_pr", r.f_gv_pr);
    in.real("gvs_max_pr", r.gvs_max_pr);
    in.real("rez_pr", r.rez_pr);
    in.real("Tr_tv_co_pr", r.Tr_tv_co_pr);
    in.real("Tr_gvs_pr", r.Tr_gvs_pr);
    in.real("uf_zco_pr", r.uf_zco_pr);
    in.real("otopl_sm", r.otopl_sm);
    in.real("otopl_tp_sm", r.otopl_tp_sm);
    in.real("f_otopl_sm", r.f_otopl_sm);
    in.real("f_otopl_tp_sm", r.f_otopl_tp_sm);
    in.text("cx_co_sm", r.cx_co_sm);
    in.real("gv_sm", r.gv_sm);
    in.real("f_gv_sm", r.f_gv_sm);
    in.real("gvs_max_sm", r.gvs_max_sm);
    in.real("rez_sm", r.rez_sm);
    in.real("Tr_tv_co_sm", r.Tr_tv_co_sm);
    in.real("Tr_gvs_sm", r.Tr_gvs_sm);
    in.real("uf_zco_sm", r.uf_zco_sm);
    in.real("otopl_ps", r.otopl_ps);
    in.real("otopl_tp_ps", r.otopl_tp_ps);
    in.real("f_otopl_ps", r.f_otopl_ps);
    in.real("f_otopl_tp_ps", r.f_otopl_tp_ps);
    in.text("cx_co_ps", r.cx_co_ps);
    in.real("gv_ps", r.gv_ps);
    in.real("f_gv_ps", r.f_gv_ps);
    in.real("gvs_max_ps", r.gvs_max_ps);
    in.real("rez_ps", r.rez_ps);
    in.real("Tr_tv_co_ps", r.Tr_tv_co_ps);
    in.real("Tr_gvs_ps", r.Tr_gvs_ps);
    in.real("uf_zco_ps", r.uf_zco_ps);
    in.real("otopl_pw", r.otopl_pw);
    in.real("otopl_tp_pw", r.otopl_tp_pw);
    in.real("f_otopl_pw", r.f_otopl_pw);
    in.real("f_otopl_tp_pw", r.f_otopl_tp_pw);
    in.text("cx_co_pw", r.cx_co_pw);
    in.real("gv_pw", r.gv_pw);
    in.real("f_gv_pw", r.f_gv_pw);
    in.real("gvs_max_pw", r.gvs_max_pw);
    in.real("rez_pw", r.rez_pw);
    in.real("Tr_tv_co_pw", r.Tr_tv_co_pw);
    in.real("Tr_gvs_pw", r.Tr_gvs_pw);
    in.real("uf_zco_pw", r.uf_zco_pw);
    in.real("gv_op", r.gv_op);
    in.real("gv_oo", r.gv_oo);
    in.real("f_gv_op", r.f_gv_op);
    in.real("f_gv_oo", r.f_gv_oo);
    in.real("gvs_max_o", r.gvs_max_o);
    in.real("rez_op", r.rez_op);
    in.real("T_pot_rez_op", r.T_pot_rez_op);
    in.real("Tr_gvs_oo_op", r.Tr_gvs_oo_op);
    in.character("pr_per_PD", r.pr_per_PD);
    in.real("p_per_PD", r.p_per_PD);
    in.real("utechp", r.utechp);
    in.real("utecho", r.utecho);
    in.real("a24", r.a24);
    in.real("a25", r.a25);
    in.real("gsz", r.gsz);
    in.real("gszl", r.gszl);
    in.character("gszpr", r.gszpr);
    in.real("gsop", r.gsop);
    in.character("gsoppr", r.gsoppr);
    in.real("gsoo", r.gsoo);
    in.character("gsoopr", r.gsoopr);
    in.character("prznz", r.prznz);
    in.character("prznp", r.prznp);
    in.character("przno", r.przno);
    in.real("pP", r.pP);
    in.real("pO", r.pO);
    in.real("G_otoplz", r.G_otoplz);
    in.real("G_otopln", r.G_otopln);
    in.real("G_ventil", r.G_ventil);
    in.real("G_kondiz", r.G_kondiz);
    in.real("G_gvop", r.G_gvop);
    in.real("G_gvoo", r.G_gvoo);
    in.real("G_rez", r.G_rez);
    in.real("G_gvpr", r.G_gvpr);
    in.real("G_gvsm", r.G_gvsm);
    in.real("G_gvps", r.G_gvps);
    in.real("G_gvpw", r.G_gvpw);
    in.shortInt("a12", r.a12);
}

template <typename Record>
void bind(data::ColumnBinder& binder, const dao::Recordset& rs, std::string_view table, Record& record) {
    // The record is not reset first. When one record is reused for several rows, a member whose
    // column is missing still holds what it had before, so callers that need defaults must pass a
    // fresh record.
    RowReader in(binder, rs, table);
    visit(in, record);
}

template <typename Record>
void list(std::vector<NumericBinding>& out, std::string_view database, std::string_view table) {
    // Exists only so that visit has members to refer to; in listing mode nothing is written into
    // it.
    Record record;
    RowReader in(database, table, out);
    visit(in, record);
}

} // namespace

// Gives an integer for any stored kind. Text is not parsed, so "12" gives 0 just as a null does; a
// real loses its fraction and is held to the 32-bit range, and a date gives its year.
std::int32_t readFieldInt(const dao::Variant& value) {
    switch (value.kind()) {
    case Kind::Short:
    case Kind::Long:
    case Kind::Bool:
        return static_cast<std::int32_t>(value.rawInt());
    case Kind::Double:
        return truncated(value.rawReal());
    case Kind::Date:
        return yearOf(value);
    default:
        return 0;
    }
}

// Follows the same rules as readFieldInt, except that a real comes through unchanged, NaN
// included.
double readFieldReal(const dao::Variant& value) {
    switch (value.kind()) {
    case Kind::Short:
    case Kind::Long:
    case Kind::Bool:
        return static_cast<double>(value.rawInt());
    case Kind::Double:
        return value.rawReal();
    case Kind::Date:
        return yearOf(value);
    default:
        return 0.0;
    }
}

std::int16_t readFieldShort(const dao::Variant& value) {
    switch (value.kind()) {
    case Kind::Short:
    case Kind::Long:
    case Kind::Bool:
        // Keeps the low 16 bits instead of limiting the value: 70000 gives 70000 - 65536 = 4464,
        // and 40000 gives -25536.
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(value.rawInt() & 0xFFFF));
    case Kind::Double:
        // The real is first brought into the 32-bit range, then cut to 16 bits: 70000.9 gives
        // 4464. A value such as 1e10 becomes 2147483647 first, whose low 16 bits are all set, so
        // the result is -1.
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(truncated(value.rawReal()) & 0xFFFF));
    case Kind::Date:
        return static_cast<std::int16_t>(yearOf(value));
    default:
        return 0;
    }
}

std::string readFieldText(const dao::Variant& value) {
    // Text is returned as stored, trailing blanks included; callers such as readHelpRows trim it
    // themselves. Other kinds are written out by variantToText, and a null gives an empty text.
    if (value.kind() == Kind::Text)
        return value.textRef();
    return value.isNullish() ? std::string() : dbaccess::variantToText(value);
}

char32_t readFieldChar(const dao::Variant& value) {
    // Only text has a first character here: a stored number 1 gives 0, not the digit '1'. The test
    // for an empty text keeps firstCharacter from being called without a character to return.
    if (value.kind() != Kind::Text || value.textRef().empty())
        return 0;
    return text::firstCharacter(value.textRef());
}

const std::vector<std::string>& RealConsumerLayoutRow::realConsumerLayoutColumns() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. The order of the three loops fixes the index of each name and has to agree with
    // the order in which the layout visit fills the values.
    static const std::vector<std::string> columns = [] {
        std::vector<std::string> all;
        for (std::string_view c : kLayoutBeforeReals)
            all.emplace_back(c);
        for (std::string_view c : kLayoutAfterReals)
            all.emplace_back(c);
        for (std::string_view c : kLayoutAfterShort)
            all.emplace_back(c);
        return all;
    }();
    return columns;
}

std::int32_t RealConsumerLayoutRow::value(std::string_view column) const {
    // h, k_akkuml and a22 have members of their own and are missing from the column list, so they
    // are answered before the search. The reals lose their fraction: 12.9 gives 12.
    if (column == "h")
        return truncated(h);
    if (column == "k_akkuml")
        return truncated(k_akkuml);
    if (column == "a22")
        return a22;
    const std::vector<std::string>& columns = realConsumerLayoutColumns();
    // Checks both sizes, because a row that was never bound can have fewer values than there are
    // columns. The names are compared with regard to case. An unknown column gives 0, which the
    // caller cannot tell from a stored 0.
    for (std::size_t i = 0; i < columns.size() && i < values.size(); ++i)
        if (columns[i] == column)
            return values[i];
    return 0;
}

void bindSystemRecord(data::ColumnBinder& binder, const dao::Recordset& rs, SystemRecord& record) {
    // This wrapper and the others for fixed tables pass the same table constant that
    // numericBindings lists, so the binder and the listing speak of the same table.
    bind(binder, rs, kSystemTable, record);
}
void bindMonthlyClimateRecord(data::ColumnBinder& binder, const dao::Recordset& rs,
                              MonthlyClimateRecord& record) {
    bind(binder, rs, kMonthlyClimateTable, record);
}
// Takes the table name from the caller, since every help table has rows of this form; the name
// goes on to the binder for the column look-up.
void bindElementHelpRow(data::ColumnBinder& binder, const dao::Recordset& rs, std::string_view table,
                        ElementHelpRow& record) {
    bind(binder, rs, table, record);
}
void bindGraphHelpRow(data::ColumnBinder& binder, const dao::Recordset& rs, std::string_view table,
                      GraphHelpRow& record) {
    bind(binder, rs, table, record);
}
void bindRealConsumerLayoutRow(data::ColumnBinder& binder, const dao::Recordset& rs,
                               RealConsumerLayoutRow& record) {
    bind(binder, rs, kRealConsumerLayoutTable, record);
}
void bindHeatSourceRow(data::ColumnBinder& binder, const dao::Recordset& rs, HeatSourceRow& record) {
    bind(binder, rs, kHeatSourceTable, record);
}
void bindLocalLossCoefRecord(data::ColumnBinder& binder, const dao::Recordset& rs,
                             LocalLossCoefRecord& record) {
    bind(binder, rs, kLocalLossCoefTable, record);
}
void bindHeatLossNormRecord(data::ColumnBinder& binder, const dao::Recordset& rs,
                            HeatLossNormRecord& record) {
    bind(binder, rs, kHeatLossNormTable, record);
}
void bindExpandedGraphRecord(data::ColumnBinder& binder, const dao::Recordset& rs,
                             ExpandedGraphRecord& record) {
    bind(binder, rs, kExpandedGraphTable, record);
}
void bindNormGraphRecord(data::ColumnBinder& binder, const dao::Recordset& rs, NormGraphRecord& record) {
    bind(binder, rs, kNormGraphTable, record);
}
void bindRealConsumerRow(data::ColumnBinder& binder, const dao::Recordset& rs, RealConsumerRow& record) {
    bind(binder, rs, kRealConsumerTable, record);
}
void bindGeneralizedConsumerRow(data::ColumnBinder& binder, const dao::Recordset& rs,
                                GeneralizedConsumerRow& record) {
    bind(binder, rs, kGeneralizedConsumerTable, record);
}

// Runs each visit once in listing mode, without opening a database. The entries follow the order
// of the calls and, within a table, the order of the reads. SystemRecord, for instance, adds its
// six reals but not year and tip_Qgvs, and the layout row adds 132 entries: nomer, 128 integers,
// two reals and a22. A record type with a new bind function needs a line here too, or its numeric
// columns stay out of the list.
std::vector<NumericBinding> numericBindings() {
    std::vector<NumericBinding> out;
    list<SystemRecord>(out, "Основная.mdb", kSystemTable);
    list<MonthlyClimateRecord>(out, "Основная.mdb", kMonthlyClimateTable);
    list<HeatSourceRow>(out, "Основная.mdb", kHeatSourceTable);
    list<ExpandedGraphRecord>(out, "Основная.mdb", kExpandedGraphTable);
    list<NormGraphRecord>(out, "Основная.mdb", kNormGraphTable);
    list<RealConsumerRow>(out, "Основная.mdb", kRealConsumerTable);
    list<GeneralizedConsumerRow>(out, "Основная.mdb", kGeneralizedConsumerTable);
    list<LocalLossCoefRecord>(out, "Справочная.mdb", kLocalLossCoefTable);
    list<HeatLossNormRecord>(out, "Справочная.mdb", kHeatLossNormTable);
    list<RealConsumerLayoutRow>(out, "Вспомогат.mdb", kRealConsumerLayoutTable);
    // The two help row types are listed under one table each, although their bind functions accept
    // any table name; each adds just "Код" and show.
    list<ElementHelpRow>(out, "Help_Основная.mdb", "Help_Узел");
    list<GraphHelpRow>(out, "Help_Основная.mdb", "Help_TN_График нормативных температур");
    return out;
}

} // namespace pelta::dialogs
