#pragma once
// The small selection dialogs of the scheme view and the piezometric graph:
// which information to show, which scheme code to rename, which layer to
// create an object on, which layers are visible, which export list to run,
// whose changes since when, and the lists of digital maps and additional
// schemes. Each reads its members after OK.

#include "app/gui/dialogs/choicedialog.h"
#include "app/gui/frame/explorerpages.h"
#include "app/shell/selectionchoices.h"

#include <QDate>
#include <QDialog>

#include <functional>
#include <set>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QListWidget;
class QRadioButton;

namespace pelta::app {

// "Отображаемая информация": one check per item of the mode's list.
class DisplayedInfoDialog : public QDialog {
    Q_OBJECT
public:
    enum Mode : int { SchemeView = 1, PiezometricGraph = 2 };
    DisplayedInfoDialog(QWidget* owner, int mode, std::vector<int>& flags);
    QListWidget* list() const { return list_; }
    void accept() override;

private:
    std::vector<int>& flags_;
    QListWidget* list_;
};

// "Переименование кода расчетной схемы": the current code from the set and a
// new code of at most 3 characters.
class RenameSchemeCodeDialog : public QDialog {
    Q_OBJECT
public:
    RenameSchemeCodeDialog(const std::set<QString>& codes, QWidget* parent = nullptr);
    QString currentCode() const { return currentCode_; }
    QString newCode() const { return newCode_; }
    QComboBox* codes() const { return codes_; }
    QLineEdit* newCodeEdit() const { return edit_; }
    void accept() override;

private:
    QComboBox* codes_;
    QLineEdit* edit_;
    QString currentCode_;
    QString newCode_;
};

// "Выберите создаваемый объект": the visible layers of a kind whose table
// exists in its database.
class TablesListDialog : public QDialog {
    Q_OBJECT
public:
    TablesListDialog(QWidget* parent, LayerClassifier& map, const QString& caption, int kind);
    QListWidget* list() const { return list_; }
    MapLayerEntry* chosenLayer() const { return chosen_; }
    void accept() override;

private:
    std::vector<MapLayerEntry*> listedLayers();

    LayerClassifier& map_;
    std::vector<std::string> databases_; // one per layer, as many as the map has
    bool several_ = false;
    QListWidget* list_;
    MapLayerEntry* chosen_ = nullptr;
};

// The map's layer visibility (template 216): "Выделить", "Очистить", OK saves;
// "Редактировать" opens the style of the selected line's layer.
class LayerListDialog : public QDialog {
    Q_OBJECT
public:
    // Edits the style of the layer at a position (classifier order); true
    // after its "Сохранить". Empty: the layers cannot be edited here.
    using StyleEditor = std::function<bool(QWidget* parent, std::size_t position)>;
    LayerListDialog(QWidget* parent, LayerClassifier& map, StyleEditor editStyle = {});
    QListWidget* list() const { return list_; }
    void editSelected();
    void accept() override;

private:
    void fill();

    LayerClassifier& map_;
    StyleEditor editStyle_;
    QListWidget* list_;
};

// "Выберите документ": the export lists of the chosen kind that have data.
class ExportTablesDialog : public ChoiceDialog {
    Q_OBJECT
public:
    // `hasData` tells whether an export list (its full name) yields a record.
    ExportTablesDialog(QWidget* parent, const QString& caption,
                       std::function<bool(const std::string&)> hasData);
    ExportKind kind() const { return kind_; }
    QRadioButton* kindButton(ExportKind kind) const;
    void accept() override;

protected:
    void fillList() override;

private:
    std::function<bool(const std::string&)> hasData_;
    ExportKind kind_ = ExportKind::Full;
    std::vector<QRadioButton*> kindButtons_;
};

// "Выберите дату и пользователя".
class ChangedObjectsDialog : public QDialog {
    Q_OBJECT
public:
    explicit ChangedObjectsDialog(QWidget* parent = nullptr);
    QStringList users;
    QStringList tables;
    int initialTable = -1;
    QDate startDate = QDate::currentDate();

    QString chosenUser() const { return chosenUser_; }
    QString chosenTable() const { return chosenTable_; }
    QListWidget* userList() const { return userList_; }
    QComboBox* tableList() const { return tableList_; }
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QComboBox* tableList_;
    QDateEdit* date_;
    QListWidget* userList_;
    QString chosenUser_;
    QString chosenTable_;
};

// "Список цифровых карт" (kind 1) and "Список дополнительных схем" (kind 0).
class FileListDialog : public QDialog {
    Q_OBJECT
public:
    FileListDialog(QWidget* parent, std::set<QString>& files, int kind);
    // Picks files to add ("Добавить"); empty when cancelled.
    void setFileChooser(std::function<QStringList(QWidget*)> chooser) { chooseFiles_ = std::move(chooser); }
    QListWidget* list() const { return list_; }
    // Adds each chosen path unless a listed path begins with it (regardless of case).
    void addFiles();
    void removeSelected();
    void accept() override;

private:
    std::set<QString>& files_;
    QListWidget* list_;
    std::function<QStringList(QWidget*)> chooseFiles_;
};

} // namespace pelta::app
