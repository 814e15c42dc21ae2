#pragma once
// The object card: a modal, tabbed entry form over the records of one table,
// built from the table's description "tabs1/<table>.txt" (else one page of
// every column), with lookup lists from the application's store. "OK" and
// "Таблица" collect the changes; the entry points write them back in one
// transaction. The geobase card opens read-only and writes nothing.
//
// The entry points report failure by their result (1 OK, 2 cancel or not
// opened, 2005 "Таблица"), never by a message.

#include <QDialog>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/fs/openabledocument.h"
#include "results/objectcard.h"

class QMenu;
class QPushButton;
class QTabWidget;

namespace pelta::dbaccess {
class CDbFile;
}
namespace pelta::gismap {
class CMapClassifier;
}
namespace pelta::profile {
class Profile;
}

namespace pelta::results {

class CFormDialog;
class LookupListStore;
struct FormField;

// What a card needs of the application.
struct ObjectCardServices {
    std::filesystem::path programFolder;
    LookupListStore* lookups = nullptr;  // null: no lookup lists
    profile::Profile* profile = nullptr; // placement and font; null: the program's profile
    // The classifier of the application's map (copy from the geobase); may give null.
    std::function<gismap::CMapClassifier*()> classifier;
    // Hands a document to the desktop; false when it could not.
    std::function<bool(const std::string& path)> openDocument;
    // Asks for a file to open (default extension, filter "text|pattern|..."); empty when cancelled.
    std::function<std::string(QWidget* parent, const std::string& extension, const std::string& filter)>
        chooseFile;
    // Shows a message to the user.
    std::function<void(QWidget* parent, const std::string& text)> tell;
    // Opens the table window of a table (after "Таблица"); empty: the card offers no "Таблица".
    std::function<void(QWidget* parent, const std::string& databasePath, const std::string& table)> openTable;
};

// The end code of "Таблица".
inline constexpr int kCardTableEnd = 2005;
inline constexpr int kCardOk = 1;
inline constexpr int kCardCancel = 2;

class CObjectCardDlg : public QDialog {
    Q_OBJECT
public:
    CObjectCardDlg(QWidget* parent, dbaccess::CDbFile& table, std::string tableName, std::string source,
                   int recordKey, const ObjectCardServices& services, bool readOnly = false);
    ~CObjectCardDlg() override;

    // Builds the pages (once; exec() does it too).
    void OnInitDialog();
    int pageCount() const { return static_cast<int>(pages_.size()); }
    CFormDialog* page(int index) const { return pages_.at(static_cast<std::size_t>(index)); }
    QTabWidget* tabs() const { return tabs_; }
    int recordCount() const { return count_; }
    const CardChanges& changes() const { return changes_; }
    int geobaseNumber() const { return geobaseNumber_; }

    // The "..." of a "File" field.
    void OpenFile(FormField& button);
    // "Копировать данные из Геобазы".
    void OnCopyFromGeobase();
    // Copies the columns named in the table's copy file from object `number` of `layer`.
    void CopyFromGeobase(const std::string& layer, int number, const std::string& tableName);
    // The first page whose form has an edit of that name; false when none.
    bool SetPageFieldText(const std::string& name, const std::string& text);
    std::string GetPageFieldText(const std::string& name) const;
    // "Шрифт": the chosen font for every page, kept in the profile.
    void applyFont(const QFont& font);

    void OnOK();
    void OnTableButton();
    void reject() override;

private:
    bool BuildPage(const CardTab& tab);
    void BuildDefaultPage();
    std::vector<std::string> FillTableList(const std::vector<std::string>& operands) const;
    CFormDialog* newPage(const std::string& caption);
    std::string displayText(const std::string& caption) const;
    void CollectChanges();
    void savePlacement();
    void restorePlacement();
    void makeReadOnly(CFormDialog& form);
    void tell(const std::string& text);

    dbaccess::CDbFile& table_;
    std::string tableName_;
    std::string source_;
    int recordKey_;
    const ObjectCardServices& services_;
    bool readOnly_;
    bool built_ = false;
    bool shortComboLogged_ = false; // a short "ComboTable" line was logged
    int count_ = 0;
    int geobaseNumber_ = 0;
    CardRecordCache cache_;
    std::map<std::string, std::string> captions_;
    std::map<std::string, std::vector<std::string>> commandOperands_;
    CardChanges changes_;
    std::vector<CFormDialog*> pages_;
    QTabWidget* tabs_;
    QPushButton* ok_;
    QPushButton* cancel_;
    QPushButton* tableButton_;
    QPushButton* menuButton_;
};

// Runs the card on `table` (its database open) over `source` (every record)
// and writes the changes unless it was cancelled; 2 when the source does not
// open. A refused write is told and leaves the records as they were.
int showObjectCard(QWidget* parent, dbaccess::CDbFile& table, const std::string& tableName,
                   const std::string& source, const ObjectCardServices& services);
int showObjectCardOfDatabase(QWidget* parent, const std::string& databasePath, const std::string& tableName,
                             const std::string& source, const ObjectCardServices& services);
// One record of a table, editable, written on OK; for the map's objects.
int showRecordCard(QWidget* parent, const std::string& databasePath, const std::string& tableName, int key,
                   const ObjectCardServices& services);
// The card of a geobase object, read-only; 1 whatever the user pressed.
int showGeobaseObjectCard(QWidget* parent, const std::string& databasePath, const std::string& tableName,
                          int key, const ObjectCardServices& services);

// Whether the desktop may be handed `path` (one rule with the element pages).
using fs::isOpenableDocument;

} // namespace pelta::results
