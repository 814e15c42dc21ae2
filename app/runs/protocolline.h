#pragma once
// Finds the element a protocol line names. The engine writes a node key in
// square brackets as "%-5s %-25s %c" (code, node name, pipe mark), a two-node
// element as its two node keys joined by "] - [", and an element inside a
// heat-substation scheme with its parent's key as "[(%-5s %-25s) ...".

#include <QString>

namespace pelta::app {

struct ProtocolNodeKey {
    QString kod;  // first 5 characters, trailing blanks removed
    QString uzel; // characters 7 to 31, trailing blanks removed
    QChar pipe;   // "П", "О" or blank (the common node)

    bool operator==(const ProtocolNodeKey&) const = default;
};

struct ProtocolLineTarget {
    enum class Kind {
        None, // no "[" in the line
        Node, // one node (also the parent of an element inside a substation scheme)
        Link, // the element between two nodes
    };
    Kind kind = Kind::None;
    ProtocolNodeKey first;
    ProtocolNodeKey second; // Link only
};

ProtocolLineTarget parseProtocolLine(const QString& line);

} // namespace pelta::app
