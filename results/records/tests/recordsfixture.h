#pragma once
// Fixtures of the record dialogs' tests: the application object, a scheme
// database with a real consumer, its elevator table and a node table with a
// hidden column after the key, and a shapefile written through shapelib with
// its texts in code page 1251.

#include <QApplication>

#include <string>
#include <vector>

namespace pelta::results::testing {

QApplication& application();

// "Потребитель реальный" (nomer, kod, uzel, name, x1, y1, coord, q) with
// consumers 1 (kod "К1", uzel "У1") and 2; "Элеватор" (nomer, kod, uzel, dc,
// regime) with an elevator of consumer 2 only; "Узел" (nomer, X1, name, h,
// dlina). Returns the path.
std::string writeSchemeDatabase(const std::string& path);

// The values of one row of a table, as text by column name.
std::vector<std::string> rowTexts(const std::string& database, const std::string& sql);
int countRows(const std::string& database, const std::string& sql);

// A point shapefile "<base>.shp" with fields ID (N), NAME (C), STREET (C),
// AREA (N 2 decimals), BUILT (D) and three records, NAME and STREET in
// Cyrillic, encoded in code page 1251 with a ".cpg".
void writeShapefile(const std::string& base);

} // namespace pelta::results::testing
