// Protocol lines that name an element: one node, the link between two nodes,
// the parent of an element inside a heat-substation scheme.

#include "app/runs/protocolline.h"

#include <gtest/gtest.h>

using namespace pelta::app;
using Kind = ProtocolLineTarget::Kind;

namespace {

// The engine's key text "%-5s %-25s %c".
QString keyText(const QString& kod, const QString& uzel, QChar pipe) {
    return kod.leftJustified(5, u' ') + u' ' + uzel.leftJustified(25, u' ') + u' ' + pipe;
}

} // namespace

TEST(ProtocolLine, FindsTheElementALineNames) {
    const QString supply = keyText("К1", "ТК-12", u'П');
    const QString common = keyText("К1", "Узел 7", u' ');
    const QString ret = keyText("12345", "Очень длинное имя узла 25", u'О');
    struct Case {
        QString line;
        Kind kind;
        ProtocolNodeKey first;
        ProtocolNodeKey second;
    };
    const Case cases[] = {
        {"Нет ключа в строке", Kind::None, {}, {}},
        {"Давление ниже нуля в узле [" + supply + "] 12.5 м", Kind::Node, {"К1", "ТК-12", u'П'}, {}},
        {"[" + ret + "]", Kind::Node, {"12345", "Очень длинное имя узла 25", u'О'}, {}},
        {"Участок [" + supply + "] - [" + common + "] закрыт",
         Kind::Link,
         {"К1", "ТК-12", u'П'},
         {"К1", "Узел 7", u' '}},
        // A second key without its closing bracket runs to the end of the line.
        {"Участок [" + supply + "] - [" + ret,
         Kind::Link,
         {"К1", "ТК-12", u'П'},
         {"12345", "Очень длинное имя узла 25", u'О'}},
        // "] -[" is no joint: only the first key counts.
        {"[" + supply + "] -[" + common + "]", Kind::Node, {"К1", "ТК-12", u'П'}, {}},
        // An element inside a substation scheme: its parent's key, the common node.
        {"Элемент [(" + keyText("К1", "Потребитель 3", u' ').left(31) + ") " + keyText("", "Т1", u'П') + "]",
         Kind::Node,
         {"К1", "Потребитель 3", u' '},
         {}},
        // A key cut short by the end of the line.
        {"Узел [К2    Н", Kind::Node, {"К2", "Н", u' '}, {}},
    };
    for (const Case& c : cases) {
        const ProtocolLineTarget target = parseProtocolLine(c.line);
        EXPECT_EQ(target.kind, c.kind) << c.line.toStdString();
        if (c.kind == Kind::None)
            continue;
        EXPECT_EQ(target.first, c.first)
            << c.line.toStdString() << " / " << target.first.kod.toStdString() << "|"
            << target.first.uzel.toStdString() << "|" << QString(target.first.pipe).toStdString();
        if (c.kind == Kind::Link) {
            EXPECT_EQ(target.second, c.second) << c.line.toStdString();
        }
    }
}
