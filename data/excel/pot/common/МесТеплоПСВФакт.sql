SELECT b.kod_ist, b.mes, b.G, t.t1A, t.t2A, s.tx,
  b.G * ((t.t1A + t.t2A) / 2.0 - s.tx) / 1000.0 AS Q
FROM ([POT_МесПСВБ] AS b INNER JOIN TEMP_PROD_OUT AS t ON (t.kod_ist = b.kod_ist AND t.mes = b.mes)),
  [Система теплоснабжения] AS s
ORDER BY b.mes
