SELECT g.kod_ist,
g.length_1, g.t1_1, g.t2_1,
g.length_2, g.t1_2, g.t2_2,
g.length_3, g.t1_3, g.t2_3,
g.length_4, g.t1_4, g.t2_4,
g.length_5, g.t1_5, g.t2_5,
g.length_6, g.t1_6, g.t2_6,
g.length_7, g.t1_7, g.t2_7,
g.length_8, g.t1_8, g.t2_8,
g.length_9, g.t1_9, g.t2_9,
g.length_10, g.t1_10, g.t2_10,
g.length_11, g.t1_11, g.t2_11,
g.length_12, g.t1_12, g.t2_12
FROM [GO_Месячный график работы источника] AS g
