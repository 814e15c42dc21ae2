#pragma once
// The passport pages "Архив" of the element kinds: one page class over a
// table of the kinds, each with its element table and its rows (the owner
// drop-down over "Организация", edits, dates and the two bookkeeping rows
// date_archives and operator, which open no editor). A kod_owner that names
// no organisation shows the stored code. Edits are stored at once into the
// element's row, inside the window's transaction.
//
// The real consumer's passport takes its rows from the real consumer's main
// page and is not among these.

#include <string>
#include <vector>

#include "dialogs/pages/declaredpage.h"

namespace pelta::dialogs {

class PageRegistry;

struct PassportPageKind {
    const char* pageClass; // CArchive_ and the kind's suffix
    const char* table;     // the element table
    int listCount = 2;     // lists the page keeps (the owner pair is 0 / 1)
    std::vector<DeclaredRow> rows;
};

// The owner pair: codes nomer_owner, texts name.
inline constexpr int kOwnerCodes = 0;
inline constexpr int kOwnerTexts = 1;

const std::vector<PassportPageKind>& passportPageKinds();
// The kind of a passport page class; null when it is none of them.
const PassportPageKind* findPassportPageKind(const std::string& pageClass);

class CArchivePage : public CDeclaredPage {
    Q_OBJECT
public:
    CArchivePage(CDatabaseSet* databases, int key, const PassportPageKind& kind, QWidget* parent = nullptr);
    static PageDeclaration Declaration(const PassportPageKind& kind);

protected:
    void FillLists(ComboLists& lists) override;
};

// Registers every passport page class of the table.
void registerPassportPages(PageRegistry& registry);

} // namespace pelta::dialogs
