#include "app/program/standinexportdialogs.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>
#include <vector>

#include "dbaccess/dbfile.h"

namespace pelta::app {

int FieldRecordDialog::run(dbaccess::CDbFile& cursor, const std::string& table, int mode, QWidget* parent) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("RecordDialog"));
    dialog.setProperty("mode", mode);
    dialog.setWindowTitle(QStringLiteral("Запись: %1").arg(QString::fromStdString(table)));
    auto* layout = new QVBoxLayout(&dialog);
    auto* area = new QScrollArea(&dialog);
    auto* fields = new QWidget(area);
    auto* form = new QFormLayout(fields);
    std::vector<std::pair<int, QLineEdit*>> edits;
    for (int column = 1; column <= cursor.GetFieldCount(); ++column) {
        std::string text;
        cursor.GetFieldText(column, text);
        auto* edit = new QLineEdit(QString::fromStdString(text), fields);
        edit->setObjectName(QString::fromStdString(cursor.GetFieldName(column)));
        form->addRow(QString::fromStdString(cursor.GetFieldName(column)), edit);
        edits.emplace_back(column, edit);
    }
    area->setWidget(fields);
    area->setWidgetResizable(true);
    layout->addWidget(area);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog.resize(420, 480);
    const int end = dialog.exec();
    if (end == QDialog::Accepted)
        for (const auto& [column, edit] : edits)
            if (edit->isModified())
                cursor.SetFieldText(column, edit->text().toStdString());
    return end;
}

bool NamedOpcChooser::connectServer(QWidget* parent) {
    bool ok = false;
    const QString server = QInputDialog::getText(
        parent, QStringLiteral("Сервер OPC"), QStringLiteral("Имя сервера OPC:"), QLineEdit::Normal, {}, &ok);
    if (ok && !server.trimmed().isEmpty())
        server_ = server.trimmed();
    return isConnected();
}

std::optional<QString> NamedOpcChooser::chooseItem(QWidget* parent) {
    bool ok = false;
    const QString item = QInputDialog::getText(
        parent, QStringLiteral("Переменная OPC"),
        QStringLiteral("Идентификатор переменной на сервере %1:").arg(server_), QLineEdit::Normal, {}, &ok);
    if (!ok)
        return std::nullopt;
    return item;
}

} // namespace pelta::app
