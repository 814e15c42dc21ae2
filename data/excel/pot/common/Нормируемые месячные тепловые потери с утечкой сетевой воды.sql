SELECT q.mes, q.Q AS Q_utechka,
  IIF(q.mes = 1, i.Q01, IIF(q.mes = 2, i.Q02, IIF(q.mes = 3, i.Q03, IIF(q.mes = 4, i.Q04,
  IIF(q.mes = 5, i.Q05, IIF(q.mes = 6, i.Q06, IIF(q.mes = 7, i.Q07, IIF(q.mes = 8, i.Q08,
  IIF(q.mes = 9, i.Q09, IIF(q.mes = 10, i.Q10, IIF(q.mes = 11, i.Q11, i.Q12))))))))))) AS Q_izol
FROM [POT_МесТеплоПСВФакт] AS q, [POT_Месячные потери через изоляцию Факт] AS i
ORDER BY q.mes
