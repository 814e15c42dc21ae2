#pragma once
// Fixed records of the reference tables the element windows read row by row,
// and their binders: each copies the current row of an open recordset into its
// record, column by column under the table's column names. Column numbers come
// from a data::ColumnBinder, which keeps them per connection and table and
// binds again when the schema moves, so two tables of one layout with their
// columns in different orders are each read at their own positions. A column
// the table lacks leaves its field as it was.
//
// The readers convert as the tables were always read: a true boolean reads -1,
// a date its year, a real is truncated toward zero; Null, unsigned bytes,
// single reals, currency and text give 0.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pelta::dao {
class Recordset;
class Variant;
} // namespace pelta::dao

namespace pelta::data {
class ColumnBinder;
}

namespace pelta::dialogs {

std::int32_t readFieldInt(const dao::Variant& value);
double readFieldReal(const dao::Variant& value);
std::int16_t readFieldShort(const dao::Variant& value);
// Text of a value, empty for Null; the first character of a text, 0 otherwise.
std::string readFieldText(const dao::Variant& value);
char32_t readFieldChar(const dao::Variant& value);

inline constexpr std::string_view kSystemTable = "Система теплоснабжения";
inline constexpr std::string_view kMonthlyClimateTable = "GT_Месячные температуры воздуха и грунта";
inline constexpr std::string_view kRealConsumerLayoutTable =
    "Исходные данные реального потребителя по вкладкам";
inline constexpr std::string_view kHeatSourceTable = "Источник тепла";
inline constexpr std::string_view kLocalLossCoefTable = "30_Коэффициенты местных тепловых потерь";
inline constexpr std::string_view kHeatLossNormTable = "39_Нормы тепловых потерь";
inline constexpr std::string_view kExpandedGraphTable = "TG_Развернутый температурный график";
inline constexpr std::string_view kNormGraphTable = "TN_График нормативных температур";
inline constexpr std::string_view kRealConsumerTable = "Потребитель реальный";
inline constexpr std::string_view kGeneralizedConsumerTable = "Потребитель обобщенный";

struct SystemRecord {
    std::string year;
    double t_or = 0, t_vr = 0, t_vnew = 0, tx = 0;
    std::string tip_Qgvs;
    double tn_god = 0, tg_god = 0;
};

struct MonthlyClimateRecord {
    std::int32_t nomer = 0;
    // tn_long_1 … tn_long_12, tgr_long_1 … 12, tn_fakt_1 … 12, tgr_fakt_1 … 12.
    double months[48] = {};
};

struct ElementHelpRow {
    std::int32_t kod = 0; // column "Код"
    std::string stroka, English, Russu, Name, Help, HelpShiftF1, Razm, Velichina, Stand_Razmer;
    std::int32_t show = 0;
};

struct GraphHelpRow {
    std::int32_t kod = 0; // column "Код"
    std::string stroka, English, Russu, Name, Help, HelpShiftF1, Velichina, Stand_Razmer;
    std::int32_t show = 0;
};

// The tab numbers of a real-consumer layout row: nomer and cxema, the reals h
// and k_akkuml, the short a22 and an integer per column of
// realConsumerLayoutColumns(), in that order.
struct RealConsumerLayoutRow {
    std::int32_t nomer = 0;
    std::string cxema;
    double h = 0, k_akkuml = 0;
    std::int16_t a22 = 0;
    std::vector<std::int32_t> values = std::vector<std::int32_t>(realConsumerLayoutColumns().size());

    // The integer of `column`; h, k_akkuml and a22 truncated; 0 for a name the layout lacks.
    std::int32_t value(std::string_view column) const;
    static const std::vector<std::string>& realConsumerLayoutColumns();
};

struct HeatSourceRow {
    std::int32_t nomer = 0;
    std::string kod_ist, kod_p, uzel_p;
    char32_t pr_p = 0;
    std::string kod, uzel;
    char32_t pr = 0;
    double geodz = 0, t1_leto = 0, t2_leto = 0, a24 = 0, a25 = 0;
};

struct LocalLossCoefRecord {
    std::string pr;
    double diametr = 0, beta_mag = 0, beta_rasp = 0;
};

struct HeatLossNormRecord {
    double d = 0, dy = 0;
    std::int32_t date = 0; // the norm set; a date column reads as its year
    std::string proklad;
    double tg = 0;
    std::int32_t tn = 0;
    double t2 = 0;
    double t1[4] = {};
    // qp_1, qo_1, … qp_4, qo_4; then the same for more than 5000 hours a year.
    double q[8] = {};
    double q5000[8] = {};
};

struct ExpandedGraphRecord {
    std::int32_t kod_tg = 0;
    double tn = 0, Q_otn = 0, t1 = 0, t2 = 0, t3 = 0, tv = 0, t_bn = 0, tg = 0;
};

struct NormGraphRecord {
    std::string year, kod_ist, name, tip;
    double tn_1 = 0, tn_5 = 0, tvn_r = 0, t1_r = 0, t2_r = 0, t3_r = 0, q_r = 0, t1_2r = 0, t1_4r = 0,
           tvb_tr = 0, uf = 0, t2_2r = 0, q_gv = 0, tg_r = 0, tx_r = 0, t2_gv = 0, pr = 0, g1 = 0, g2 = 0,
           t_gv1 = 0;
    std::int32_t kod_tg = 0;
    double v = 0;
    double date_on = 0; // OLE date
    std::string name_exe, name_manager;
    double dt2_co = 0, t2pod_parl = 0, dt2v_sm_noavm = 0, dt2v_sm_avm = 0, t1pod_sm = 0, t1pod_posll = 0,
           dt2v_posl = 0;
};

// The rows of the two consumer tables, as the load summary reads them.
struct RealConsumerRow {
    std::int32_t nomer = 0;
    char32_t sost = 0;
    std::string kod_p, uzel_p;
    char32_t pr_p = 0;
    std::string kod, uzel;
    char32_t pr = 0;
    std::string cxema;
    std::int32_t nomer_building = 0;
    std::string name_building;
    double h = 0, k_akkuml = 0, geodz = 0;
    std::string kodur, kodtr, kodkv;
    double otoplz = 0, otopln = 0, otn_fs = 0, otopl_tp = 0, f_otoplz = 0, f_otopln = 0, f_otn_fs = 0,
           f_otopl_tp = 0, ventil = 0, dolja_vent = 0, f_ventil = 0, kondiz = 0, f_kondiz = 0, txz = 0,
           txop = 0, txoo = 0, f_txz = 0, f_txop = 0, f_txoo = 0, gvop = 0, gvoo = 0, gvpr = 0, gvsm = 0,
           gvps = 0, gvpw = 0, f_gvop = 0, f_gvoo = 0, f_gvpr = 0, f_gvsm = 0, f_gvps = 0, f_gvpw = 0;
    char32_t pr_avar_TP = 0;
    double uf = 0, gvs_max = 0, rez = 0, T_pot_rez = 0, utechp = 0, utecho = 0, a24 = 0, a25 = 0, gsz = 0,
           gszl = 0;
    char32_t gszpr = 0;
    double gsop = 0;
    char32_t gsoppr = 0;
    double gsoo = 0;
    char32_t gsoopr = 0, prznz = 0;
    double pP = 0, pO = 0, G_otoplz = 0, G_otopln = 0, G_ventil = 0, G_kondiz = 0, G_gvop = 0, G_gvoo = 0,
           G_rez = 0, G_gvpr = 0, G_gvsm = 0, G_gvps = 0, G_gvpw = 0;
    char32_t a13 = 0;
    double a15 = 0, a14 = 0;
    char32_t a17 = 0;
    std::int16_t a18 = 0, a19 = 0, a19_co = 0;
    double a7 = 0, a8 = 0, a9 = 0, a10 = 0, a11 = 0;
    std::int16_t a12 = 0;
    double a22 = 0, a23 = 0;
    char32_t pr_per_PD = 0;
    double p_per_PD = 0;
    char32_t pr_shaibi = 0;
    double Tr_tv_co = 0, Tr_tv_cv = 0, Tr_gvs = 0;
    char32_t pr_avtomat = 0;
    std::int32_t kod_owner = 0;
    std::string otv;
};

struct GeneralizedConsumerRow {
    std::int32_t nomer = 0;
    char32_t sost = 0;
    std::string kod_p, uzel_p;
    char32_t pr_p = 0;
    std::string kod, uzel;
    char32_t pr = 0;
    std::string name_building;
    double h = 0, k_akkuml = 0, geodz = 0;
    char32_t pr_avar_TP = 0;
    std::string kodur, kodtr, kodkv;
    double tpotepi__pod = 0, tpotepi__obr = 0, otopl_zco = 0, otopl_tp_zco = 0, f_otopl_zco = 0,
           f_otopl_tp_zco = 0, Tr_tv_co_zco = 0;
    std::string cx_zco;
    double uf_zco = 0, otopl_nco = 0, otopl_tp_nco = 0, f_otopl_nco = 0, f_otopl_tp_nco = 0, Tr_tv_co_nco = 0,
           uf_nco = 0, ventil_cv = 0, f_ventil_cv = 0, kondiz = 0, f_kondiz = 0, txz = 0, txop = 0, txoo = 0,
           f_txz = 0, f_txop = 0, f_txoo = 0, dolja_vent_cv = 0, Tr_tv_cv = 0, otopl_pr = 0, otopl_tp_pr = 0,
           f_otopl_pr = 0, f_otopl_tp_pr = 0;
    std::string cx_co_pr;
    double gv_pr = 0, f_gv_pr = 0, gvs_max_pr = 0, rez_pr = 0, Tr_tv_co_pr = 0, Tr_gvs_pr = 0, uf_zco_pr = 0,
           otopl_sm = 0, otopl_tp_sm = 0, f_otopl_sm = 0, f_otopl_tp_sm = 0;
    std::string cx_co_sm;
    double gv_sm = 0, f_gv_sm = 0, gvs_max_sm = 0, rez_sm = 0, Tr_tv_co_sm = 0, Tr_gvs_sm = 0, uf_zco_sm = 0,
           otopl_ps = 0, otopl_tp_ps = 0, f_otopl_ps = 0, f_otopl_tp_ps = 0;
    std::string cx_co_ps;
    double gv_ps = 0, f_gv_ps = 0, gvs_max_ps = 0, rez_ps = 0, Tr_tv_co_ps = 0, Tr_gvs_ps = 0, uf_zco_ps = 0,
           otopl_pw = 0, otopl_tp_pw = 0, f_otopl_pw = 0, f_otopl_tp_pw = 0;
    std::string cx_co_pw;
    double gv_pw = 0, f_gv_pw = 0, gvs_max_pw = 0, rez_pw = 0, Tr_tv_co_pw = 0, Tr_gvs_pw = 0, uf_zco_pw = 0,
           gv_op = 0, gv_oo = 0, f_gv_op = 0, f_gv_oo = 0, gvs_max_o = 0, rez_op = 0, T_pot_rez_op = 0,
           Tr_gvs_oo_op = 0;
    char32_t pr_per_PD = 0;
    double p_per_PD = 0, utechp = 0, utecho = 0, a24 = 0, a25 = 0, gsz = 0, gszl = 0;
    char32_t gszpr = 0;
    double gsop = 0;
    char32_t gsoppr = 0;
    double gsoo = 0;
    char32_t gsoopr = 0, prznz = 0, prznp = 0, przno = 0;
    double pP = 0, pO = 0, G_otoplz = 0, G_otopln = 0, G_ventil = 0, G_kondiz = 0, G_gvop = 0, G_gvoo = 0,
           G_rez = 0, G_gvpr = 0, G_gvsm = 0, G_gvps = 0, G_gvpw = 0;
    std::int16_t a12 = 0;
};

// The binders: `table` is the name the recordset was opened on (a help table
// by its own name).
void bindSystemRecord(data::ColumnBinder& binder, const dao::Recordset& rs, SystemRecord& record);
void bindMonthlyClimateRecord(data::ColumnBinder& binder, const dao::Recordset& rs,
                              MonthlyClimateRecord& record);
void bindElementHelpRow(data::ColumnBinder& binder, const dao::Recordset& rs, std::string_view table,
                        ElementHelpRow& record);
void bindGraphHelpRow(data::ColumnBinder& binder, const dao::Recordset& rs, std::string_view table,
                      GraphHelpRow& record);
void bindRealConsumerLayoutRow(data::ColumnBinder& binder, const dao::Recordset& rs,
                               RealConsumerLayoutRow& record);
void bindHeatSourceRow(data::ColumnBinder& binder, const dao::Recordset& rs, HeatSourceRow& record);
void bindLocalLossCoefRecord(data::ColumnBinder& binder, const dao::Recordset& rs,
                             LocalLossCoefRecord& record);
void bindHeatLossNormRecord(data::ColumnBinder& binder, const dao::Recordset& rs, HeatLossNormRecord& record);
void bindExpandedGraphRecord(data::ColumnBinder& binder, const dao::Recordset& rs,
                             ExpandedGraphRecord& record);
void bindNormGraphRecord(data::ColumnBinder& binder, const dao::Recordset& rs, NormGraphRecord& record);
void bindRealConsumerRow(data::ColumnBinder& binder, const dao::Recordset& rs, RealConsumerRow& record);
void bindGeneralizedConsumerRow(data::ColumnBinder& binder, const dao::Recordset& rs,
                                GeneralizedConsumerRow& record);

// Every (table, column) a binder reads as a number, for the check that none of
// them is declared with a type the number readers turn into 0.
struct NumericBinding {
    std::string_view database;
    std::string_view table;
    std::string column;
};
std::vector<NumericBinding> numericBindings();

} // namespace pelta::dialogs
