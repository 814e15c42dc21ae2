/*
 * Stores an HTML report as a new file in the user's reports folder and hands it to the desktop or
 * to an installed opener. Writing and opening are separate steps: the caller passes the path
 * returned by the first to the second, and an empty path means that `error` says why there is
 * nothing to open.
 */
#include "app/gui/exports/reportpages.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include "platform/fs/folders.h"
#include "platform/fs/fserror.h"

namespace pelta::app {

namespace {

ReportPageOpener& installedOpener() {
    static ReportPageOpener opener;
    return opener;
}

} // namespace

QString writeReportPage(const std::string& title, const std::string& page, QString& error) {
    QString folder;
    try {
        folder = QString::fromStdString((fs::makeUserDataFolder("pelta") / "reports").string());
    } catch (const fs::FsError& e) {
        error = QString::fromUtf8(e.what());
        return {};
    }
    if (!QDir().mkpath(folder)) {
        error = QStringLiteral("Не удалось создать папку %1").arg(folder);
        return {};
    }
    // A title cannot name another folder.
    QString name = QString::fromStdString(title).replace('/', '_').replace('\\', '_');
    // Dashes stand between the time parts because Windows file names cannot hold colons.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH-mm-ss"));
    QString path = QStringLiteral("%1/%2 %3.html").arg(folder, name, stamp);
    // The stamp is exact to the second, so a second report of the same title within that second
    // gets " (2)" before the extension, the next one " (3)".
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = QStringLiteral("%1/%2 %3 (%4).html").arg(folder, name, stamp).arg(n);
    QFile file(path);
    // NewOnly makes the open fail if the file appeared after the exists() test, so an earlier
    // report is not overwritten.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
        file.write(page.data(), static_cast<qint64>(page.size())) != static_cast<qint64>(page.size()) ||
        !file.flush()) {
        error = QStringLiteral("Не удалось записать файл отчета %1: %2").arg(path, file.errorString());
        file.remove();
        return {};
    }
    return path;
}

bool openReportPage(const QString& path) {
    if (installedOpener())
        return installedOpener()(path);
    const QFileInfo info(path);
    // The test applies to the desktop route alone; an installed opener has already taken the path
    // as it is.
    if (!info.isFile() || info.isExecutable())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
}

void setReportPageOpener(ReportPageOpener opener) {
    installedOpener() = std::move(opener);
}

} // namespace pelta::app
