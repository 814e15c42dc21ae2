SELECT g.kod_ist, 1 AS mes, g.length_1 AS n, 24.0 * g.length_1 AS hours, t.tn_long_1 AS tn, t.tgr_long_1 AS tgr,
  g.t1_1 AS t1A, g.t2_1 AS t2A, (g.t1_1 + g.t2_1) / 2.0 AS tsr, 0.0 AS ro
FROM [GO_Месячный график работы источника] AS g, [GT_Месячные температуры воздуха и грунта] AS t
UNION ALL
SELECT g.kod_ist, 2 AS mes, g.length_2 AS n, 24.0 * g.length_2 AS hours, t.tn_long_2 AS tn, t.tgr_long_2 AS tgr,
  g.t1_2 AS t1A, g.t2_2 AS t2A, (g.t1_2 + g.t2_2) / 2.0 AS tsr, 0.0 AS ro
FROM [GO_Месячный график работы источника] AS g, [GT_Месячные температуры воздуха и грунта] AS t
UNION ALL
SELECT g.kod_ist, 3 AS mes, g.length_3 AS n, 24.0 * g.length_3 AS hours, t.tn_long_3 AS tn, t.tgr_long_3 AS tgr,
  g.t1_3 AS t1A, g.t2_3 AS t2A, (g.t1_3 + g.t2_3) / 2.0 AS tsr, 0.0 AS ro
FROM [GO_Месячный график работы источника] AS g, [GT_Месячные температуры воздуха и грунта] AS t
UNION ALL
SELECT g.kod_ist, 4 AS mes, g.length_4 AS n, 24.0 * g.length_4 AS hours, t.tn_long_4 AS tn, t.tgr_long_4 AS tgr,
  g.t1_4 AS t1A, g.t2_4 AS t2A, (g.t1_4 + g.t2_4) / 2.0 AS tsr, 0.0 AS ro
FROM [GO_Месячный график работы источника] AS g, [GT_Месячные температуры воздуха и грунта] AS t
UNION ALL
SELECT g.kod_ist, 5 AS mes, g.length_5 AS n, 24.0 * g.length_5 AS hours, t.tn_long_5 AS tn, t.tgr_long_5 AS tgr,
  g.t1_5 AS t1A, g.t2_5 AS t2A, (g.t1_5 + g.t2_5) / 2.0 AS tsr, 0.0 AS ro
FROM [GO_Месячный график работы источника] AS g, [GT_Месячные температуры воздуха и грунта] AS t
UNION ALL
SELECT g.kod_ist, 6 AS mes, g.length_6 AS n, 24.0 * g.length_6 AS hours, t.tn_long_6 AS tn, t.tgr_long_6 AS tgr,
  g.t1_6 AS t1A, g.t2_6 AS t2A, (g.t1_6 + g.t2_6) / 2.0 AS tsr, 0.0 AS ro
FROM [GO_Месячный график работы источника] AS g, [GT_Месячные температуры воздуха и грунта] AS t
UNION ALL
SELECT g.kod_ist, 7 AS mes, g.length_7 AS n, 24.0 * g.length_7 AS hours, t.tn_long_7 AS tn, t.tgr_long_7 AS tgr,
  g.t1_7 AS t1A, g.t2_7 AS t2A, (g.t1_7 + g.t2_7) / 2.0 AS tsr, 0.0 AS ro
FROM [GO_Месячный график работы источника] AS g, [GT_Месячные температуры воздуха и грунта] AS t
UNION ALL
SELECT g.kod_ist, 8 AS mes, g.length_8 AS n, 24.0 * g.length_8 AS hours, t.tn_long_8 AS tn, t.tgr_long_8 AS tgr,
  g.t1_8 AS t1A, g.t2_8 AS t2A, (g.t1_8 + g.t2_8) / 2.0 AS tsr, 0.0 AS ro
FROM [GO_Месячный график работы источника] AS g, [GT_Месячные температуры воздуха и грунта] AS t
UNION ALL
SELECT g.kod_ist, 9 AS mes, g.length_9 AS n, 24.0 * g.length_9 AS hours, t.tn_long_9 AS tn, t.tgr_long_9 AS tgr,
  g.t1_9 AS t1A, g.t2_9 AS t2A, (g.t1_9 + g.t2_9) / 2.0 AS tsr, 0.0 AS ro
FROM [GO_Месячный график работы источника] AS g, [GT_Месячные температуры воздуха и грунта] AS t
UNION ALL
SELECT g.kod_ist, 10 AS mes, g.length_10 AS n, 24.0 * g.length_10 AS hours, t.tn_long_10 AS tn, t.tgr_long_10 AS tgr,
  g.t1_10 AS t1A, g.t2_10 AS t2A, (g.t1_10 + g.t2_10) / 2.0 AS tsr, 0.0 AS ro
FROM [GO_Месячный график работы источника] AS g, [GT_Месячные температуры воздуха и грунта] AS t
UNION ALL
SELECT g.kod_ist, 11 AS mes, g.length_11 AS n, 24.0 * g.length_11 AS hours, t.tn_long_11 AS tn, t.tgr_long_11 AS tgr,
  g.t1_11 AS t1A, g.t2_11 AS t2A, (g.t1_11 + g.t2_11) / 2.0 AS tsr, 0.0 AS ro
FROM [GO_Месячный график работы источника] AS g, [GT_Месячные температуры воздуха и грунта] AS t
UNION ALL
SELECT g.kod_ist, 12 AS mes, g.length_12 AS n, 24.0 * g.length_12 AS hours, t.tn_long_12 AS tn, t.tgr_long_12 AS tgr,
  g.t1_12 AS t1A, g.t2_12 AS t2A, (g.t1_12 + g.t2_12) / 2.0 AS tsr, 0.0 AS ro
FROM [GO_Месячный график работы источника] AS g, [GT_Месячные температуры воздуха и грунта] AS t
