#pragma once
// The extra pages ("Дополнительные") of the node, gate-valve, control-valve
// and check-valve windows: a few rows of the element's row that the
// calculation does not need, stored as entered. They neither create the row
// nor name its nodes, so they never change the window title.

#include "dialogs/pages/declaredpage.h"

namespace pelta::dialogs {

// The chamber of a node.
class CDopoln_USEL : public CDeclaredPage {
    Q_OBJECT
public:
    static constexpr int kMaterials = 0;
    CDopoln_USEL(CDatabaseSet* databases, int key, QWidget* parent = nullptr);
    static PageDeclaration Declaration();

protected:
    void FillLists(ComboLists& lists) override;
};

// Drive and fittings of a gate valve ("Задвижка") or a control valve
// ("Регулирующая арматура"): the same rows on either table.
class CDopolnValvePage : public CDeclaredPage {
    Q_OBJECT
public:
    static constexpr int kYesNoCodes = 0;
    static constexpr int kYesNoTexts = 1;
    CDopolnValvePage(CDatabaseSet* databases, int key, const std::string& table, QWidget* parent = nullptr);
    static PageDeclaration Declaration(const std::string& table);

protected:
    void FillLists(ComboLists& lists) override;
};

class CDopoln_ZADV : public CDopolnValvePage {
    Q_OBJECT
public:
    CDopoln_ZADV(CDatabaseSet* databases, int key, QWidget* parent = nullptr);
};

class CDopoln_ZADV2 : public CDopolnValvePage {
    Q_OBJECT
public:
    CDopoln_ZADV2(CDatabaseSet* databases, int key, QWidget* parent = nullptr);
};

// The standard of a check valve.
class CDopoln_OBRK : public CDeclaredPage {
    Q_OBJECT
public:
    CDopoln_OBRK(CDatabaseSet* databases, int key, QWidget* parent = nullptr);
    static PageDeclaration Declaration();
};

} // namespace pelta::dialogs
