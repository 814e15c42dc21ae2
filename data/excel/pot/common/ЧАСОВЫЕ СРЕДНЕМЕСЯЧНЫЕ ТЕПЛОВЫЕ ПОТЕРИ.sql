SELECT n.mes, p.hours, n.Q_izol + n.Q_utechka AS Q,
  IIF(p.hours > 0, (n.Q_izol + n.Q_utechka) / p.hours, 0) AS Q_chas
FROM [POT_Нормируемые месячные тепловые потери с утечкой сетевой воды] AS n
  INNER JOIN TEMP_PROD4_OUT AS p ON (p.mes = n.mes AND p.kod_ist = $IST$)
ORDER BY n.mes
