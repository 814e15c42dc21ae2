#include "app/runs/protocolline.h"

namespace pelta::app {

namespace {

constexpr qsizetype kKodWidth = 5;
constexpr qsizetype kUzelWidth = 25;
// "%-5s %-25s": the key without its pipe mark.
constexpr qsizetype kKeyWithoutPipe = kKodWidth + 1 + kUzelWidth;

QString trimmedRight(QString text) {
    while (!text.isEmpty() && text.back() == u' ')
        text.chop(1);
    return text;
}

ProtocolNodeKey keyOfText(const QString& text) {
    ProtocolNodeKey key;
    key.kod = trimmedRight(text.left(kKodWidth));
    key.uzel = trimmedRight(text.mid(kKodWidth + 1, kUzelWidth));
    // The pipe mark is the last character of a full key; a parent's key ends
    // with the node name and names the common node.
    key.pipe = text.size() > kKeyWithoutPipe ? text.back() : QChar(u' ');
    return key;
}

// The text from `from` up to `close` or the end of the line; `end` gets the
// position of `close` (-1 at the end of the line).
QString textUpTo(const QString& line, qsizetype from, QChar close, qsizetype& end) {
    end = line.indexOf(close, from);
    return end < 0 ? line.mid(from) : line.mid(from, end - from);
}

} // namespace

ProtocolLineTarget parseProtocolLine(const QString& line) {
    ProtocolLineTarget target;
    const qsizetype open = line.indexOf(u'[');
    if (open < 0)
        return target;
    qsizetype end = -1;
    if (line.mid(open + 1, 1) == u"(") {
        target.kind = ProtocolLineTarget::Kind::Node;
        target.first = keyOfText(textUpTo(line, open + 2, u')', end));
        return target;
    }
    target.first = keyOfText(textUpTo(line, open + 1, u']', end));
    target.kind = ProtocolLineTarget::Kind::Node;
    static const QString joint = QStringLiteral("] - [");
    if (end >= 0 && line.mid(end, joint.size()) == joint) {
        qsizetype secondEnd = -1;
        target.second = keyOfText(textUpTo(line, end + joint.size(), u']', secondEnd));
        target.kind = ProtocolLineTarget::Kind::Link;
    }
    return target;
}

} // namespace pelta::app
