/*
 * One page class serves all three instruments, and an InstrumentKind record supplies what differs
 * between them. Declaration turns the record into three rows, and the constructor binds a type
 * picker when the record names a catalogue member. The field of the third row depends on the
 * element's stored pipe sign, so OnInitDialog fills it in.
 */
#include "dialogs/pages/instrumentpages.h"

#include "dialogs/framework/librarystrings.h"

namespace pelta::dialogs {

namespace {

constexpr const char* kSupplyPipe = "П";
// The placeholder of the measured-value row until the page opens.
constexpr const char* kMeasuredPlaceholder = "";

} // namespace

// Pages keep a reference to their record and not a copy, so a record must outlive its pages, as
// these static members do.
const InstrumentKind CMainDlg_PRESS::kKind = {"Манометр", "opis_mt", "nomer_mt", "pr",
                                              "p1_izm",   "p2_izm",  "MN_"};
const InstrumentKind CMainDlg_TERMO::kKind = {"Термометр", "opis_tr", "nomer_tr", "pr",
                                              "t1_izm",    "t2_izm",  "TO_"};
const InstrumentKind CMainDlg_FLOW::kKind = {"Расходомер", "opis_rg", "nomer_rg", "pr1",
                                             "g1_izm",     "g2_izm",  nullptr};

PageDeclaration CInstrumentPage::Declaration(const InstrumentKind& kind) {
    PageDeclaration page;
    page.table = kind.table;
    page.firstNode = true;
    page.connectionNode = true;
    page.listCount = 2;
    // A null member is the test for the flow meter, so giving that record a catalogue member would
    // also take away its second node and pipe sign title.
    if (!kind.member) {
        // The flow meter sits between two nodes and shows its pipe sign.
        page.secondNode = true;
        page.pipeSignTitle = StringFlowMeter;
    }
    page.rows = {
        {kind.description, EditorNumber},
        {kind.typeField, EditorAction, -1, -1, 1},
        {kMeasuredPlaceholder, EditorNumber},
    };
    return page;
}

CInstrumentPage::CInstrumentPage(CDatabaseSet* databases, int& key, const InstrumentKind& kind,
                                 QWidget* parent)
    : CCataloguePage(databases, key, Declaration(kind), parent), kind_(kind) {
    if (kind.member)
        bindPicker(kind.member, kCodes, kTexts);
}

void CInstrumentPage::OnInitDialog() {
    std::string sign;
    ReadTextField(sign, kind_.signField);
    // For the manometer, "П" selects p1_izm, while any other sign, an empty one included, selects
    // p2_izm.
    measuredField_ = sign == kSupplyPipe ? kind_.supplyField : kind_.returnField;
    // The measured value must stay the last declared row. Its field is set before the base call,
    // which would otherwise run with the placeholder.
    declarationToComplete().rows.back().field = measuredField_;
    CCataloguePage::OnInitDialog();
}

CMainDlg_PRESS::CMainDlg_PRESS(CDatabaseSet* databases, int& key, QWidget* parent)
    : CInstrumentPage(databases, key, kKind, parent) {
    setObjectName(QStringLiteral("CMainDlg_PRESS"));
}

CMainDlg_TERMO::CMainDlg_TERMO(CDatabaseSet* databases, int& key, QWidget* parent)
    : CInstrumentPage(databases, key, kKind, parent) {
    setObjectName(QStringLiteral("CMainDlg_TERMO"));
}

CMainDlg_FLOW::CMainDlg_FLOW(CDatabaseSet* databases, int& key, QWidget* parent)
    : CInstrumentPage(databases, key, kKind, parent) {
    setObjectName(QStringLiteral("CMainDlg_FLOW"));
}

} // namespace pelta::dialogs
