#pragma once
// Cuts a child's output stream into protocol lines: at each line feed, after
// 256 characters without one (the next character starts the next line), and
// at the end of the stream (also when nothing is buffered, which gives an
// empty line). The stream is UTF-8; a line is never cut inside a character.

#include <QByteArray>
#include <QString>

#include <functional>

namespace pelta::app {

class OutputLineCutter {
public:
    static constexpr int kMaxLineCharacters = 256;

    using LineSink = std::function<void(const QString& line)>;

    // Appends `bytes`; hands every line they complete to `sink`.
    void feed(const QByteArray& bytes, const LineSink& sink);
    // End of the stream: the buffered rest as the last line.
    QString finish();

private:
    QString take();

    QByteArray buffer_;
    int characters_ = 0;
};

// A line as the protocol keeps it: trailing blanks, tabs and carriage
// returns removed.
QString protocolLineText(const QString& line);

} // namespace pelta::app
