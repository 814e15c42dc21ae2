/*
 * Screens a path through a chain of tests in which the first failed one answers false: existence,
 * the file behind any links, permissions, the opening bytes, the content type and finally the
 * suffix.
 */
#include "platform/fs/openabledocument.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QString>

namespace pelta::fs {

bool isOpenableDocument(const std::string& path) {
    const QFileInfo info(QString::fromStdString(path));
    if (!info.exists() || !info.isFile())
        return false;
    // Links are resolved here, so the later tests look at the real file: "a.pdf" linking to
    // "b.desktop" is refused by its target's suffix.
    const QFileInfo target(info.canonicalFilePath());
    if (!target.isFile() || target.isExecutable())
        return false;
    QFile file(target.filePath());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    if (file.peek(2) == "#!")
        return false;
    const QMimeType type = QMimeDatabase().mimeTypeForFile(target);
    // inherits() also matches types derived from a listed one, so subtypes need no entry.
    for (const char* refused :
         {"application/x-executable", "application/x-sharedlib", "application/x-shellscript",
          "application/x-desktop", "application/x-ms-dos-executable", "application/x-msdownload",
          "application/vnd.microsoft.portable-executable", "application/x-executable-script",
          "application/x-perl", "text/x-python", "application/x-ruby", "application/x-java-archive",
          "application/x-msi", "application/x-object", "application/x-pie-executable"})
        if (type.inherits(QString::fromLatin1(refused)))
            return false;
    return target.suffix().compare(QStringLiteral("desktop"), Qt::CaseInsensitive) != 0;
}

} // namespace pelta::fs
