#pragma once
// The protocol file of a run: emptied when the run starts, then every line
// appended in UTF-8 with a carriage return and line feed. Each line is its own
// open, append and close, so the file is complete up to the last line even
// when pelta ends during a run. A file that cannot be written leaves the lines
// only shown.

#include <QString>

namespace pelta::app {

class ProtocolFile {
public:
    // No path: lines are only shown.
    explicit ProtocolFile(QString path = {}) : path_(std::move(path)) {}

    const QString& path() const { return path_; }
    // Creates the file empty (truncates an old one); false when it cannot.
    bool truncate() const;
    bool append(const QString& line) const;

    // A document's protocol: its path without the extension plus ".pro"; empty
    // for a document that has no path yet.
    static QString pathForDocument(const QString& documentPath);

private:
    QString path_;
};

} // namespace pelta::app
