/*
 * Empties a run's protocol file or adds a line to it, opening the file anew in each call, and
 * derives its name from the document's path; without a path both writes return false and touch
 * nothing.
 */
#include "app/runs/protocolfile.h"

#include <QFile>
#include <QFileInfo>

namespace pelta::app {

bool ProtocolFile::truncate() const {
    if (path_.isEmpty())
        return false;
    QFile file(path_);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate);
}

bool ProtocolFile::append(const QString& line) const {
    if (path_.isEmpty())
        return false;
    QFile file(path_);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const QByteArray bytes = line.toUtf8() + "\r\n";
    return file.write(bytes) == bytes.size();
}

QString ProtocolFile::pathForDocument(const QString& documentPath) {
    if (documentPath.isEmpty())
        return {};
    const QFileInfo info(documentPath);
    const QString suffix = info.suffix();
    QString base = documentPath;
    // The dot goes with the suffix: "net.v1.mdb" loses 4 characters and becomes "net.v1.pro".
    if (!suffix.isEmpty())
        base.chop(suffix.size() + 1);
    return base + QStringLiteral(".pro");
}

} // namespace pelta::app
