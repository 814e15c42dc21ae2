SELECT u.kod1, u.uzel1, u.pr1, u.kod2, u.uzel2, u.name_typ, u.dlina,
  u.q01 * u.dlina * Nz((SELECT MAX(k.beta) FROM UT_KTP_OUT AS k WHERE k.name_typ = u.name_typ AND ABS(k.diam - (u.diametr + 2 * u.tol)) < 0.001), 1.0) * 24.0 * g.length_1 / 1000000.0 AS Q01,
  u.q02 * u.dlina * Nz((SELECT MAX(k.beta) FROM UT_KTP_OUT AS k WHERE k.name_typ = u.name_typ AND ABS(k.diam - (u.diametr + 2 * u.tol)) < 0.001), 1.0) * 24.0 * g.length_2 / 1000000.0 AS Q02,
  u.q03 * u.dlina * Nz((SELECT MAX(k.beta) FROM UT_KTP_OUT AS k WHERE k.name_typ = u.name_typ AND ABS(k.diam - (u.diametr + 2 * u.tol)) < 0.001), 1.0) * 24.0 * g.length_3 / 1000000.0 AS Q03,
  u.q04 * u.dlina * Nz((SELECT MAX(k.beta) FROM UT_KTP_OUT AS k WHERE k.name_typ = u.name_typ AND ABS(k.diam - (u.diametr + 2 * u.tol)) < 0.001), 1.0) * 24.0 * g.length_4 / 1000000.0 AS Q04,
  u.q05 * u.dlina * Nz((SELECT MAX(k.beta) FROM UT_KTP_OUT AS k WHERE k.name_typ = u.name_typ AND ABS(k.diam - (u.diametr + 2 * u.tol)) < 0.001), 1.0) * 24.0 * g.length_5 / 1000000.0 AS Q05,
  u.q06 * u.dlina * Nz((SELECT MAX(k.beta) FROM UT_KTP_OUT AS k WHERE k.name_typ = u.name_typ AND ABS(k.diam - (u.diametr + 2 * u.tol)) < 0.001), 1.0) * 24.0 * g.length_6 / 1000000.0 AS Q06,
  u.q07 * u.dlina * Nz((SELECT MAX(k.beta) FROM UT_KTP_OUT AS k WHERE k.name_typ = u.name_typ AND ABS(k.diam - (u.diametr + 2 * u.tol)) < 0.001), 1.0) * 24.0 * g.length_7 / 1000000.0 AS Q07,
  u.q08 * u.dlina * Nz((SELECT MAX(k.beta) FROM UT_KTP_OUT AS k WHERE k.name_typ = u.name_typ AND ABS(k.diam - (u.diametr + 2 * u.tol)) < 0.001), 1.0) * 24.0 * g.length_8 / 1000000.0 AS Q08,
  u.q09 * u.dlina * Nz((SELECT MAX(k.beta) FROM UT_KTP_OUT AS k WHERE k.name_typ = u.name_typ AND ABS(k.diam - (u.diametr + 2 * u.tol)) < 0.001), 1.0) * 24.0 * g.length_9 / 1000000.0 AS Q09,
  u.q10 * u.dlina * Nz((SELECT MAX(k.beta) FROM UT_KTP_OUT AS k WHERE k.name_typ = u.name_typ AND ABS(k.diam - (u.diametr + 2 * u.tol)) < 0.001), 1.0) * 24.0 * g.length_10 / 1000000.0 AS Q10,
  u.q11 * u.dlina * Nz((SELECT MAX(k.beta) FROM UT_KTP_OUT AS k WHERE k.name_typ = u.name_typ AND ABS(k.diam - (u.diametr + 2 * u.tol)) < 0.001), 1.0) * 24.0 * g.length_11 / 1000000.0 AS Q11,
  u.q12 * u.dlina * Nz((SELECT MAX(k.beta) FROM UT_KTP_OUT AS k WHERE k.name_typ = u.name_typ AND ABS(k.diam - (u.diametr + 2 * u.tol)) < 0.001), 1.0) * 24.0 * g.length_12 / 1000000.0 AS Q12
FROM UT_TEPLO_OUT AS u INNER JOIN [GO_Месячный график работы источника] AS g ON g.kod_ist = u.kod_ist
WHERE u.kod_ist = $IST$
