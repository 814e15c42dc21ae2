SELECT r.kod, r.uzel, r.otoplz, r.otopln, r.ventil, r.kondiz, r.gvop, r.gvoo, r.a24, r.a25,
  r.a24 * r.otoplz + r.a25 * (r.ventil + r.kondiz) AS V
FROM [Потребитель реальный] AS r INNER JOIN [Расчетная схема] AS s ON s.kod_rs = r.kod
WHERE s.kod_ist = $IST$
