SELECT g.kod_ist, v.V AS V,
  v.V * 0.0025 * 24.0 * g.length_1 AS psv01,
  v.V * 0.0025 * 24.0 * g.length_2 AS psv02,
  v.V * 0.0025 * 24.0 * g.length_3 AS psv03,
  v.V * 0.0025 * 24.0 * g.length_4 AS psv04,
  v.V * 0.0025 * 24.0 * g.length_5 AS psv05,
  v.V * 0.0025 * 24.0 * g.length_6 AS psv06,
  v.V * 0.0025 * 24.0 * g.length_7 AS psv07,
  v.V * 0.0025 * 24.0 * g.length_8 AS psv08,
  v.V * 0.0025 * 24.0 * g.length_9 AS psv09,
  v.V * 0.0025 * 24.0 * g.length_10 AS psv10,
  v.V * 0.0025 * 24.0 * g.length_11 AS psv11,
  v.V * 0.0025 * 24.0 * g.length_12 AS psv12
FROM (SELECT u.kod_ist, SUM(IIF(u.pr1 IS NULL OR u.pr1 = ' ', 2, 1) * 3.141592653589793 * (u.diametr / 1000.0) * (u.diametr / 1000.0) / 4.0 * u.dlina) AS V FROM UT_TEPLO_OUT AS u WHERE u.kod_ist = $IST$ GROUP BY u.kod_ist) AS v
  INNER JOIN [GO_Месячный график работы источника] AS g ON g.kod_ist = v.kod_ist
