#pragma once
// The pages of the nodes that are rows attached to a network node and not
// drawn themselves: the make-up node (CMainDlg_USELPODP, with its storage
// tank on CVault_USELPODP, both on one row of "Узел подпитки") and the node
// with a fixed head (CMainDlg_USELRASH on "Узел с заданным напором").
//
// The make-up node's page stores its node key (kod, uzel, pr) itself and
// retitles the window at once from the key as stored; a key the database
// refuses keeps the old text and the old title. The tank page is made with
// the key its main page settled and never makes a row.

#include "dialogs/pages/declaredpage.h"

namespace pelta::dialogs {

class CMainDlg_USELPODP : public CDeclaredPage {
    Q_OBJECT
public:
    static constexpr int kPipeCodes = 0;
    static constexpr int kPipeTexts = 1;
    static constexpr int kSchemeCodes = 2;
    static constexpr int kSchemeTexts = 3;

    CMainDlg_USELPODP(CDatabaseSet* databases, int& key, QWidget* parent = nullptr);
    static PageDeclaration Declaration();
    bool OnFieldEdited(const GridCellInfo& cell) override;

protected:
    void FillLists(ComboLists& lists) override;
};

class CVault_USELPODP : public CDeclaredPage {
    Q_OBJECT
public:
    static constexpr int kModeCodes = 0;
    static constexpr int kModeTexts = 1;

    CVault_USELPODP(CDatabaseSet* databases, int& key, QWidget* parent = nullptr);
    static PageDeclaration Declaration();

protected:
    void FillLists(ComboLists& lists) override;
};

class CMainDlg_USELRASH : public CDeclaredPage {
    Q_OBJECT
public:
    CMainDlg_USELRASH(CDatabaseSet* databases, int& key, QWidget* parent = nullptr);
    static PageDeclaration Declaration();
};

} // namespace pelta::dialogs
