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

// Every (table, column) a binder reads as a number, for the check that none of
// them is declared with a type the number readers turn into 0.
struct NumericBinding {
    std::string_view database;
    std::string_view table;
    std::string column;
};
std::vector<NumericBinding> numericBindings();

} // namespace pelta::dialogs
