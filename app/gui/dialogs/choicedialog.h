#pragma once
// The system-wide choose-one-item dialog: a filter edit with type-ahead and a
// list of items. One class serves every layout by its template id (the extra
// buttons, the filter, the list's width and font). The caller adds items,
// may preselect one, runs it and reads the chosen index (into the full list of
// items) and text, and the end code: Accepted, Rejected or the id of an extra
// button (157 "Удалить", 1270 "Все объекты", 1284 "Доступ").

#include "app/shell/choicelist.h"

#include <QDialog>

#include <vector>

class QLineEdit;
class QListWidget;
class QListWidgetItem;

namespace pelta::app {

class ChoiceDialog : public QDialog {
    Q_OBJECT
public:
    // Template ids of the layouts.
    enum Template : int {
        Filtered = 203, // filter edit shown
        Plain = 5011,
        Wide = 5023,
        AllObjects = 5003,   // + 1270 "Все объекты"
        DeleteAccess = 5007, // + 157 "Удалить", 1284 "Доступ"
        Delete = 5017,       // + 157 "Удалить"
        Documents = 5019,    // the export chooser's
        Lengths = 5010, // "Длины теплопроводов": sorted columns, "Копировать"
        LengthsByPlacement = 5016,
        PipeSizes = 5043, // "Длины теплопроводов" by diameter and wall: "Копировать"
        ListOnly = 106,
        SchemeObjects = 5004, // + 1270 "Объекты схемы"
    };

    ChoiceDialog(QWidget* parent, int templateId, const QString& caption = QString());

    void addItem(const QString& text, long long value = 0);
    long long findItem(const QString& text) const;
    long long findCurrent() const { return findItem(chosenText_); }
    const ChoiceList& items() const { return items_; }

    // Preselects an item before the dialog runs (-1: none).
    void setChosenIndex(int index) { chosenIndex_ = index; }
    int chosenIndex() const { return chosenIndex_; }
    QString chosenText() const { return chosenText_; }

    QLineEdit* filterEdit() const { return filter_; }
    QListWidget* list() const { return list_; }
    int templateId() const { return templateId_; }

    // The texts of the shown rows, each followed by CR LF ("Копировать").
    QString shownText() const;

    void accept() override;
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    // Fills the list with the rows to show; each row keeps its item's index.
    virtual void fillList();
    // Adds one row for item `index` with the text shown.
    void addRow(int index, const QString& shown);
    // The item index of the selected row, or -1.
    int selectedItem() const;
    void takeSelection();
    void setChosenText(const QString& text) { chosenText_ = text; }

private:
    void filterChanged();
    void endWithButton(int id);

    int templateId_;
    ChoiceList items_;
    int chosenIndex_ = -1;
    QString chosenText_;
    QLineEdit* filter_;
    QListWidget* list_;
    bool filled_ = false;
};

} // namespace pelta::app
