#pragma once
// CCataloguePage: a declared page whose cells start catalogue pickers. The
// page binds cell action codes to catalogue members, each with the list pair
// that shows the member's stored key as its catalogue name; it fills those
// pairs with its other lists, shows each key field through its pair, and
// runs the member bound to the action code of a call button or page-action
// cell. An action code bound to nothing does nothing.

#include <vector>

#include "dialogs/pages/catalogpickers.h"
#include "dialogs/pages/declaredpage.h"

namespace pelta::dialogs {

class CCataloguePage : public CDeclaredPage {
    Q_OBJECT
public:
    struct PickerBinding {
        const CatalogueMember* member;
        CatalogueKeyList keyList;
    };

    CCataloguePage(CDatabaseSet* databases, int& key, PageDeclaration declaration, QWidget* parent = nullptr);

    // Binds `member` (by id) to its action code, its key shown through the lists `codes` and `texts`.
    void bindPicker(const char* memberId, int codes, int texts);
    const std::vector<PickerBinding>& pickers() const { return pickers_; }

    // The cell action: 0 for another code than 10; otherwise runs the bound
    // picker and answers 1, or 0 when its current key could not be read.
    int OnCellAction(int code, int actionCode) override;

    void OnFieldRead(const std::string& field, std::string& value) override;

protected:
    // Fills the key list pairs; a page that fills more lists calls it first.
    void FillLists(ComboLists& lists) override;

private:
    std::vector<PickerBinding> pickers_;
};

} // namespace pelta::dialogs
