SELECT u.kod1, u.uzel1, u.pr1, u.kod2, u.uzel2, u.name_typ, u.year, u.dlina, u.q,
  Nz((SELECT MAX(k.beta) FROM UT_KTP_OUT AS k WHERE k.name_typ = u.name_typ AND ABS(k.diam - (u.diametr + 2 * u.tol)) < 0.001), 1.0) AS beta,
  u.q * u.dlina * Nz((SELECT MAX(k.beta) FROM UT_KTP_OUT AS k WHERE k.name_typ = u.name_typ AND ABS(k.diam - (u.diametr + 2 * u.tol)) < 0.001), 1.0) / 1000000.0 AS Q_god
FROM UT_TEPLO_OUT AS u
WHERE u.kod_ist = $IST$
