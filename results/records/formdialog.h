#pragma once
// The record-entry form: a scrollable form whose controls are laid out at
// run time from a list of field descriptions (a caption, then an edit box, a
// drop-down list or a check box, with a "..." button for dates), one field
// per line. The values the user changes are kept in a change map, by group
// key and field name, for the card that saves the record.

#include <QFont>
#include <QScrollArea>

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "results/formlayout.h"

namespace pelta::results {

class DatePickCtrl;

// One field of the form; the caller fills it after AddField.
struct FormField {
    std::vector<std::string> list; // drop-down: two leading entries, then (code, text) pairs
    int kind = -1;
    int helpMode = 1;
    int controlId = -1;
    std::string tableName;
    std::string name; // caption of a static field, column name of an editor
    std::string value;
    QWidget* control = nullptr; // owned by the form's content
    int daoType = -1;
    int size = -1;
    int groupKey = 0;
    bool editable = true;
    bool sameLine = true;
    double widthShare = 1.0;
    FormField* linked = nullptr; // for a "..." button: the edit it serves
};

class CFormDialog : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int kMaxFields = 10240;
    static constexpr int kFirstControlId = 1000;

    explicit CFormDialog(QWidget* parent = nullptr);
    ~CFormDialog() override;

    // The next field, or null when the form holds kMaxFields already.
    FormField* AddField(int kind, const std::string& name);
    // Ends the line after the last field.
    void ClearLastFieldFlag();
    // Sets the text of the first edit (kind 3) named `field`; 0 when none has a control.
    int SetFieldTextByName(const std::string& table, const std::string& field, const std::string& text);
    int SetFieldText(FormField& field, const std::string& text);
    std::string GetFieldText(const FormField& field) const;
    void SetFormFont(const QFont& font);
    FormField* fieldOfControl(int controlId);
    int fieldCount() const { return static_cast<int>(fields_.size()); }

    // Creates the controls and lays them out; once, before the form is shown.
    void OnInitialUpdate();

    // Values changed since the first update: group key -> field name -> text.
    using ChangeMap = std::map<int, std::map<std::string, std::string>>;
    const ChangeMap& changes() const { return changes_; }
    QFont formFont() const { return formFont_; }
    DatePickCtrl* datePicker() const { return datePicker_; }
    const FormLayout& layout() const { return layout_; }

    // Shift+F1: the help of the field that has the focus (help mode, table, name).
    using HelpHandler = std::function<void(int, const std::string&, const std::string&)>;
    void setHelpHandler(HelpHandler handler) { help_ = std::move(handler); }
    // "..." of a field that is not a date: the card's file command.
    using FileCommand = std::function<void(FormField&)>;
    void setFileCommand(FileCommand command) { fileCommand_ = std::move(command); }
    void showFocusedFieldHelp();
    // The date picker chose a day (OLE days): written into the date field it was opened for.
    void dateChosen(long oleDay);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createControls();
    void fillLists();
    void relayout();
    void buttonClicked(FormField& button);
    FormField* fieldWithFocus();

    std::deque<FormField> fields_; // addresses stay while fields are added
    std::map<int, FormField*> byId_;
    ChangeMap changes_;
    QWidget* content_;
    DatePickCtrl* datePicker_ = nullptr;
    FormField* currentDateField_ = nullptr;
    QFont formFont_;
    FormLayout layout_;
    bool created_ = false;
    HelpHandler help_;
    FileCommand fileCommand_;
};

// The form font: the profile's "Dialog New" when set, else "MS Sans Serif" 12 px.
QFont defaultFormFont();

} // namespace pelta::results
