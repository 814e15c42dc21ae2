#include "app/runs/outputlinecutter.h"

namespace pelta::app {

namespace {

bool startsCharacter(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
}

} // namespace

void OutputLineCutter::feed(const QByteArray& bytes, const LineSink& sink) {
    for (const char byte : bytes) {
        if (byte == '\n') {
            sink(take());
            continue;
        }
        if (startsCharacter(byte)) {
            if (characters_ == kMaxLineCharacters)
                sink(take());
            ++characters_;
        }
        buffer_.append(byte);
    }
}

QString OutputLineCutter::finish() {
    return take();
}

QString OutputLineCutter::take() {
    QString line = QString::fromUtf8(buffer_);
    buffer_.clear();
    characters_ = 0;
    return line;
}

QString protocolLineText(const QString& line) {
    qsizetype end = line.size();
    while (end > 0 && (line[end - 1] == u' ' || line[end - 1] == u'\t' || line[end - 1] == u'\r'))
        --end;
    return line.left(end);
}

} // namespace pelta::app
