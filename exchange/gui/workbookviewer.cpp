/*
 * Hands written workbooks to the desktop and brings the clipboard's contents into one.
 * showWrittenWorkbook shows the reason that openWorkbookInExcel gives when the opening fails.
 * pasteClipboard passes both picture and text and leaves the choice to the link.
 */
#include "exchange/gui/workbookviewer.h"

#include "exchange/excelsink.h"
#include "platform/prompt/prompter.h"

#include <QBuffer>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QStandardPaths>
#include <QUrl>

namespace pelta::exchange {

bool openWorkbookInExcel(const std::string& path, std::string& error) {
    const QString file = QString::fromStdString(path);
    const QFileInfo info(file);
    // Opening an executable could start it instead of showing it, so such a file is refused along
    // with folders and missing paths.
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

void showWrittenWorkbook(const std::string& path, prompt::Prompter& prompter, const std::string& title) {
    std::string why;
    if (!openWorkbookInExcel(path, why))
        prompter.messageBox("Книга записана в " + path + ".\n" + why + ".", title, prompt::Buttons::Ok,
                            prompt::Icon::Information, prompt::Answer::Ok);
}

int pasteClipboard(CExcelAutomation& link, int row, int column, int sheet) {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    std::vector<unsigned char> png;
    const QImage image = clipboard->image();
    // Without a picture png stays empty, which makes the link take the text.
    if (!image.isNull()) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        png.assign(bytes.begin(), bytes.end());
    }
    return link.PasteClipboard(row, column, sheet, png, clipboard->text().toStdString());
}

std::string workbookFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // writableLocation can name a folder that does not exist, so the folder itself is checked too.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    return folder.toStdString();
}

} // namespace pelta::exchange
