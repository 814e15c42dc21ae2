#pragma once
// "Помощь": a table's or a field's help text in a read-only box; every ";"
// of the text starts a new line.

#include <QDialog>

class QPlainTextEdit;

namespace pelta::results {

class CTableHelpDlg : public QDialog {
    Q_OBJECT
public:
    // A non-empty `captionText` replaces the caption "Помощь".
    CTableHelpDlg(QWidget* parent, const QString& text, const QString& captionText);
    QPlainTextEdit* textBox() const { return text_; }

private:
    QPlainTextEdit* text_;
};

// Shows the long help of `field` of `table` from "Help_Основная.mdb" of
// `programFolder`; nothing when that database does not open. Modal unless
// `shown` is given, which then receives the dialog (owned by `parent`).
void showFieldHelpText(const std::string& table, const std::string& field, QWidget* parent,
                       const std::string& programFolder, CTableHelpDlg** shown = nullptr);
// The same under its second name.
inline void showFieldHelp(const std::string& table, const std::string& field, QWidget* parent,
                          const std::string& programFolder) {
    showFieldHelpText(table, field, parent, programFolder);
}

} // namespace pelta::results
