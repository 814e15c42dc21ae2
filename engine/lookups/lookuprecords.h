#pragma once
// The rows the model lookups keep: one record per table of the scheme
// database the calculation reads by code, with the columns the engine reads
// (table families, tablefamily.h), and the consumers' design flows.

#include "data/heatlossnorms.h"
#include "engine/driver/tablefamily.h"
#include "engine/lookups/compacttext.h"

#include <cstdint>
#include <utility>

namespace pelta::engine {

// Design flows of one consumer (t/h), in the order of the consumer-flow
// record: one value per load, the heating flows through the hot-water
// heaters of the schemes pr, sm, ps, pw, the leaks, the mixing coefficient.
// The record's otn_fs, otopl_tp and dolja_vent are not copied here: nothing
// reads them from the flows.
struct ConsumerDesignFlows {
    double G_otoplz = 0.0, G_otopln = 0.0, G_ventil = 0.0, G_kondiz = 0.0, G_txz = 0.0, G_txop = 0.0,
           G_txoo = 0.0, G_gvop = 0.0, G_gvoo = 0.0, G_rez = 0.0, G_gvpr = 0.0, G_gvsm = 0.0, G_gvps = 0.0,
           G_gvpw = 0.0, G_heatPr = 0.0, G_heatSm = 0.0, G_heatPs = 0.0, G_heatPw = 0.0, G_utechp = 0.0,
           G_utecho = 0.0, mixingCoef = 0.0;
};

// The three temperatures of a source's graph at one outdoor temperature.
struct GraphTemperatures {
    double t1 = 0.0;
    double t2 = 0.0;
    double t3 = 0.0;
};

// The four temperatures of a source's graph at one outdoor temperature.
struct GraphTemperatures4 {
    double t1 = 0.0;
    double t2 = 0.0;
    double t3 = 0.0;
    double tv = 0.0;
};

// "28_Коэффициенты расчета балансовой нагрузки ГВ"; the defaults hold until a row is read.
struct DhwBalanceCoefs {
    double pr = 1.15;
    double sm = 1.1;
    double ps = 1.25;
    double pw = 0.0;
    double o = 1.0;
};

// "07_Теплоизоляционный материал": λ = L + K·(t + 40)/2.
struct InsulationMaterial {
    double L = 0.0;
    double K = 0.0;
};

// One question to the heat-loss norm table "39_Нормы тепловых потерь".
using HeatLossNormQuery = data::HeatLossNormQuery;

namespace lookups {

// clang-format off
// "Система теплоснабжения"
#define PELTA_LOOKUP_HEAT_SYSTEM_COLUMNS(C, T) \
    C(T, sezon, Text, 0) C(T, t_or, Double, 0) C(T, t_vr, Double, 0) C(T, t_vnew, Double, 0) C(T, tx, Double, 0) \
    C(T, tx_leto, Double, 0) C(T, tip_Qgvs, Text, 0) C(T, begin_year, Date, 0) C(T, end_year, Date, 0) \
    C(T, tn_god, Double, 0) C(T, tg_god, Double, 0) C(T, tn_god_leto, Double, 0) C(T, tg_god_leto, Double, 0)

// "GT_Месячные температуры воздуха и грунта"
#define PELTA_LOOKUP_MONTHLY_TEMPS_COLUMNS(C, T) \
    C(T, tn_long_1, Double, 0) C(T, tn_long_2, Double, 0) C(T, tn_long_3, Double, 0) C(T, tn_long_4, Double, 0) \
    C(T, tn_long_5, Double, 0) C(T, tn_long_6, Double, 0) C(T, tn_long_7, Double, 0) C(T, tn_long_8, Double, 0) \
    C(T, tn_long_9, Double, 0) C(T, tn_long_10, Double, 0) C(T, tn_long_11, Double, 0) \
    C(T, tn_long_12, Double, 0) C(T, tgr_long_1, Double, 0) C(T, tgr_long_2, Double, 0) \
    C(T, tgr_long_3, Double, 0) C(T, tgr_long_4, Double, 0) C(T, tgr_long_5, Double, 0) \
    C(T, tgr_long_6, Double, 0) C(T, tgr_long_7, Double, 0) C(T, tgr_long_8, Double, 0) \
    C(T, tgr_long_9, Double, 0) C(T, tgr_long_10, Double, 0) C(T, tgr_long_11, Double, 0) \
    C(T, tgr_long_12, Double, 0)

// "Коэффициенты вариации"
#define PELTA_LOOKUP_VARIATION_COEFS_COLUMNS(C, T) \
    C(T, kodkv, Text, 0) C(T, kvpot, Double, 0) C(T, otoplz, Double, 0) C(T, otopln, Double, 0) \
    C(T, ventil, Double, 0) C(T, kondiz, Double, 0) C(T, txz, Double, 0) C(T, txop, Double, 0) \
    C(T, txoo, Double, 0) C(T, gvz, Double, 0) C(T, gvop, Double, 0) C(T, gvoo, Double, 0) C(T, ut, Double, 0) \
    C(T, cher, Double, 0) C(T, diam, Double, 0)

// "Удельные расходы"
#define PELTA_LOOKUP_SPECIFIC_FLOWS_COLUMNS(C, T) \
    C(T, kodur, Text, 0) C(T, kod_ist, Text, 0) C(T, otoplz, Double, 0) C(T, otopln, Double, 0) \
    C(T, ventil, Double, 0) C(T, kondiz, Double, 0) C(T, txz, Double, 0) C(T, txo, Double, 0) \
    C(T, gvo, Double, 0) C(T, rez, Double, 0) C(T, gvpr, Double, 0) C(T, gvsm, Double, 0) C(T, gvps, Double, 0) \
    C(T, gvpw, Double, 0) C(T, gvz_leto, Double, 0) C(T, gvo_leto, Double, 0)

// "Расчетные температуры"
#define PELTA_LOOKUP_DESIGN_TEMPS_COLUMNS(C, T) \
    C(T, kodtr, Text, 0) C(T, Tx, Double, 0) C(T, Tn_r, Double, 0) C(T, Tn_r_v, Double, 0) \
    C(T, tn_isl, Double, 0) C(T, T1_isl_2stup, Double, 0) C(T, Tr_co_1_zco, Double, 0) \
    C(T, Tr_co_2_zco, Double, 0) C(T, Tr_co_3_zco, Double, 0) C(T, Tr_to_1_nco, Double, 0) \
    C(T, Tr_to_2_nco, Double, 0) C(T, Tr_co_1m_nco, Double, 0) C(T, Tr_co_2m_nco, Double, 0) \
    C(T, Tr_co_3m_nco, Double, 0) C(T, Tr_1_cv, Double, 0) C(T, Tr_2_cv, Double, 0) \
    C(T, Tr_co_1_zco_pr, Double, 0) C(T, Tr_co_2_zco_pr, Double, 0) C(T, Tr_co_3_zco_pr, Double, 0) \
    C(T, Tr_to_1_pr, Double, 0) C(T, Tr_to_2_pr, Double, 0) C(T, Tr_co_1m_nco_pr, Double, 0) \
    C(T, Tr_co_2m_nco_pr, Double, 0) C(T, Tr_co_3m_nco_pr, Double, 0) C(T, T2_isl_2stup_pr, Double, 0) \
    C(T, Tr_co_1_zco_sm, Double, 0) C(T, Tr_co_2_zco_sm, Double, 0) C(T, Tr_co_3_zco_sm, Double, 0) \
    C(T, Tr_to_1_sm, Double, 0) C(T, Tr_to_2_sm, Double, 0) C(T, Tr_co_1m_nco_sm, Double, 0) \
    C(T, Tr_co_2m_nco_sm, Double, 0) C(T, Tr_co_3m_nco_sm, Double, 0) C(T, T2_isl_2stup_sm, Double, 0) \
    C(T, delta_tg_sm, Double, 0) C(T, Tr_co_1_zco_ps, Double, 0) C(T, Tr_co_2_zco_ps, Double, 0) \
    C(T, Tr_co_3_zco_ps, Double, 0) C(T, Tr_to_1_ps, Double, 0) C(T, Tr_to_2_ps, Double, 0) \
    C(T, Tr_co_1m_nco_ps, Double, 0) C(T, Tr_co_2m_nco_ps, Double, 0) C(T, Tr_co_3m_nco_ps, Double, 0) \
    C(T, T2_isl_2stup_ps, Double, 0) C(T, delta_tg_ps, Double, 0) C(T, Tr_co_1_zco_pw, Double, 0) \
    C(T, Tr_co_2_zco_pw, Double, 0) C(T, Tr_co_3_zco_pw, Double, 0) C(T, Tr_to_1_pw, Double, 0) \
    C(T, Tr_to_2_pw, Double, 0) C(T, Tr_co_1m_nco_pw, Double, 0) C(T, Tr_co_2m_nco_pw, Double, 0) \
    C(T, Tr_co_3m_nco_pw, Double, 0) C(T, T2_isl_2stup_pw, Double, 0)

// "Источник тепла"
#define PELTA_LOOKUP_HEAT_SOURCE_COLUMNS(C, T) \
    C(T, nomer, Counter, 0) C(T, name_ist, Text, 0) C(T, kod_ist, Text, 0) C(T, sost, Text, 0) \
    C(T, kod_p, Text, 0) C(T, uzel_p, Text, 0) C(T, pr_p, Text, 0) C(T, kod, Text, 0) C(T, uzel, Text, 0) \
    C(T, pr, Text, 0) C(T, tip, Text, 0) C(T, nomer_building, Long, 0) C(T, geod_z, Double, 0) \
    C(T, geodz, Double, 0) C(T, t1_leto, Double, 0) C(T, t2_leto, Double, 0) C(T, a24, Double, 0) \
    C(T, a25, Double, 0)

// "GO_Месячный график работы источника"
#define PELTA_LOOKUP_SOURCE_SCHEDULE_COLUMNS(C, T) \
    C(T, year, Text, 0) C(T, kod_ist, Text, 0) C(T, length_1, Double, 0) C(T, length_2, Double, 0) \
    C(T, length_3, Double, 0) C(T, length_4, Double, 0) C(T, length_5, Double, 0) C(T, length_6, Double, 0) \
    C(T, length_7, Double, 0) C(T, length_8, Double, 0) C(T, length_9, Double, 0) C(T, length_10, Double, 0) \
    C(T, length_11, Double, 0) C(T, length_12, Double, 0) C(T, t_1, Double, 0) C(T, t_2, Double, 0) \
    C(T, t_3, Double, 0) C(T, t_4, Double, 0) C(T, t_5, Double, 0) C(T, t_6, Double, 0) C(T, t_7, Double, 0) \
    C(T, t_8, Double, 0) C(T, t_9, Double, 0) C(T, t_10, Double, 0) C(T, t_11, Double, 0) C(T, t_12, Double, 0) \
    C(T, t1_1, Double, 0) C(T, t1_2, Double, 0) C(T, t1_3, Double, 0) C(T, t1_4, Double, 0) \
    C(T, t1_5, Double, 0) C(T, t1_6, Double, 0) C(T, t1_7, Double, 0) C(T, t1_8, Double, 0) \
    C(T, t1_9, Double, 0) C(T, t1_10, Double, 0) C(T, t1_11, Double, 0) C(T, t1_12, Double, 0) \
    C(T, t2_1, Double, 0) C(T, t2_2, Double, 0) C(T, t2_3, Double, 0) C(T, t2_4, Double, 0) \
    C(T, t2_5, Double, 0) C(T, t2_6, Double, 0) C(T, t2_7, Double, 0) C(T, t2_8, Double, 0) \
    C(T, t2_9, Double, 0) C(T, t2_10, Double, 0) C(T, t2_11, Double, 0) C(T, t2_12, Double, 0)

// "Расчетная схема"
#define PELTA_LOOKUP_CALC_SCHEME_COLUMNS(C, T) \
    C(T, kod_rs, Text, 0) C(T, name_rs, Text, 0) C(T, pc_object, Long, 0) C(T, nomer_rn, Long, 0) \
    C(T, kod_ist, Text, 0)

// "Здание"
#define PELTA_LOOKUP_BUILDING_COLUMNS(C, T) \
    C(T, nomer_building, Counter, 0) C(T, name_building, Text, 0) C(T, h, Double, 0) C(T, v, Double, 0) \
    C(T, s, Double, 0) C(T, k_akkuml, Double, 0) C(T, geodz, Double, 0) C(T, q_ot, Double, 0) \
    C(T, q_vt, Double, 0) C(T, Tr_tv_co, Double, 0)

// "Теплообменник пластинчатый"
#define PELTA_LOOKUP_PLATE_EXCHANGER_COLUMNS(C, T) \
    C(T, nomer, Counter, 0) C(T, kod_pl, Text, 0) C(T, tip_pl, Text, 0) C(T, usl_pl, Text, 0) \
    C(T, kol_1_t, Long, 0) C(T, kol_2_t, Long, 0) C(T, kol_1_n, Long, 0) C(T, kol_2_n, Long, 0) \
    C(T, p_pl, Double, 0) C(T, d_pl, Double, 0) C(T, l_pl, Double, 0) C(T, s_pl, Double, 0) \
    C(T, ds_pl, Double, 0) C(T, dd_pl, Double, 0) C(T, lamda_pl, Double, 0) C(T, k1_pl, Double, 0) \
    C(T, k2_pl, Double, 0)

// "Теплообменник трубчатый"
#define PELTA_LOOKUP_TUBULAR_EXCHANGER_COLUMNS(C, T) \
    C(T, nomer, Counter, 0) C(T, kod_tr, Text, 0) C(T, pr1_, Text, 0) C(T, pr2_, Text, 0) C(T, a18, Short, 0) \
    C(T, kol_sekz, Long, 0) C(T, ispol, Text, 0) C(T, d_korpus, Double, 0) C(T, p_tr, Double, 0) \
    C(T, d_m_tr, Double, 0) C(T, s_m_tr, Double, 0) C(T, l_tr, Double, 0) C(T, s_t_tr, Double, 0) \
    C(T, t_tr, Double, 0) C(T, lamda_tr, Double, 0) C(T, k1_tr, Double, 0) C(T, k2_tr, Double, 0) \
    C(T, k3_tr, Double, 0)

// "Потребитель реальный" in table order, each column with its use: K(...)
// for the columns a network keeps per consumer (those the calculation and the
// writers read after the load), P(...) for those only the throttling pass
// reads (kept beside the record by a -dross_yes load), L(...) for the stored
// design flows, read while the row is loaded, and for name_building, which
// the record keeps spelled (RealConsumerRecord).
#define PELTA_LOOKUP_REAL_CONSUMER_TABLE_COLUMNS(K, P, L, T) \
    K(T, nomer, Counter, 0) K(T, sost, Text, 0) K(T, kod_p, Text, 0) K(T, uzel_p, Text, 0) \
    K(T, pr_p, Text, 0) K(T, kod, Text, 0) K(T, uzel, Text, 0) K(T, pr, Text, 0) K(T, cxema, Text, 0) \
    K(T, nomer_building, Long, 0) L(T, name_building, Text, 0) K(T, h, Double, 0) K(T, k_akkuml, Double, 0) \
    K(T, geodz, Double, 0) K(T, kodur, Text, 0) K(T, kodtr, Text, 0) K(T, kodkv, Text, 0) \
    K(T, otoplz, Double, 0) K(T, otopln, Double, 0) K(T, otn_fs, Double, 0) K(T, otopl_tp, Double, 0) \
    K(T, ventil, Double, 0) K(T, dolja_vent, Double, 0) K(T, kondiz, Double, 0) K(T, txz, Double, 0) \
    K(T, txop, Double, 0) K(T, txoo, Double, 0) K(T, gvop, Double, 0) K(T, gvoo, Double, 0) \
    K(T, gvpr, Double, 0) K(T, gvsm, Double, 0) K(T, gvps, Double, 0) K(T, gvpw, Double, 0) \
    K(T, pr_avar_TP, Text, 0) K(T, uf, Double, 0) K(T, gvs_max, Double, 0) K(T, rez, Double, 0) \
    K(T, T_pot_rez, Double, 0) K(T, utechp, Double, 0) K(T, utecho, Double, 0) P(T, a24, Double, 0) \
    P(T, a25, Double, 0) K(T, gsz, Double, 0) K(T, gszl, Double, 0) K(T, gsop, Double, 0) \
    K(T, gsoo, Double, 0) L(T, G_otoplz, Double, 0) L(T, G_otopln, Double, 0) L(T, G_ventil, Double, 0) \
    L(T, G_kondiz, Double, 0) L(T, G_gvop, Double, 0) L(T, G_gvoo, Double, 0) L(T, G_rez, Double, 0) \
    L(T, G_gvpr, Double, 0) L(T, G_gvsm, Double, 0) L(T, G_gvps, Double, 0) L(T, G_gvpw, Double, 0) \
    P(T, a13, Text, 0) P(T, a15, Double, 0) P(T, a14, Double, 0) K(T, a17, Text, 0) P(T, a18, Short, 0) \
    P(T, a19, Short, 0) K(T, a7, Double, 0) K(T, a8, Double, 0) P(T, a9, Double, 0) K(T, a10, Double, 0) \
    K(T, a11, Double, 0) P(T, a12, Short, 0) K(T, a22, Double, 0) K(T, a23, Double, 0) \
    K(T, p_per_PD, Double, 0) P(T, pr_shaibi, Text, 0) K(T, Tr_tv_co, Double, 0) K(T, Tr_tv_cv, Double, 0) \
    K(T, Tr_gvs, Double, 0) K(T, pr_avtomat, Text, 0)

#define PELTA_LOOKUP_NO_COLUMN(T, col, kind, size)
// The columns kept per consumer.
#define PELTA_LOOKUP_REAL_CONSUMER_COLUMNS(C, T) \
    PELTA_LOOKUP_REAL_CONSUMER_TABLE_COLUMNS(C, PELTA_LOOKUP_NO_COLUMN, PELTA_LOOKUP_NO_COLUMN, T)
// The columns only the throttling pass reads.
#define PELTA_LOOKUP_REAL_CONSUMER_THROTTLING_COLUMNS(C, T) \
    PELTA_LOOKUP_REAL_CONSUMER_TABLE_COLUMNS(PELTA_LOOKUP_NO_COLUMN, C, PELTA_LOOKUP_NO_COLUMN, T)

// The contractual loads of "Потребитель реальный", read with the row and
// put in place of the loads by -is_dop, not kept after.
#define PELTA_LOOKUP_REAL_CONSUMER_CONTRACT_COLUMNS(C, T) \
    C(T, f_otoplz, Double, 0) C(T, f_otopln, Double, 0) C(T, f_otn_fs, Double, 0) \
    C(T, f_otopl_tp, Double, 0) C(T, f_ventil, Double, 0) C(T, f_kondiz, Double, 0) C(T, f_txz, Double, 0) \
    C(T, f_txop, Double, 0) C(T, f_txoo, Double, 0) C(T, f_gvop, Double, 0) C(T, f_gvoo, Double, 0) \
    C(T, f_gvpr, Double, 0) C(T, f_gvsm, Double, 0) C(T, f_gvps, Double, 0) C(T, f_gvpw, Double, 0)

// A whole row as read: the table's columns, then the contractual loads.
#define PELTA_LOOKUP_REAL_CONSUMER_ROW_COLUMNS(C, T) \
    PELTA_LOOKUP_REAL_CONSUMER_TABLE_COLUMNS(C, C, C, T) PELTA_LOOKUP_REAL_CONSUMER_CONTRACT_COLUMNS(C, T)

// "Потребитель обобщенный" in table order, each column with its use: K(...)
// for the columns a network keeps per consumer, L(...) for those read while
// the row is loaded (the contractual loads, the stored design flows), U(...)
// for those read only to check the row.
#define PELTA_LOOKUP_GENERAL_CONSUMER_TABLE_COLUMNS(K, L, U, T) \
    K(T, nomer, Counter, 0) K(T, sost, Text, 0) K(T, kod_p, Text, 0) K(T, uzel_p, Text, 0) K(T, pr_p, Text, 0) \
    K(T, kod, Text, 0) K(T, uzel, Text, 0) K(T, pr, Text, 0) U(T, name_building, Text, 0) K(T, h, Double, 0) \
    K(T, k_akkuml, Double, 0) K(T, geodz, Double, 0) U(T, geod_z, Double, 0) K(T, pr_avar_TP, Text, 0) \
    K(T, kodur, Text, 0) K(T, kodtr, Text, 0) U(T, kod_gvs, Text, 0) K(T, kodkv, Text, 0) \
    K(T, tpotepi__pod, Double, 0) K(T, tpotepi__obr, Double, 0) K(T, otopl_zco, Double, 0) \
    K(T, otopl_tp_zco, Double, 0) L(T, f_otopl_zco, Double, 0) L(T, f_otopl_tp_zco, Double, 0) \
    K(T, Tr_tv_co_zco, Double, 0) K(T, cx_zco, Text, 0) K(T, uf_zco, Double, 0) K(T, otopl_nco, Double, 0) \
    K(T, otopl_tp_nco, Double, 0) L(T, f_otopl_nco, Double, 0) L(T, f_otopl_tp_nco, Double, 0) \
    K(T, Tr_tv_co_nco, Double, 0) U(T, uf_nco, Double, 0) K(T, ventil_cv, Double, 0) \
    L(T, f_ventil_cv, Double, 0) K(T, kondiz, Double, 0) L(T, f_kondiz, Double, 0) K(T, txz, Double, 0) \
    K(T, txop, Double, 0) K(T, txoo, Double, 0) L(T, f_txz, Double, 0) L(T, f_txop, Double, 0) \
    L(T, f_txoo, Double, 0) U(T, dolja_vent_cv, Double, 0) K(T, Tr_tv_cv, Double, 0) K(T, otopl_pr, Double, 0) \
    K(T, otopl_tp_pr, Double, 0) L(T, f_otopl_pr, Double, 0) L(T, f_otopl_tp_pr, Double, 0) \
    K(T, cx_co_pr, Text, 0) K(T, gv_pr, Double, 0) L(T, f_gv_pr, Double, 0) K(T, gvs_max_pr, Double, 0) \
    U(T, rez_pr, Double, 0) U(T, T_pot_rez_pr, Double, 0) K(T, Tr_tv_co_pr, Double, 0) \
    K(T, Tr_gvs_pr, Double, 0) K(T, uf_zco_pr, Double, 0) K(T, otopl_sm, Double, 0) K(T, otopl_tp_sm, Double, 0) \
    L(T, f_otopl_sm, Double, 0) L(T, f_otopl_tp_sm, Double, 0) K(T, cx_co_sm, Text, 0) K(T, gv_sm, Double, 0) \
    L(T, f_gv_sm, Double, 0) K(T, gvs_max_sm, Double, 0) U(T, rez_sm, Double, 0) U(T, T_pot_rez_sm, Double, 0) \
    K(T, Tr_tv_co_sm, Double, 0) K(T, Tr_gvs_sm, Double, 0) K(T, uf_zco_sm, Double, 0) K(T, otopl_ps, Double, 0) \
    K(T, otopl_tp_ps, Double, 0) L(T, f_otopl_ps, Double, 0) L(T, f_otopl_tp_ps, Double, 0) \
    K(T, cx_co_ps, Text, 0) K(T, gv_ps, Double, 0) L(T, f_gv_ps, Double, 0) K(T, gvs_max_ps, Double, 0) \
    U(T, rez_ps, Double, 0) U(T, T_pot_rez_ps, Double, 0) K(T, Tr_tv_co_ps, Double, 0) \
    K(T, Tr_gvs_ps, Double, 0) K(T, uf_zco_ps, Double, 0) K(T, otopl_pw, Double, 0) K(T, otopl_tp_pw, Double, 0) \
    L(T, f_otopl_pw, Double, 0) L(T, f_otopl_tp_pw, Double, 0) K(T, cx_co_pw, Text, 0) K(T, gv_pw, Double, 0) \
    L(T, f_gv_pw, Double, 0) K(T, gvs_max_pw, Double, 0) U(T, rez_pw, Double, 0) U(T, T_pot_rez_pw, Double, 0) \
    K(T, Tr_tv_co_pw, Double, 0) K(T, Tr_gvs_pw, Double, 0) K(T, uf_zco_pw, Double, 0) K(T, gv_op, Double, 0) \
    K(T, gv_oo, Double, 0) L(T, f_gv_op, Double, 0) L(T, f_gv_oo, Double, 0) K(T, gvs_max_o, Double, 0) \
    K(T, rez_op, Double, 0) K(T, T_pot_rez_op, Double, 0) K(T, Tr_gvs_oo_op, Double, 0) U(T, pr_per_PD, Text, 0) \
    K(T, p_per_PD, Double, 0) K(T, utechp, Double, 0) K(T, utecho, Double, 0) U(T, pr_uchet, Text, 0) \
    U(T, a24, Double, 0) U(T, a25, Double, 0) U(T, p_min, Double, 0) K(T, gsz, Double, 0) K(T, gszl, Double, 0) \
    U(T, gszpr, Text, 0) K(T, gsop, Double, 0) U(T, gsoppr, Text, 0) K(T, gsoo, Double, 0) U(T, gsoopr, Text, 0) \
    U(T, prznz, Text, 0) U(T, prznp, Text, 0) U(T, przno, Text, 0) K(T, pP, Double, 0) K(T, pO, Double, 0) \
    L(T, G_otoplz, Double, 0) L(T, G_otopln, Double, 0) L(T, G_ventil, Double, 0) L(T, G_kondiz, Double, 0) \
    K(T, G_gvop, Double, 0) K(T, G_gvoo, Double, 0) L(T, G_rez, Double, 0) L(T, G_gvpr, Double, 0) \
    L(T, G_gvsm, Double, 0) L(T, G_gvps, Double, 0) L(T, G_gvpw, Double, 0) U(T, a12, Short, 0) \
    U(T, pP_fact, Double, 0) U(T, pO_fact, Double, 0)

// The columns kept per consumer.
#define PELTA_LOOKUP_GENERAL_CONSUMER_COLUMNS(C, T) \
    PELTA_LOOKUP_GENERAL_CONSUMER_TABLE_COLUMNS(C, PELTA_LOOKUP_NO_COLUMN, PELTA_LOOKUP_NO_COLUMN, T)
// A whole row as read.
#define PELTA_LOOKUP_GENERAL_CONSUMER_ROW_COLUMNS(C, T) PELTA_LOOKUP_GENERAL_CONSUMER_TABLE_COLUMNS(C, C, C, T)

// "Клапан трехходовой"
#define PELTA_LOOKUP_THREE_WAY_VALVE_COLUMNS(C, T) \
    C(T, nomer, Counter, 0) C(T, sost, Text, 0) C(T, kod_p, Text, 0) C(T, uzel_p, Text, 0) C(T, pr_p, Text, 0) \
    C(T, kod, Text, 0) C(T, uzel, Text, 0) C(T, pr, Text, 0) C(T, prz_klan, Text, 0) \
    C(T, u, Double, 0) C(T, dP_pot, Double, 0) C(T, h_1, Text, 0) C(T, h_2, Text, 0) C(T, A_treb, Double, 0) \
    C(T, k_kvs_treb, Long, 0) C(T, tip_klap, Text, 0) C(T, kv_s, Double, 0) C(T, organ, Text, 0) \
    C(T, dP, Double, 0) C(T, DN, Double, 0) C(T, Gmax, Double, 0) C(T, geod_z, Double, 0) C(T, geodz, Double, 0)

// "TN_График нормативных температур"
#define PELTA_LOOKUP_TEMP_GRAPH_COLUMNS(C, T) \
    C(T, kod_ist, Text, 0) C(T, tip, Text, 0) C(T, tn_1, Double, 0) C(T, tn_5, Double, 0) \
    C(T, tvn_r, Double, 0) C(T, t1_r, Double, 0) C(T, t2_r, Double, 0) C(T, t3_r, Double, 0) \
    C(T, q_r, Double, 0) C(T, t1_2r, Double, 0) C(T, t1_4r, Double, 0) C(T, tvb_tr, Double, 0) \
    C(T, uf, Double, 0) C(T, t2_2r, Double, 0) C(T, q_gv, Double, 0) C(T, tg_r, Double, 0) C(T, tx_r, Double, 0) \
    C(T, t2_gv, Double, 0) C(T, pr, Double, 0) C(T, g1, Double, 0) C(T, g2, Double, 0) C(T, t_gv1, Double, 0) \
    C(T, kod_tg, Long, 0) C(T, v, Double, 0) C(T, dt2_co, Double, 0) C(T, t2pod_parl, Double, 0) \
    C(T, dt2v_sm_noavm, Double, 0) C(T, dt2v_sm_avm, Double, 0) C(T, t1pod_sm, Double, 0) \
    C(T, t1pod_posll, Double, 0) C(T, dt2v_posl, Double, 0)

// "TG_Развернутый температурный график"
#define PELTA_LOOKUP_GRAPH_ROW_COLUMNS(C, T) \
    C(T, kod_tg, Long, 0) C(T, tn, Double, 0) C(T, Q_otn, Double, 0) C(T, t1, Double, 0) C(T, t2, Double, 0) \
    C(T, t3, Double, 0) C(T, tv, Double, 0) C(T, t_bn, Double, 0) C(T, tg, Double, 0)
// clang-format on

PELTA_TABLE_FAMILY(HeatSystem, "Система теплоснабжения", PELTA_LOOKUP_HEAT_SYSTEM_COLUMNS)
PELTA_TABLE_FAMILY(MonthlyTemps, "GT_Месячные температуры воздуха и грунта",
                   PELTA_LOOKUP_MONTHLY_TEMPS_COLUMNS)
PELTA_TABLE_FAMILY(VariationCoefs, "Коэффициенты вариации", PELTA_LOOKUP_VARIATION_COEFS_COLUMNS)
PELTA_TABLE_FAMILY(SpecificFlows, "Удельные расходы", PELTA_LOOKUP_SPECIFIC_FLOWS_COLUMNS)
PELTA_TABLE_FAMILY(DesignTemps, "Расчетные температуры", PELTA_LOOKUP_DESIGN_TEMPS_COLUMNS)
PELTA_TABLE_FAMILY(HeatSource, "Источник тепла", PELTA_LOOKUP_HEAT_SOURCE_COLUMNS)
PELTA_TABLE_FAMILY(SourceSchedule, "GO_Месячный график работы источника",
                   PELTA_LOOKUP_SOURCE_SCHEDULE_COLUMNS)
PELTA_TABLE_FAMILY(CalcScheme, "Расчетная схема", PELTA_LOOKUP_CALC_SCHEME_COLUMNS)
PELTA_TABLE_FAMILY(BuildingRow, "Здание", PELTA_LOOKUP_BUILDING_COLUMNS)
PELTA_TABLE_FAMILY(PlateHeatExchanger, "Теплообменник пластинчатый", PELTA_LOOKUP_PLATE_EXCHANGER_COLUMNS)
PELTA_TABLE_FAMILY(TubularHeatExchanger, "Теплообменник трубчатый", PELTA_LOOKUP_TUBULAR_EXCHANGER_COLUMNS)
PELTA_TABLE_FAMILY(RealConsumerRow, "Потребитель реальный", PELTA_LOOKUP_REAL_CONSUMER_ROW_COLUMNS)
PELTA_TABLE_FAMILY(GeneralConsumerRow, "Потребитель обобщенный", PELTA_LOOKUP_GENERAL_CONSUMER_ROW_COLUMNS)
PELTA_TABLE_FAMILY(ThreeWayValve, "Клапан трехходовой", PELTA_LOOKUP_THREE_WAY_VALVE_COLUMNS)
PELTA_TABLE_FAMILY(TempGraph, "TN_График нормативных температур", PELTA_LOOKUP_TEMP_GRAPH_COLUMNS)
PELTA_TABLE_FAMILY(GraphRow, "TG_Развернутый температурный график", PELTA_LOOKUP_GRAPH_ROW_COLUMNS)

// A building as the lookups keep it: the columns of "Здание" the engine reads
// after the load, its name in a TextArena. The row is read whole (every
// number column is checked), then kept in this form.
struct BuildingRecord {
    std::int32_t nomer_building = 0;
    CompactText name_building;
    double Tr_tv_co = 0.0;
};

// A column of a kept record: its texts stored in the lookups' text blocks.
template <class Kind> struct KeptColumn {
    using type = typename Kind::value_type;
    static type initial() { return Kind::initial(); }
    static type keep(type&& v, TextArena&) { return std::move(v); }
};
template <> struct KeptColumn<column_kind::Text> {
    using type = CompactText;
    static type initial() { return {}; }
    static type keep(std::string&& v, TextArena& texts) { return texts.store(v); }
};

#define PELTA_LOOKUP_KEPT_MEMBER(T, col, kind, size)                                                         \
    KeptColumn<column_kind::kind>::type col = KeptColumn<column_kind::kind>::initial();
// The integral members first, then the others: the short ones share words.
#define PELTA_LOOKUP_KEPT_INTEGRAL_MEMBER(T, col, kind, size)                                                \
    PELTA_LOOKUP_KEPT_INTEGRAL_##kind(T, col, kind, size)
#define PELTA_LOOKUP_KEPT_OTHER_MEMBER(T, col, kind, size) PELTA_LOOKUP_KEPT_OTHER_##kind(T, col, kind, size)
#define PELTA_LOOKUP_KEPT_INTEGRAL_Counter PELTA_LOOKUP_KEPT_MEMBER
#define PELTA_LOOKUP_KEPT_INTEGRAL_Long PELTA_LOOKUP_KEPT_MEMBER
#define PELTA_LOOKUP_KEPT_INTEGRAL_Short PELTA_LOOKUP_KEPT_MEMBER
#define PELTA_LOOKUP_KEPT_INTEGRAL_Double PELTA_LOOKUP_NO_COLUMN
#define PELTA_LOOKUP_KEPT_INTEGRAL_Text PELTA_LOOKUP_NO_COLUMN
#define PELTA_LOOKUP_KEPT_OTHER_Counter PELTA_LOOKUP_NO_COLUMN
#define PELTA_LOOKUP_KEPT_OTHER_Long PELTA_LOOKUP_NO_COLUMN
#define PELTA_LOOKUP_KEPT_OTHER_Short PELTA_LOOKUP_NO_COLUMN
#define PELTA_LOOKUP_KEPT_OTHER_Double PELTA_LOOKUP_KEPT_MEMBER
#define PELTA_LOOKUP_KEPT_OTHER_Text PELTA_LOOKUP_KEPT_MEMBER
#define PELTA_LOOKUP_KEPT_MEMBERS(COLUMNS, T)                                                                \
    COLUMNS(PELTA_LOOKUP_KEPT_INTEGRAL_MEMBER, T) COLUMNS(PELTA_LOOKUP_KEPT_OTHER_MEMBER, T)
#define PELTA_LOOKUP_KEEP_COLUMN(T, col, kind, size)                                                         \
    kept.col = KeptColumn<column_kind::kind>::keep(std::move(row.col), texts);

// A consumer as the network keeps it: the columns of
// PELTA_LOOKUP_REAL_CONSUMER_COLUMNS, its texts in a TextArena, and its name,
// a long text only the writers read, spelled with a byte per letter.
struct RealConsumerRecord {
    PELTA_LOOKUP_KEPT_MEMBERS(PELTA_LOOKUP_REAL_CONSUMER_COLUMNS, RealConsumer)
    SpelledText name_building;
};

// The kept record of a row read whole; its texts go to `texts`. Moves only
// the kept columns out of `row`.
inline RealConsumerRecord keptRealConsumer(RealConsumerRowRecord&& row, TextArena& texts) {
    RealConsumerRecord kept;
    PELTA_LOOKUP_REAL_CONSUMER_COLUMNS(PELTA_LOOKUP_KEEP_COLUMN, RealConsumer)
    kept.name_building = texts.spell(row.name_building);
    return kept;
}

// The columns of a consumer only the throttling pass reads, its texts in a TextArena.
struct RealConsumerThrottlingRecord {
    PELTA_LOOKUP_KEPT_MEMBERS(PELTA_LOOKUP_REAL_CONSUMER_THROTTLING_COLUMNS, RealConsumer)
};

// Those columns of a row read whole, moved out of `row`; its texts go to `texts`.
inline RealConsumerThrottlingRecord keptRealConsumerThrottling(RealConsumerRowRecord& row, TextArena& texts) {
    RealConsumerThrottlingRecord kept;
    PELTA_LOOKUP_REAL_CONSUMER_THROTTLING_COLUMNS(PELTA_LOOKUP_KEEP_COLUMN, RealConsumer)
    return kept;
}

// A generalised consumer as the network keeps it: the columns of
// PELTA_LOOKUP_GENERAL_CONSUMER_COLUMNS, its texts in a TextArena.
struct GeneralConsumerRecord {
    PELTA_LOOKUP_KEPT_MEMBERS(PELTA_LOOKUP_GENERAL_CONSUMER_COLUMNS, GeneralConsumer)
};

// The kept record of a row read whole; its texts go to `texts`.
inline GeneralConsumerRecord keptGeneralConsumer(GeneralConsumerRowRecord&& row, TextArena& texts) {
    GeneralConsumerRecord kept;
    PELTA_LOOKUP_GENERAL_CONSUMER_COLUMNS(PELTA_LOOKUP_KEEP_COLUMN, GeneralConsumer)
    return kept;
}
#undef PELTA_LOOKUP_KEEP_COLUMN
#undef PELTA_LOOKUP_KEPT_MEMBERS
#undef PELTA_LOOKUP_KEPT_OTHER_MEMBER
#undef PELTA_LOOKUP_KEPT_INTEGRAL_MEMBER
#undef PELTA_LOOKUP_KEPT_MEMBER
#undef PELTA_LOOKUP_KEPT_INTEGRAL_Counter
#undef PELTA_LOOKUP_KEPT_INTEGRAL_Long
#undef PELTA_LOOKUP_KEPT_INTEGRAL_Short
#undef PELTA_LOOKUP_KEPT_INTEGRAL_Double
#undef PELTA_LOOKUP_KEPT_INTEGRAL_Text
#undef PELTA_LOOKUP_KEPT_OTHER_Counter
#undef PELTA_LOOKUP_KEPT_OTHER_Long
#undef PELTA_LOOKUP_KEPT_OTHER_Short
#undef PELTA_LOOKUP_KEPT_OTHER_Double
#undef PELTA_LOOKUP_KEPT_OTHER_Text

} // namespace lookups
} // namespace pelta::engine
