/*
 * Asks for an OPC server and then an item by typed name; the last accepted server name is the
 * whole connection state and also labels the item prompt.
 */
#include "app/program/standinexportdialogs.h"

#include <QInputDialog>
#include <QLineEdit>

namespace pelta::app {

bool NamedOpcChooser::connectServer(QWidget* parent) {
    bool ok = false;
    const QString server = QInputDialog::getText(
        parent, QStringLiteral("Сервер OPC"), QStringLiteral("Имя сервера OPC:"), QLineEdit::Normal, {}, &ok);
    // Cancel or a blank name keeps the earlier server, so the result tells whether a server is
    // set, not whether this prompt was accepted.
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
