#include "exchange/gui/workbookviewer.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

namespace pelta::exchange {

bool openWorkbookInExcel(const std::string& path, std::string& error) {
    const QString file = QString::fromStdString(path);
    const QFileInfo info(file);
    if (path.empty() || !info.exists() || !info.isFile() || info.isExecutable()) {
        error = "Файл " + path + " не открывается";
        return false;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()))) {
        error = "Нет программы для просмотра файла " + path;
        return false;
    }
    return true;
}

std::string workbookFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    return folder.toStdString();
}

} // namespace pelta::exchange
