#pragma once
// Captions and units of the fields of a table in pelta's grid dialogs: the
// Help and Stand_Razmer of the field's row of "Help_<table>" in
// "Help_Основная.mdb", the unit replaced by the user's unit of the row's
// quantity (Velichina) in "ЕдиницыПользователя" of "Единицы.mdb" when both
// units have a factor there (the values are then shown converted). Every
// look-up binds its value; a missing database, table or row leaves the field
// name as caption and the unit empty (or the stored one).

#include <optional>
#include <string>
#include <vector>

#include "dialogs/reference/unitsandresults.h"
#include "platform/dao/sqltext.h"

namespace pelta::results {

struct FieldUnitCaption {
    std::string caption;
    std::string unit;
    // Set when `unit` is the user's unit and stored values are converted into it.
    std::optional<dialogs::UserUnitConversion> conversion;
};

std::vector<FieldUnitCaption> userUnitCaptions(const std::string& programFolder, const std::string& table,
                                               const std::vector<std::string>& fields);

// One bound of the regime-parameter analysis: field, ">=" or "<=", value.
struct AnalysisCondition {
    std::string field;
    std::string op;
    double value = 0.0;
};

// "SELECT * FROM [table] WHERE [a] >= ? AND [b] <= ?" with the values bound;
// without conditions every row.
dao::SqlText analysisQuery(const std::string& table, const std::vector<AnalysisCondition>& conditions);

} // namespace pelta::results
