/*
 * Looks up a field's help in the help database and, only if that opened, shows it in a read-only
 * box, either modally or in a dialog left open for the caller.
 */
#include "results/gui/tablehelpdlg.h"

#include <QDialogButtonBox>
#include <QFont>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <filesystem>

#include "results/tablehelp.h"

namespace pelta::results {

CTableHelpDlg::CTableHelpDlg(QWidget* parent, const QString& text, const QString& captionText)
    : QDialog(parent), text_(new QPlainTextEdit(this)) {
    setObjectName(QStringLiteral("CTableHelpDlg"));
    setWindowTitle(captionText.isEmpty() ? QStringLiteral("Помощь") : captionText);
    QFont courier(QStringLiteral("Courier"), 8);
    courier.setStyleHint(QFont::TypeWriter); // fontconfig picks the nearest fixed-width face
    text_->setFont(courier);
    text_->setReadOnly(true);
    QString lines = text;
    lines.replace(QLatin1Char(';'), QLatin1Char('\n'));
    text_->setPlainText(lines);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    layout->addWidget(buttons);
    resize(420, 260);
}

void showFieldHelpText(const std::string& table, const std::string& field, QWidget* parent,
                       const std::string& programFolder, CTableHelpDlg** shown) {
    const std::string help =
        (std::filesystem::path(programFolder) / std::filesystem::path(u8"Help_Основная.mdb")).string();
    const FieldHelp text = readFieldHelpText(help, table, field);
    // Only a database that did not open ends here; otherwise the dialog appears with whatever text
    // came back, even an empty one.
    if (!text.databaseOpened)
        return;
    auto* dialog =
        new CTableHelpDlg(parent, QString::fromStdString(text.text), QString::fromStdString(table));
    if (shown) {
        // Closing the dialog deletes it, so the pointer handed to the caller is good only until
        // then.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->show();
        *shown = dialog;
        return;
    }
    dialog->exec();
    // Deleted here once exec() returns; otherwise the parent would keep each closed dialog until
    // its own end.
    delete dialog;
}

} // namespace pelta::results
