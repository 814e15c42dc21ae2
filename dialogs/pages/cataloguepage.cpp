/*
 * Ties the cells of a declared page to catalogue pickers through one list of bindings. The
 * bindings drive three things: filling the key lists, turning a stored key into its shown name
 * when a field is read, and choosing the picker a cell action runs. Pickers therefore have to be
 * bound before those calls for them to take part.
 */
#include "dialogs/pages/cataloguepage.h"

#include "dialogs/framework/combowindow.h"

namespace pelta::dialogs {

CCataloguePage::CCataloguePage(CDatabaseSet* databases, int& key, PageDeclaration declaration,
                               QWidget* parent)
    : CDeclaredPage(databases, key, std::move(declaration), parent) {}

// An id without a member adds no binding. The binding keeps a pointer to the member, not a copy.
void CCataloguePage::bindPicker(const char* memberId, int codes, int texts) {
    if (const CatalogueMember* member = findCatalogueMember(memberId))
        pickers_.push_back({member, {codes, texts}});
}

void CCataloguePage::FillLists(ComboLists& lists) {
    for (const PickerBinding& binding : pickers_)
        fillCatalogueKeyList(*this, *binding.member, binding.keyList.codes, binding.keyList.texts, &lists);
}

// Only key fields are mapped, from the codes list to the texts list; other fields pass through
// unchanged.
void CCataloguePage::OnFieldRead(const std::string& field, std::string& value) {
    for (const PickerBinding& binding : pickers_)
        if (binding.member->keyField && field == binding.member->keyField)
            combo()->MapListValue(binding.keyList.texts, binding.keyList.codes, value);
}

int CCataloguePage::OnCellAction(int code, int actionCode) {
    if (code != kCellActionCode)
        return 0;
    // The first binding with the action code wins. A cancelled picker still answers 1; only NoKey
    // gives 0.
    for (const PickerBinding& binding : pickers_)
        if (binding.member->actionCode == actionCode)
            return runCataloguePicker(*this, *binding.member, binding.keyList) == PickerRun::NoKey ? 0 : 1;
    return 1;
}

} // namespace pelta::dialogs
