SELECT g.kod_ist, 1 AS mes, t.tn_long_1 AS tn, t.tgr_long_1 AS tgr, g.t1_1 AS t1A, g.t2_1 AS t2A, 0.0 AS ro
FROM [GO_Месячный график работы источника] AS g, [GT_Месячные температуры воздуха и грунта] AS t
UNION ALL
SELECT g.kod_ist, 2 AS mes, t.tn_long_2 AS tn, t.tgr_long_2 AS tgr, g.t1_2 AS t1A, g.t2_2 AS t2A, 0.0 AS ro
FROM [GO_Месячный график работы источника] AS g, [GT_Месячные температуры воздуха и грунта] AS t
UNION ALL
SELECT g.kod_ist, 3 AS mes, t.tn_long_3 AS tn, t.tgr_long_3 AS tgr, g.t1_3 AS t1A, g.t2_3 AS t2A, 0.0 AS ro
FROM [GO_Месячный график работы источника] AS g, [GT_Месячные температуры воздуха и грунта] AS t
UNION ALL
SELECT g.kod_ist, 4 AS mes, t.tn_long_4 AS tn, t.tgr_long_4 AS tgr, g.t1_4 AS t1A, g.t2_4 AS t2A, 0.0 AS ro
FROM [GO_Месячный график работы источника] AS g, [GT_Месячные температуры воздуха и грунта] AS t
UNION ALL
SELECT g.kod_ist, 5 AS mes, t.tn_long_5 AS tn, t.tgr_long_5 AS tgr, g.t1_5 AS t1A, g.t2_5 AS t2A, 0.0 AS ro
FROM [GO_Месячный график работы источника] AS g, [GT_Месячные температуры воздуха и грунта] AS t
UNION ALL
SELECT g.kod_ist, 6 AS mes, t.tn_long_6 AS tn, t.tgr_long_6 AS tgr, g.t1_6 AS t1A, g.t2_6 AS t2A, 0.0 AS ro
FROM [GO_Месячный график работы источника] AS g, [GT_Месячные температуры воздуха и грунта] AS t
UNION ALL
SELECT g.kod_ist, 7 AS mes, t.tn_long_7 AS tn, t.tgr_long_7 AS tgr, g.t1_7 AS t1A, g.t2_7 AS t2A, 0.0 AS ro
FROM [GO_Месячный график работы источника] AS g, [GT_Месячные температуры воздуха и грунта] AS t
UNION ALL
SELECT g.kod_ist, 8 AS mes, t.tn_long_8 AS tn, t.tgr_long_8 AS tgr, g.t1_8 AS t1A, g.t2_8 AS t2A, 0.0 AS ro
FROM [GO_Месячный график работы источника] AS g, [GT_Месячные температуры воздуха и грунта] AS t
UNION ALL
SELECT g.kod_ist, 9 AS mes, t.tn_long_9 AS tn, t.tgr_long_9 AS tgr, g.t1_9 AS t1A, g.t2_9 AS t2A, 0.0 AS ro
FROM [GO_Месячный график работы источника] AS g, [GT_Месячные температуры воздуха и грунта] AS t
UNION ALL
SELECT g.kod_ist, 10 AS mes, t.tn_long_10 AS tn, t.tgr_long_10 AS tgr, g.t1_10 AS t1A, g.t2_10 AS t2A, 0.0 AS ro
FROM [GO_Месячный график работы источника] AS g, [GT_Месячные температуры воздуха и грунта] AS t
UNION ALL
SELECT g.kod_ist, 11 AS mes, t.tn_long_11 AS tn, t.tgr_long_11 AS tgr, g.t1_11 AS t1A, g.t2_11 AS t2A, 0.0 AS ro
FROM [GO_Месячный график работы источника] AS g, [GT_Месячные температуры воздуха и грунта] AS t
UNION ALL
SELECT g.kod_ist, 12 AS mes, t.tn_long_12 AS tn, t.tgr_long_12 AS tgr, g.t1_12 AS t1A, g.t2_12 AS t2A, 0.0 AS ro
FROM [GO_Месячный график работы источника] AS g, [GT_Месячные температуры воздуха и грунта] AS t
