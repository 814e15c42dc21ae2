#pragma once
// The pages test with catalogues of its own: a program folder whose
// "СтандОбор.mdb", "Вспомогат.mdb" and "Справочная.mdb" are made empty from the schema model
// (every other file is the shipped one), rows added by each test.

#include <map>
#include <string>

#include "dialogs/pages/tests/pagesfixture.h"
#include "platform/dao/variant.h"

class QDialog;

namespace pelta::dialogs {
class CFromInfo;
} // namespace pelta::dialogs

namespace pelta::dialogs::testing {

class CatalogueTest : public PagesTest {
protected:
    void SetUp() override;

    // A row of a catalogue table ("СтандОбор.mdb", "Вспомогат.mdb" or "Справочная.mdb").
    void addCatalogueRow(const std::string& file, const std::string& table,
                         const std::map<std::string, dao::Variant>& values);
    void executeOn(const std::string& file, const std::string& sql);
};

// The picker's grid.
CEditGrid& pickerGrid(QDialog* dialog);
// Selects data row `row` of an open picker as a click does.
void clickPickerRow(CFromInfo& picker, int row);

} // namespace pelta::dialogs::testing
