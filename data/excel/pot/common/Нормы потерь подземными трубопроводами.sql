SELECT t.kod, t.y, t.diametr_usl, t.diametr, t.kolwork, t.tgr, t.t1, t.t2, t.q_K_P, t.q_K_O, t.q_B_P, t.q_B_O
FROM TEPLO_T_OUT AS t
WHERE t.kod IN (SELECT s.kod_rs FROM [Расчетная схема] AS s WHERE s.kod_ist = $IST$)
