SELECT p.kod_ist, p.V + Nz((SELECT SUM(n.V) FROM [POT_Нагрузки] AS n), 0) AS V,
  p.psv01 * (p.V + Nz((SELECT SUM(n.V) FROM [POT_Нагрузки] AS n), 0)) / p.V AS psv01,
  p.psv02 * (p.V + Nz((SELECT SUM(n.V) FROM [POT_Нагрузки] AS n), 0)) / p.V AS psv02,
  p.psv03 * (p.V + Nz((SELECT SUM(n.V) FROM [POT_Нагрузки] AS n), 0)) / p.V AS psv03,
  p.psv04 * (p.V + Nz((SELECT SUM(n.V) FROM [POT_Нагрузки] AS n), 0)) / p.V AS psv04,
  p.psv05 * (p.V + Nz((SELECT SUM(n.V) FROM [POT_Нагрузки] AS n), 0)) / p.V AS psv05,
  p.psv06 * (p.V + Nz((SELECT SUM(n.V) FROM [POT_Нагрузки] AS n), 0)) / p.V AS psv06,
  p.psv07 * (p.V + Nz((SELECT SUM(n.V) FROM [POT_Нагрузки] AS n), 0)) / p.V AS psv07,
  p.psv08 * (p.V + Nz((SELECT SUM(n.V) FROM [POT_Нагрузки] AS n), 0)) / p.V AS psv08,
  p.psv09 * (p.V + Nz((SELECT SUM(n.V) FROM [POT_Нагрузки] AS n), 0)) / p.V AS psv09,
  p.psv10 * (p.V + Nz((SELECT SUM(n.V) FROM [POT_Нагрузки] AS n), 0)) / p.V AS psv10,
  p.psv11 * (p.V + Nz((SELECT SUM(n.V) FROM [POT_Нагрузки] AS n), 0)) / p.V AS psv11,
  p.psv12 * (p.V + Nz((SELECT SUM(n.V) FROM [POT_Нагрузки] AS n), 0)) / p.V AS psv12
FROM [POT_МесПСВ] AS p
WHERE p.V > 0
