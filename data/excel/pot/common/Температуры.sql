SELECT p.mes, p.n, p.hours, p.tn, p.tgr, p.t1A, p.t2A, p.tsr, p.ro
FROM TEMP_PROD4_OUT AS p
WHERE p.kod_ist = $IST$
ORDER BY p.mes
