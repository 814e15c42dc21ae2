SELECT u.kod1, u.name_typ, u.diametr_usl, SUM(IIF(u.pr1 IS NULL OR u.pr1 = ' ', 2, 1) * u.dlina) AS L,
  SUM(IIF(u.pr1 IS NULL OR u.pr1 = ' ', 2, 1) * (u.diametr + 2 * u.tol) / 1000.0 * u.dlina) AS M
FROM UT_TEPLO_OUT AS u
WHERE u.kod_ist = $IST$
GROUP BY u.kod1, u.name_typ, u.diametr_usl
