SELECT
  SUM(m.Q01) AS Q01,
  SUM(m.Q02) AS Q02,
  SUM(m.Q03) AS Q03,
  SUM(m.Q04) AS Q04,
  SUM(m.Q05) AS Q05,
  SUM(m.Q06) AS Q06,
  SUM(m.Q07) AS Q07,
  SUM(m.Q08) AS Q08,
  SUM(m.Q09) AS Q09,
  SUM(m.Q10) AS Q10,
  SUM(m.Q11) AS Q11,
  SUM(m.Q12) AS Q12
FROM [POT_Месячные потери через изоляцию] AS m
