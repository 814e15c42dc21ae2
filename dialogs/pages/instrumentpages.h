#pragma once
// The main pages of the measuring instruments: the manometer (CMainDlg_PRESS)
// and the thermometer (CMainDlg_TERMO) at a node, the flow meter
// (CMainDlg_FLOW) between two nodes. Each keeps a description, a type and the
// measured value; the value row is bound once, when the page opens, to the
// supply field when the element's pipe sign is exactly "П" and to the return
// field otherwise. The flow meter's type cell opens nothing.

#include "dialogs/pages/cataloguepage.h"

namespace pelta::dialogs {

// One instrument: its table, fields and catalogue.
struct InstrumentKind {
    const char* table;
    const char* description;
    const char* typeField;
    const char* signField; // the pipe sign that chooses the measured field
    const char* supplyField;
    const char* returnField;
    const char* member; // catalogue member; null: none
};

class CInstrumentPage : public CCataloguePage {
    Q_OBJECT
public:
    static constexpr int kCodes = 0;
    static constexpr int kTexts = 1;

    CInstrumentPage(CDatabaseSet* databases, int& key, const InstrumentKind& kind, QWidget* parent = nullptr);
    static PageDeclaration Declaration(const InstrumentKind& kind);
    // The field the measured-value row shows.
    const char* measuredField() const { return measuredField_; }

protected:
    void OnInitDialog() override;

private:
    const InstrumentKind& kind_;
    const char* measuredField_ = nullptr;
};

class CMainDlg_PRESS : public CInstrumentPage {
    Q_OBJECT
public:
    static const InstrumentKind kKind;
    CMainDlg_PRESS(CDatabaseSet* databases, int& key, QWidget* parent = nullptr);
};

class CMainDlg_TERMO : public CInstrumentPage {
    Q_OBJECT
public:
    static const InstrumentKind kKind;
    CMainDlg_TERMO(CDatabaseSet* databases, int& key, QWidget* parent = nullptr);
};

class CMainDlg_FLOW : public CInstrumentPage {
    Q_OBJECT
public:
    static const InstrumentKind kKind;
    CMainDlg_FLOW(CDatabaseSet* databases, int& key, QWidget* parent = nullptr);
};

} // namespace pelta::dialogs
