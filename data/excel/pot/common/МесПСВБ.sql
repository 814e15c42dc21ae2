SELECT p.kod_ist, t.mes, t.ro,
  IIF(t.mes = 1, p.psv01, IIF(t.mes = 2, p.psv02, IIF(t.mes = 3, p.psv03, IIF(t.mes = 4, p.psv04,
  IIF(t.mes = 5, p.psv05, IIF(t.mes = 6, p.psv06, IIF(t.mes = 7, p.psv07, IIF(t.mes = 8, p.psv08,
  IIF(t.mes = 9, p.psv09, IIF(t.mes = 10, p.psv10, IIF(t.mes = 11, p.psv11, p.psv12))))))))))) AS psv,
  t.ro * IIF(t.mes = 1, p.psv01, IIF(t.mes = 2, p.psv02, IIF(t.mes = 3, p.psv03, IIF(t.mes = 4, p.psv04,
  IIF(t.mes = 5, p.psv05, IIF(t.mes = 6, p.psv06, IIF(t.mes = 7, p.psv07, IIF(t.mes = 8, p.psv08,
  IIF(t.mes = 9, p.psv09, IIF(t.mes = 10, p.psv10, IIF(t.mes = 11, p.psv11, p.psv12))))))))))) AS G
FROM [POT_МесПСВФакт] AS p INNER JOIN TEMP_PROD_OUT AS t ON t.kod_ist = p.kod_ist
ORDER BY t.mes
