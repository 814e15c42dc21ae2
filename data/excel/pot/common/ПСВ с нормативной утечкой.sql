SELECT b.kod_ist, SUM(b.psv) AS psv, SUM(b.G) AS G
FROM [POT_МесПСВБ] AS b
GROUP BY b.kod_ist
